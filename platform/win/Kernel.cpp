// Libraries through dlopen, the temporary folder through mkdtemp, file copies
// and the host's program start.
#include "Kernel.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MMSystem.h"
#include "moa/Moa.h"
#include "platform/win/AtomicFile.h"

namespace {

struct Mapping {
  const char* Name;
  const char* Object;
};
const Mapping kLibraries[] = {
    {"ogg.dll", "libogg.so.0"},
    {"vorbis.dll", "libvorbis.so.0"},
    {"vorbisenc.dll", "libvorbisenc.so.2"},
    {"vorbisfile.dll", "libvorbisfile.so.3"},
};

bool SameText(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

std::string gTempDir;

}  // namespace

HMODULE LoadLibrary(const char* fileName) {
  if (!fileName || !*fileName) return nullptr;
  const std::string name = fileName;
  for (const Mapping& m : kLibraries)
    if (SameText(name, m.Name)) return static_cast<HMODULE>(dlopen(m.Object, RTLD_NOW | RTLD_LOCAL));
  if (void* h = dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) return static_cast<HMODULE>(h);
  if (name.size() > 4 && SameText(name.substr(name.size() - 4), ".dll")) {
    const std::string so = name.substr(0, name.size() - 4) + ".so";
    return static_cast<HMODULE>(dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL));
  }
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (!module || !procName) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(module, procName));
}

BOOL FreeLibrary(HMODULE module) { return module && dlclose(module) == 0 ? TRUE : FALSE; }

DWORD GetTempPath(DWORD bufferLength, char* buffer) {
  if (gTempDir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern = base + "/orvix-sound-XXXXXX";
    // mkdtemp makes the folder with mode 0700: the recordings are this
    // process's own.
    if (!mkdtemp(pattern.data())) return 0;
    gTempDir = pattern + "/";
  }
  const DWORD needed = DWORD(gTempDir.size() + 1);
  if (!buffer || bufferLength < needed) return needed;
  std::memcpy(buffer, gTempDir.c_str(), needed);
  return needed - 1;
}

void ReleaseTempPath() {
  if (gTempDir.empty()) return;
  if (rmdir(gTempDir.c_str()) == 0) gTempDir.clear();
}

DWORD GetEnvironmentVariable(const char* name, char* buffer, DWORD size) {
  const char* value = name ? std::getenv(name) : nullptr;
  if (!value) return 0;
  const size_t length = std::strlen(value);
  if (!buffer || size <= length) return DWORD(length + 1);
  std::memcpy(buffer, value, length + 1);
  return DWORD(length);
}

BOOL CopyFile(const char* existingFile, const char* newFile, BOOL failIfExists) {
  if (!existingFile || !newFile || !*existingFile || !*newFile) return FALSE;
  struct stat src{};
  if (stat(existingFile, &src) != 0 || !S_ISREG(src.st_mode)) return FALSE;
  struct stat dst{};
  const bool targetThere = stat(newFile, &dst) == 0;
  if (targetThere && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return FALSE;
  if (targetThere && failIfExists) return FALSE;
  if (targetThere && !S_ISREG(dst.st_mode)) return FALSE;

  const int in = open(existingFile, O_RDONLY | O_CLOEXEC);
  if (in < 0) return FALSE;
  const bool ok = WriteFileAtomically(newFile, [in](int out) {
    char chunk[65536];
    for (;;) {
      const ssize_t n = read(in, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!WriteAllBytes(out, chunk, size_t(n))) return false;
    }
  });
  close(in);
  return ok ? TRUE : FALSE;
}

UINT WinExec(const char* cmdLine, UINT cmdShow) {
  moa::IHost* host = PlatformHost();
  if (!host || !cmdLine) return ERROR_FILE_NOT_FOUND;
  host->StartProgram(cmdLine, int(cmdShow));
  return 33;
}
