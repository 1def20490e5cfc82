// Writing a whole file so that readers never see a partial one: the data
// goes to a new file beside the target, which then replaces the target.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"

class AtomicFileWriter;

// Raises EFCreateError "Cannot create file \"<name>\"" or EWriteError; on
// failure the target is left exactly as it was and no temporary file stays.
void SaveFileAtomically(const std::string& fileName, const void* data, size_t size);

// A file written as a stream that replaces its target only when Commit is
// called: until then the data lives in a new file beside the target, which
// the destructor removes. The constructor raises EFCreateError "Cannot
// create file \"<name>\""; writes raise nothing themselves (TStream's
// WriteBuffer does); Commit raises EWriteError and then leaves the target
// as it was.
class TSafeFileStream : public TStream {
 public:
  explicit TSafeFileStream(const std::string& fileName);
  ~TSafeFileStream() override;
  TSafeFileStream(const TSafeFileStream&) = delete;
  TSafeFileStream& operator=(const TSafeFileStream&) = delete;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void Commit();

 private:
  std::string FFileName;
  std::unique_ptr<AtomicFileWriter> FFile;
};

// Collects small writes into large ones in front of another stream (an
// encoder writing a few bytes at a time to a file). Seeks and reads pass
// through once what is collected has gone out; Flush sends the rest and
// raises EWriteError when the stream takes less. What is still collected
// when the object goes away is dropped: flush before committing.
class TBufferedWriteStream : public TStream {
 public:
  explicit TBufferedWriteStream(TStream& target, size_t capacity = size_t(1) << 18);
  TBufferedWriteStream(const TBufferedWriteStream&) = delete;
  TBufferedWriteStream& operator=(const TBufferedWriteStream&) = delete;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void Flush();

 private:
  TStream& FTarget;
  std::vector<uint8_t> FBuffer;
  size_t FUsed = 0;
};
