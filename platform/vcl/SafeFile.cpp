#include "platform/vcl/SafeFile.h"

#include <cerrno>

#include "platform/vcl/SysUtils.h"
#include "platform/win/AtomicFile.h"

void SaveFileAtomically(const std::string& fileName, const void* data, size_t size) {
  if (!IsUsableFileName(fileName)) throw EFCreateError("Cannot create file \"" + fileName + "\"");
  bool created = false;
  const bool ok = WriteFileAtomically(fileName, [&](int fd) {
    created = true;
    return WriteAllBytes(fd, data, size);
  });
  if (ok) return;
  if (!created) throw EFCreateError("Cannot create file \"" + fileName + "\"");
  throw EWriteError(SWriteError);
}
