#include "platform/win/AtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Where the bytes of fileName really live: a chain of symbolic links is
// followed to its end (a dangling link names the file it will create).
bool ResolveTarget(const std::string& fileName, std::string& target) {
  target = fileName;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
    if (n < 0) return false;
    link[n] = '\0';
    target = link[0] == '/' ? std::string(link) : FolderOf(target) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

bool IsUsableFileName(const std::string& fileName) {
  return !fileName.empty() && fileName.find('\0') == std::string::npos;
}

bool WriteAllBytes(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool WriteFileAtomically(const std::string& fileName, const std::function<bool(int fd)>& write) {
  AtomicFileWriter file(fileName);
  // A writer dropped without Commit removes its file and keeps errno.
  return file.Handle() >= 0 && write(file.Handle()) && file.Commit();
}

bool WriteFileAtomically(const std::string& fileName, const void* data, size_t size) {
  return WriteFileAtomically(fileName, [&](int fd) { return WriteAllBytes(fd, data, size); });
}

AtomicFileWriter::AtomicFileWriter(const std::string& fileName) {
  if (!IsUsableFileName(fileName)) {
    errno = EINVAL;
    return;
  }
  if (!ResolveTarget(fileName, FTarget)) return;
  struct stat st {};
  const bool exists = stat(FTarget.c_str(), &st) == 0;
  // The rename that replaces the target asks only the folder: without this
  // a file of mode 0444, or another user's, would be replaced where opening
  // it for writing is refused. The kernel decides as it would for that open
  // (effective ids, ACLs, a read-only mount, an immutable file), without
  // the open itself, which would break a lease or open a device.
  if (exists && faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0) return;
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // The temporary name does not grow with the target's: a target whose name
  // is as long as the folder allows must still be writable.
  std::string temp = FolderOf(FTarget) + "/.orvix-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return;
  if (fchmod(fd, mode) != 0) {
    const int saved = errno;
    close(fd);
    unlink(temp.c_str());
    errno = saved;
    return;
  }
  FTemp = temp;
  FHandle = fd;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (FHandle < 0) return;
  const int saved = errno;
  close(FHandle);
  unlink(FTemp.c_str());
  errno = saved;
}

bool AtomicFileWriter::Commit() {
  if (FHandle < 0) return false;
  const int fd = FHandle;
  FHandle = -1;
  bool ok = close(fd) == 0;
  int saved = errno;
  if (ok && std::rename(FTemp.c_str(), FTarget.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(FTemp.c_str());
    errno = saved;
  }
  return ok;
}
