#include "platform/vcl/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/vcl/SysUtils.h"

void SaveFileAtomically(const std::string& fileName, const void* data, size_t size) {
  std::string pattern = fileName + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw EFCreateError("Cannot create file \"" + fileName + "\"");
  const std::string tempName(name.data());
  // mkstemp makes the file private; give it the mode a new file would get.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  const auto* p = static_cast<const unsigned char*>(data);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(tempName.c_str());
    throw EWriteError(SWriteError);
  }
  if (rename(tempName.c_str(), fileName.c_str()) != 0) {
    unlink(tempName.c_str());
    throw EFCreateError("Cannot create file \"" + fileName + "\"");
  }
}
