// Replacing a file's contents in one step, so that a reader never sees a
// partial file and a failed write (a full disk, say) leaves the old file as
// it was. Used by every writer of whole files: the Xtras' saves and copies
// and the host's own writes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// True when a path given as bytes can name a file: not empty and without a
// NUL byte (the system would cut the name there and open another file).
bool IsUsableFileName(const std::string& fileName);

// Writes the file through write(fd), which answers whether it wrote all it
// meant to. The data goes to a new file with a short name of its own in the
// target's folder, then replaces the target: a symbolic link is written
// through (the link stays, its target gets the new contents), an existing
// file keeps its mode bits, a new file gets the mode the umask allows. An
// existing file that the user may not open for writing is refused (errno
// EACCES, say), as a plain write would refuse it. Answers false, with
// nothing left behind and the target untouched, when anything fails (errno
// tells why).
bool WriteFileAtomically(const std::string& fileName, const std::function<bool(int fd)>& write);

// The same for a block of bytes.
bool WriteFileAtomically(const std::string& fileName, const void* data, size_t size);

// Writes all of it to fd, through short writes and interruptions.
bool WriteAllBytes(int fd, const void* data, size_t size);

// The same for a file written piece by piece over time: the constructor
// makes the new file beside the target (Handle() is -1 when it could not,
// or when the target is there and may not be written; errno tells why);
// Commit closes it and replaces the target, answering false with nothing
// left behind when that fails; a writer dropped without Commit removes its
// file and leaves the target untouched.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& fileName);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  int Handle() const { return FHandle; }
  bool Commit();

 private:
  std::string FTarget;
  std::string FTemp;
  int FHandle = -1;
};
