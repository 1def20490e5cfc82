// Helpers of the colour-reduction tests: test images, the reference model
// run as a separate program, and the view of a reduced bitmap.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"
#include "platform/win/Windows.h"
#include "tests/support/MessageOf.h"

namespace gfxtest {

struct Rgb {
  uint8_t R, G, B;
  bool operator==(const Rgb&) const = default;
};

// An image as rows of colours, top row first.
struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<Rgb> Pixels;
  Rgb& At(int x, int y) { return Pixels[size_t(y) * Width + x]; }
  const Rgb& At(int x, int y) const { return Pixels[size_t(y) * Width + x]; }
};

Image Uniform(int w, int h, Rgb c);
// Smooth gradients, a disc, stripes and a little hashed noise: an image with
// many near colours, as photographs have.
Image PhotoLike(int w, int h);
// A few flat colours in blocks, as drawings have.
Image FlatGraphic(int w, int h);
Image Gradient(int w, int h);

std::unique_ptr<TBitmap> MakeBitmap(const Image& img, TPixelFormat pf = pf24bit);
// The pixels of a 24- or 32-bit bitmap.
Image ReadBitmap(TBitmap& bmp);
// The indexes of an 8-bit bitmap, row by row.
std::vector<uint8_t> ReadIndexes(TBitmap& bmp);
std::vector<PALETTEENTRY> PaletteOf(HPALETTE pal);
HPALETTE MakePalette(const std::vector<Rgb>& colours, BYTE flags = 0);

// A fresh folder for one test's files.
std::filesystem::path TempDir(const std::string& name);
void WritePPM(const std::filesystem::path& path, const Image& img);
// Palettes the model cannot know on its own: the 20 static colours, the
// screen's halftone palette and an optional caller's palette.
void WriteModelPalettes(const std::filesystem::path& path, const std::vector<PALETTEENTRY>& custom);

// Runs a command; its standard output split into lines.
std::vector<std::string> RunLines(const std::string& cmd, int* status = nullptr);
// Runs the reference model with the arguments.
std::vector<std::string> RunModel(const std::string& args);
std::string Quote(const std::filesystem::path& p);

using orvix::test::MessageOf;

}  // namespace gfxtest
