// Helpers of the effects tests: test images, netpbm files for the outside
// tools that judge the results, and running those tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "effects/Bmp_.h"
#include "tests/support/TestSupport.h"

namespace efftest {

// Pixels in memory order as the effects see them: B, G, R, A.
struct Pixel {
  uint8_t b, g, r, a;
  bool operator==(const Pixel&) const = default;
};

struct Image {
  int width = 0, height = 0;
  std::vector<Pixel> pixels;  // rows top-down
  Pixel& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  const Pixel& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline uint32_t Hash(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352dU;
  v ^= v >> 15;
  v *= 0x846ca68bU;
  v ^= v >> 16;
  return v;
}

// An image of one pixel value.
inline Image Uniform(int w, int h, Pixel p) {
  Image im;
  im.width = w;
  im.height = h;
  im.pixels.assign(size_t(w) * size_t(h), p);
  return im;
}

// A picture with every kind of pixel the effects treat differently: noise,
// greys, pure and saturated colours, black and white, and varied alpha.
inline Image MakeTestImage(int width, int height, uint32_t seed = 1) {
  Image im;
  im.width = width;
  im.height = height;
  im.pixels.resize(size_t(width) * size_t(height));
  static const Pixel special[] = {
      {0, 0, 0, 0},       {255, 255, 255, 255}, {0, 0, 255, 10},  {0, 255, 0, 20},
      {255, 0, 0, 30},    {128, 128, 128, 40},  {127, 127, 127, 50}, {0, 255, 255, 60},
      {255, 0, 255, 70},  {255, 255, 0, 80},    {1, 1, 1, 90},    {254, 254, 254, 100},
      {64, 128, 192, 110}, {200, 100, 50, 120}, {3, 2, 1, 130},   {128, 0, 0, 140},
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t i = uint32_t(y * width + x);
      const uint32_t h = Hash(i * 2654435761u + seed);
      Pixel p{uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), uint8_t(h >> 24)};
      if (i < std::size(special)) p = special[i];
      else if (h % 7 == 0) p.g = p.r = p.b;  // a grey
      else if (h % 11 == 0) p.g = p.b;       // two equal channels
      im.at(x, y) = p;
    }
  return im;
}

inline void Fill(TBmp& bmp, const Image& im) {
  bmp.SetPixelFormat(pf32bit);
  bmp.SetWidth(im.width);
  bmp.SetHeight(im.height);
  for (int y = 0; y < im.height; ++y) {
    uint8_t* row = bmp.ScanLine(y);
    for (int x = 0; x < im.width; ++x) {
      const Pixel& p = im.at(x, y);
      row[4 * x] = p.b;
      row[4 * x + 1] = p.g;
      row[4 * x + 2] = p.r;
      row[4 * x + 3] = p.a;
    }
  }
}

// Any 32-bit platform bitmap, read through the platform's own scan lines.
inline Image Read(TBitmap& bmp) {
  Image im;
  im.width = bmp.Width();
  im.height = bmp.Height();
  im.pixels.resize(size_t(im.width) * size_t(im.height));
  if (bmp.PixelFormat() != pf32bit) {
    ADD_FAILURE() << "not a 32-bit bitmap";
    return im;
  }
  for (int y = 0; y < im.height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(bmp.TBitmap::ScanLine(y));
    for (int x = 0; x < im.width; ++x)
      im.at(x, y) = {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
  }
  return im;
}

// A folder of its own for one test, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvix-effects-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp";
    FPath = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  std::string File(const std::string& name) const { return (FPath / name).string(); }

 private:
  std::filesystem::path FPath;
};

// Runs a shell command; answers its exit status.
inline int RunShell(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

using orvix::test::ShellQuote;
using orvix::test::ToolInstalled;

inline std::string SourceDir() {
  const char* dir = std::getenv("ORVIX_SOURCE_DIR");
  return dir ? dir : ORVIX_SOURCE_DIR_FALLBACK;
}

// The Pillow-and-colorsys reference program beside these tests.
inline std::string Oracle() {
  return "/usr/bin/python3 " + ShellQuote(SourceDir() + "/tests/effects/oracle.py");
}

// P6 (colour only) or P7 RGB_ALPHA files.
inline void WritePPM(const std::string& path, const Image& im) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << im.width << " " << im.height << "\n255\n";
  for (const Pixel& p : im.pixels) {
    const char rgb[3] = {char(p.r), char(p.g), char(p.b)};
    f.write(rgb, 3);
  }
}

inline void WritePAM(const std::string& path, const Image& im) {
  std::ofstream f(path, std::ios::binary);
  f << "P7\nWIDTH " << im.width << "\nHEIGHT " << im.height
    << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (const Pixel& p : im.pixels) {
    const char rgba[4] = {char(p.r), char(p.g), char(p.b), char(p.a)};
    f.write(rgba, 4);
  }
}

// Reads P6 (alpha comes back 0) and P7 files with depth 3 or 4 and maxval 255.
inline bool ReadNetpbm(const std::string& path, Image& im) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  f >> magic;
  int depth = 3;
  if (magic == "P6") {
    int maxval = 0;
    f >> im.width >> im.height >> maxval;
    f.get();
    if (maxval != 255) return false;
  } else if (magic == "P7") {
    std::string key;
    int maxval = 0;
    while (f >> key && key != "ENDHDR") {
      if (key == "WIDTH") f >> im.width;
      else if (key == "HEIGHT") f >> im.height;
      else if (key == "DEPTH") f >> depth;
      else if (key == "MAXVAL") f >> maxval;
      else std::getline(f, key);
    }
    f.get();
    if (maxval != 255 || (depth != 3 && depth != 4)) return false;
  } else {
    return false;
  }
  if (im.width <= 0 || im.height <= 0 || im.width > 4096 || im.height > 4096) return false;
  im.pixels.assign(size_t(im.width) * size_t(im.height), Pixel{});
  for (Pixel& p : im.pixels) {
    uint8_t v[4] = {0, 0, 0, 0};
    if (!f.read(reinterpret_cast<char*>(v), depth)) return false;
    p = {v[2], v[1], v[0], depth == 4 ? v[3] : uint8_t(0)};
  }
  return true;
}

// Compares colour (and alpha when asked), naming the first pixel that differs.
inline ::testing::AssertionResult SameImage(const Image& want, const Image& got, bool alpha) {
  if (want.width != got.width || want.height != got.height)
    return ::testing::AssertionFailure() << "size " << got.width << "x" << got.height
                                         << ", want " << want.width << "x" << want.height;
  int bad = 0;
  std::ostringstream first;
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x) {
      const Pixel& w = want.at(x, y);
      const Pixel& g = got.at(x, y);
      if (w.r != g.r || w.g != g.g || w.b != g.b || (alpha && w.a != g.a)) {
        if (bad++ == 0)
          first << "at (" << x << ", " << y << ") got RGBA " << int(g.r) << "," << int(g.g) << ","
                << int(g.b) << "," << int(g.a) << " want " << int(w.r) << "," << int(w.g) << ","
                << int(w.b) << "," << int(w.a);
      }
    }
  if (bad) return ::testing::AssertionFailure() << bad << " pixels differ; first " << first.str();
  return ::testing::AssertionSuccess();
}

}  // namespace efftest
