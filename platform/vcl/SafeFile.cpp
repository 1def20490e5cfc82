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

namespace {

// A new private file beside fileName, given the mode a new file would get.
int MakeTempBeside(const std::string& fileName, std::string& tempName) {
  std::string pattern = fileName + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return -1;
  tempName = name.data();
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return fd;
}

}  // namespace

TSafeFileStream::TSafeFileStream(const std::string& fileName) : FFileName(fileName) {
  FHandle = MakeTempBeside(fileName, FTempName);
  if (FHandle < 0) throw EFCreateError("Cannot create file \"" + fileName + "\"");
}

TSafeFileStream::~TSafeFileStream() {
  if (FHandle >= 0) {
    close(FHandle);
    unlink(FTempName.c_str());
  }
}

int64_t TSafeFileStream::Read(void* buffer, int64_t count) {
  if (FHandle < 0 || count <= 0) return 0;
  ssize_t n;
  do n = read(FHandle, buffer, size_t(count));
  while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : n;
}

int64_t TSafeFileStream::Write(const void* buffer, int64_t count) {
  if (FHandle < 0 || count <= 0) return 0;
  const auto* p = static_cast<const unsigned char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = write(FHandle, p + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TSafeFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (FHandle < 0) return 0;
  const int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
  const off_t r = lseek(FHandle, off_t(offset), whence);
  return r < 0 ? 0 : int64_t(r);
}

void TSafeFileStream::Commit() {
  if (FHandle < 0) throw EWriteError(SWriteError);
  const int fd = FHandle;
  FHandle = -1;
  if (close(fd) != 0) {
    unlink(FTempName.c_str());
    throw EWriteError(SWriteError);
  }
  if (rename(FTempName.c_str(), FFileName.c_str()) != 0) {
    unlink(FTempName.c_str());
    throw EFCreateError("Cannot create file \"" + FFileName + "\"");
  }
}
