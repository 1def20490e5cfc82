// Helpers for the host tests: temporary folders and image fixtures made by
// ImageMagick at test time.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Dib.h"
#include "tests/support/TestSupport.h"

namespace orvix::host::test {

class TempDir {
 public:
  TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    FPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvix-host-test-XXXXXX";
    if (!mkdtemp(FPath.data())) std::abort();
  }
  ~TempDir() { std::system(("rm -rf '" + FPath + "'").c_str()); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

inline int Shell(const std::string& command) { return std::system(command.c_str()); }

using orvix::test::CommandText;

inline std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> data;
  std::string error;
  ReadFileBytes(path, data, error);
  return data;
}

// A packed DIB of a BMP file that ImageMagick writes from its arguments.
inline std::vector<uint8_t> MagickDib(const TempDir& dir, const std::string& args,
                                      const std::string& name = "fixture.bmp") {
  const std::string file = dir / name;
  // args end with the output format, such as BMP3:, that the file name follows.
  if (Shell("convert " + args + "'" + file + "'") != 0) return {};
  std::vector<uint8_t> dib;
  std::string error;
  if (!BmpToDib(Bytes(file), dib, error)) return {};
  return dib;
}

}  // namespace orvix::host::test
