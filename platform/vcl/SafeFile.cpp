#include "platform/vcl/SafeFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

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

TSafeFileStream::TSafeFileStream(const std::string& fileName)
    : FFileName(fileName), FFile(std::make_unique<AtomicFileWriter>(fileName)) {
  if (FFile->Handle() < 0) throw EFCreateError("Cannot create file \"" + fileName + "\"");
}

TSafeFileStream::~TSafeFileStream() = default;

int64_t TSafeFileStream::Read(void* buffer, int64_t count) {
  const int fd = FFile ? FFile->Handle() : -1;
  if (fd < 0 || count <= 0) return 0;
  ssize_t n;
  do n = read(fd, buffer, size_t(count));
  while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : n;
}

int64_t TSafeFileStream::Write(const void* buffer, int64_t count) {
  const int fd = FFile ? FFile->Handle() : -1;
  if (fd < 0 || count <= 0) return 0;
  return WriteAllBytes(fd, buffer, size_t(count)) ? count : 0;
}

int64_t TSafeFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int fd = FFile ? FFile->Handle() : -1;
  if (fd < 0) return 0;
  const int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
  const off_t r = lseek(fd, off_t(offset), whence);
  return r < 0 ? 0 : int64_t(r);
}

void TSafeFileStream::Commit() {
  if (!FFile || !FFile->Commit()) {
    FFile.reset();
    throw EWriteError(SWriteError);
  }
  FFile.reset();
}

TBufferedWriteStream::TBufferedWriteStream(TStream& target, size_t capacity)
    : FTarget(target), FBuffer(capacity) {}

void TBufferedWriteStream::Flush() {
  if (FUsed == 0) return;
  const size_t used = FUsed;
  FUsed = 0;
  FTarget.WriteBuffer(FBuffer.data(), int64_t(used));
}

int64_t TBufferedWriteStream::Read(void* buffer, int64_t count) {
  Flush();
  return FTarget.Read(buffer, count);
}

int64_t TBufferedWriteStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || !buffer) return 0;
  if (uint64_t(count) >= FBuffer.size()) {
    // Large pieces go out as they are, after what came before them.
    Flush();
    return FTarget.Write(buffer, count);
  }
  if (FUsed + size_t(count) > FBuffer.size()) Flush();
  std::memcpy(FBuffer.data() + FUsed, buffer, size_t(count));
  FUsed += size_t(count);
  return count;
}

int64_t TBufferedWriteStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (origin == soCurrent && offset == 0) return FTarget.Seek(0, soCurrent) + int64_t(FUsed);
  Flush();
  return FTarget.Seek(offset, origin);
}
