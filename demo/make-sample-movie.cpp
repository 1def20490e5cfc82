// make-sample-movie DIR: draws the sample movie's test patterns with the
// platform bitmap and writes them as a movie folder (movie.txt, one folder
// per cast with members.txt and a BMP file per member).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/BmpCodec.h"
#include "platform/vcl/Graphics.h"

namespace {

struct Member {
  int number;
  std::string name;
  std::unique_ptr<TBitmap> image;
};

struct CastLib {
  int number;
  std::string name;
  std::vector<Member> members;
};

std::unique_ptr<TBitmap> NewBitmap(TPixelFormat pf, int w, int h) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf);
  bmp->SetSize(w, h);
  return bmp;
}

void SetPaletteOf(TBitmap& bmp, const std::vector<PALETTEENTRY>& entries) {
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) lp->palPalEntry[i] = entries[i];
  bmp.SetPalette(CreatePalette(lp));
}

// Red across, green down, blue along the diagonal: every channel moves.
std::unique_ptr<TBitmap> Gradient() {
  const int w = 256, h = 128;
  auto bmp = NewBitmap(pf24bit, w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      row[x * 3 + 0] = uint8_t((x + y * 2) / 2);  // blue
      row[x * 3 + 1] = uint8_t(y * 2);            // green
      row[x * 3 + 2] = uint8_t(x);                // red
    }
  }
  return bmp;
}

// The eight classic bars over a grey ramp, 32 bits with opaque alpha.
std::unique_ptr<TBitmap> ColourBars() {
  const int w = 320, h = 180;
  static const uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                    0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};  // RGB
  auto bmp = NewBitmap(pf32bit, w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      uint32_t rgb;
      if (y < h * 3 / 4) {
        rgb = kBars[x * 8 / w];
      } else {
        const uint32_t g = uint32_t(x * 255 / (w - 1));
        rgb = g << 16 | g << 8 | g;
      }
      row[x * 4 + 0] = uint8_t(rgb);
      row[x * 4 + 1] = uint8_t(rgb >> 8);
      row[x * 4 + 2] = uint8_t(rgb >> 16);
      row[x * 4 + 3] = 255;
    }
  }
  return bmp;
}

// Rings of a 256-colour rainbow palette around the centre.
std::unique_ptr<TBitmap> Paletted() {
  const int w = 200, h = 150;
  auto bmp = NewBitmap(pf8bit, w, h);
  std::vector<PALETTEENTRY> pal(256);
  for (int i = 0; i < 256; ++i) {
    const double a = i * 2 * M_PI / 256;
    pal[size_t(i)] = {BYTE(127.5 + 127.5 * std::cos(a)), BYTE(127.5 + 127.5 * std::cos(a - 2.0944)),
                      BYTE(127.5 + 127.5 * std::cos(a + 2.0944)), 0};
  }
  SetPaletteOf(*bmp, pal);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - w / 2.0, y - h / 2.0);
      row[x] = uint8_t(int(d * 3) & 0xFF);
    }
  }
  return bmp;
}

// A checkerboard with a ringed disc in the middle, 1 bit per pixel.
std::unique_ptr<TBitmap> Monochrome() {
  const int w = 128, h = 96;
  auto bmp = NewBitmap(pf1bit, w, h);
  SetPaletteOf(*bmp, {{0, 0, 0, 0}, {255, 255, 255, 0}});
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      bool white = ((x / 8) + (y / 8)) % 2 == 0;
      const double d = std::hypot(x - w / 2.0, y - h / 2.0);
      if (d < 34) white = d >= 30;  // a black disc in a white ring
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      row[x / 8] = white ? row[x / 8] | bit : row[x / 8] & ~bit;
    }
  }
  return bmp;
}

// Sixteen vertical stripes of the VGA colours, 4 bits per pixel.
std::unique_ptr<TBitmap> Stripes() {
  const int w = 64, h = 32;
  auto bmp = NewBitmap(pf4bit, w, h);
  static const BYTE kVga[16][3] = {
      {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
      {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  std::vector<PALETTEENTRY> pal;
  for (const auto& c : kVga) pal.push_back({c[0], c[1], c[2], 0});
  SetPaletteOf(*bmp, pal);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < w; x += 2) {
      const int a = x * 16 / w, b = (x + 1) * 16 / w;
      row[x / 2] = uint8_t(a << 4 | b);
    }
  }
  return bmp;
}

bool WriteText(const std::filesystem::path& file, const std::string& text) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample-movie DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  try {
    std::vector<CastLib> casts;
    casts.push_back({1, "Internal", {}});
    casts[0].members.push_back({1, "gradient", Gradient()});
    casts[0].members.push_back({2, "colour bars", ColourBars()});
    casts[0].members.push_back({3, "paletted", Paletted()});
    casts[0].members.push_back({4, "monochrome", Monochrome()});
    casts.push_back({2, "Patterns", {}});
    casts[1].members.push_back({1, "stripes", Stripes()});

    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string movieTxt;
    for (auto& cast : casts) {
      movieTxt += std::to_string(cast.number) + "\t" + cast.name + "\n";
      const auto castDir = dir / std::to_string(cast.number);
      std::filesystem::create_directories(castDir);
      std::string list;
      for (auto& m : cast.members) {
        list += std::to_string(m.number) + "\tbitmap\t" + m.name + "\n";
        TFileStream out((castDir / (std::to_string(m.number) + ".bmp")).string(), fmCreate);
        WriteBMP(out, *m.image);
      }
      if (!WriteText(castDir / "members.txt", list)) throw Exception("cannot write members.txt");
    }
    if (!WriteText(dir / "movie.txt", movieTxt)) throw Exception("cannot write movie.txt");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-sample-movie: %s\n", e.what());
    return 1;
  }
  return 0;
}
