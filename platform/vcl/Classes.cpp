// Streams and the persistent base class of the platform runtime.
#include "platform/vcl/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

// ---- TPersistent -----------------------------------------------------------

void TPersistent::Assign(const TPersistent* source) {
  if (source && source->AssignTo(this)) return;
  throw EConvertError(std::string("Cannot assign a ") + (source ? source->ClassName() : "nil") +
                      " to a " + ClassName());
}

bool TPersistent::AssignTo(TPersistent* dest) const {
  (void)dest;
  return false;
}

// ---- TStream ---------------------------------------------------------------

int64_t TStream::Size() {
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t size) { (void)size; }

// A stream may hand out less than was asked while more is to come (a pipe,
// a signal); only a read that gets nothing is the end.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count < 0) throw EReadError(SReadError);
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t got = Read(p, count);
    if (got <= 0 || got > count) throw EReadError(SReadError);
    p += got;
    count -= got;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0) throw EWriteError(SWriteError);
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const int64_t put = Write(p, count);
    if (put <= 0 || put > count) throw EWriteError(SWriteError);
    p += put;
    count -= put;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  if (count <= 0) return 0;
  constexpr int64_t kChunk = 64 * 1024;
  std::vector<uint8_t> buffer(size_t(std::min(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min(left, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// ---- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName) {
  // A NUL byte would cut the name and open another file than the one asked.
  const bool usable = fileName.find('\0') == std::string::npos;
  if (mode == fmCreate) {
    FHandle = !usable ? -1 : ::open(fileName.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
    if (FHandle < 0) throw EFCreateError("Cannot create file \"" + fileName + "\"");
    return;
  }
  int flags = O_RDONLY;
  switch (mode & 3) {
    case fmOpenWrite: flags = O_WRONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
    default: break;
  }
  FHandle = fileName.empty() || !usable ? -1 : ::open(fileName.c_str(), flags | O_CLOEXEC);
  struct stat st {};
  // A folder opens for reading on POSIX; on the platform it is not a file.
  if (FHandle >= 0 && (::fstat(FHandle, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(FHandle);
    FHandle = -1;
  }
  if (FHandle < 0) throw EFOpenError("Cannot open file \"" + fileName + "\"");
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || !buffer) return 0;
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const size_t want = size_t(std::min<int64_t>(count - done, int64_t(1) << 30));
    const ssize_t got = ::read(FHandle, p + done, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || !buffer) return 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const size_t want = size_t(std::min<int64_t>(count - done, int64_t(1) << 30));
    const ssize_t put = ::write(FHandle, p + done, want);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += put;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
  return int64_t(::lseek(FHandle, off_t(offset), whence));
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0 || ::ftruncate(FHandle, off_t(size)) != 0) throw EWriteError(SWriteError);
  Seek(size, soBeginning);
}

// ---- memory streams --------------------------------------------------------

namespace {

constexpr const char* kMemoryStreamError = "Out of memory while expanding memory stream";

// The streams over bytes in memory, the memory stream's and the string
// stream's, read and seek alike.
int64_t ReadBytes(const void* data, int64_t size, int64_t& position, void* buffer, int64_t count) {
  if (count <= 0 || !buffer || position >= size) return 0;
  const int64_t n = std::min(count, size - position);
  std::memcpy(buffer, static_cast<const uint8_t*>(data) + position, size_t(n));
  position += n;
  return n;
}

// A position past the end is kept (a later write fills the gap with zeros);
// one before the start is refused.
int64_t SeekBytes(int64_t size, int64_t& position, int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == soCurrent) base = position;
  if (origin == soEnd) base = size;
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  position = base + offset;
  return position;
}

// Writes count bytes at position into bytes (a vector or a string), growing
// it as needed; answers the bytes written (0 when it cannot grow).
template <class Bytes>
int64_t WriteBytes(Bytes& bytes, int64_t& position, const void* buffer, int64_t count) {
  if (count <= 0 || !buffer) return 0;
  if (position > INT64_MAX - count) return 0;
  const int64_t end = position + count;
  try {
    if (uint64_t(end) > bytes.size()) bytes.resize(size_t(end));
  } catch (const std::exception&) {
    return 0;
  }
  std::memcpy(bytes.data() + position, buffer, size_t(count));
  position = end;
  return count;
}

template <class Bytes>
void ResizeBytes(Bytes& bytes, int64_t& position, int64_t size) {
  if (size < 0) size = 0;
  try {
    bytes.resize(size_t(size));
  } catch (const std::exception&) {
    throw EStreamError(kMemoryStreamError);
  }
  if (position > size) position = size;
}

// Only a hint: when the room cannot be had, the writes that follow grow the
// bytes as they come.
template <class Bytes>
void ReserveBytes(Bytes& bytes, int64_t position, int64_t count) {
  if (count <= 0 || position > INT64_MAX - count) return;
  try {
    if (uint64_t(position + count) > bytes.capacity()) bytes.reserve(size_t(position + count));
  } catch (const std::exception&) {
  }
}

}  // namespace

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
  return ReadBytes(FData.data(), int64_t(FData.size()), FPosition, buffer, count);
}

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekBytes(int64_t(FData.size()), FPosition, offset, origin);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  return WriteBytes(FData, FPosition, buffer, count);
}

void TMemoryStream::SetSize(int64_t size) { ResizeBytes(FData, FPosition, size); }

void TMemoryStream::Reserve(int64_t count) { ReserveBytes(FData, FPosition, count); }

void TMemoryStream::Clear() {
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  const int64_t size = stream.Size();
  SetSize(size);
  if (size > 0) stream.ReadBuffer(FData.data(), size);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& stream) {
  if (!FData.empty()) stream.WriteBuffer(FData.data(), int64_t(FData.size()));
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

int64_t TStringStream::Read(void* buffer, int64_t count) {
  return ReadBytes(FDataString.data(), int64_t(FDataString.size()), FPosition, buffer, count);
}

int64_t TStringStream::Write(const void* buffer, int64_t count) {
  return WriteBytes(FDataString, FPosition, buffer, count);
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekBytes(int64_t(FDataString.size()), FPosition, offset, origin);
}

void TStringStream::SetSize(int64_t size) { ResizeBytes(FDataString, FPosition, size); }

void TStringStream::Reserve(int64_t count) { ReserveBytes(FDataString, FPosition, count); }

std::string TStringStream::ReadString(int64_t count) {
  const int64_t size = int64_t(FDataString.size());
  if (count <= 0 || FPosition >= size) return std::string();
  const int64_t n = std::min(count, size - FPosition);
  std::string r(FDataString.data() + FPosition, size_t(n));
  FPosition += n;
  return r;
}
