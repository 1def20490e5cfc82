#include "gfx_test_util.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace gfxtest {

namespace {
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}
uint8_t Clip(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }
}  // namespace

Image Uniform(int w, int h, Rgb c) {
  Image img{w, h, std::vector<Rgb>(size_t(w) * h, c)};
  return img;
}

Image PhotoLike(int w, int h) {
  Image img = Uniform(w, h, {0, 0, 0});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double fx = double(x) / w, fy = double(y) / h;
      double r = 60 + 150 * fy + 30 * std::sin(fx * 7);   // sky to ground
      double g = 90 + 100 * fx * (1 - fy) + 20 * std::cos(fy * 5);
      double b = 200 - 140 * fy;
      const double dx = fx - 0.65, dy = fy - 0.35;
      if (dx * dx + dy * dy < 0.04) {  // a sun
        r = 250 - 200 * (dx * dx + dy * dy);
        g = 220;
        b = 120;
      }
      if (fy > 0.7 && int(x / 3 + y / 2) % 2) {  // a fence
        r *= 0.6;
        g *= 0.5;
        b *= 0.4;
      }
      const double n = double(Hash(uint32_t(y * 7919 + x)) % 17) - 8;
      img.At(x, y) = {Clip(r + n), Clip(g + n * 0.7), Clip(b - n * 0.5)};
    }
  return img;
}

Image FlatGraphic(int w, int h) {
  static const Rgb colours[] = {{255, 255, 255}, {200, 30, 40}, {20, 60, 180}, {250, 210, 0},
                                {0, 0, 0},       {30, 160, 70}, {128, 128, 128}};
  Image img = Uniform(w, h, colours[0]);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int bx = x * 5 / std::max(w, 1), by = y * 4 / std::max(h, 1);
      int k = (bx + 2 * by) % 7;
      if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < (w * w) / 25) k = 4;
      img.At(x, y) = colours[k];
    }
  return img;
}

Image Gradient(int w, int h) {
  Image img = Uniform(w, h, {0, 0, 0});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.At(x, y) = {uint8_t(x * 255 / std::max(w - 1, 1)), uint8_t(y * 255 / std::max(h - 1, 1)),
                      uint8_t(255 - (x + y) * 255 / std::max(w + h - 2, 1))};
  return img;
}

std::unique_ptr<TBitmap> MakeBitmap(const Image& img, TPixelFormat pf) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(img.Width, img.Height);
  for (int y = 0; y < img.Height; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    for (int x = 0; x < img.Width; ++x) {
      row[3 * x] = img.At(x, y).B;
      row[3 * x + 1] = img.At(x, y).G;
      row[3 * x + 2] = img.At(x, y).R;
    }
  }
  if (pf != pf24bit) bmp->SetPixelFormat(pf);
  return bmp;
}

Image ReadBitmap(TBitmap& bmp) {
  Image img = Uniform(bmp.Width(), bmp.Height(), {0, 0, 0});
  const int step = bmp.PixelFormat() == pf32bit ? 4 : 3;
  for (int y = 0; y < img.Height; ++y) {
    const auto* row = static_cast<const uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < img.Width; ++x)
      img.At(x, y) = {row[step * x + 2], row[step * x + 1], row[step * x]};
  }
  return img;
}

std::vector<uint8_t> ReadIndexes(TBitmap& bmp) {
  std::vector<uint8_t> out;
  for (int y = 0; y < bmp.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(bmp.ScanLine(y));
    out.insert(out.end(), row, row + bmp.Width());
  }
  return out;
}

std::vector<PALETTEENTRY> PaletteOf(HPALETTE pal) {
  std::vector<PALETTEENTRY> out;
  if (!pal) return out;
  WORD n = 0;
  if (GetObject(pal, sizeof n, &n) <= 0) return out;
  out.resize(n);
  out.resize(GetPaletteEntries(pal, 0, n, out.data()));
  return out;
}

HPALETTE MakePalette(const std::vector<Rgb>& colours, BYTE flags) {
  std::vector<uint8_t> rec(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(rec.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(colours.size());
  for (size_t i = 0; i < colours.size(); ++i)
    lp->palPalEntry[i] = {colours[i].R, colours[i].G, colours[i].B, flags};
  return CreatePalette(lp);
}

fs::path TempDir(const std::string& name) {
  const char* build = std::getenv("ORVIX_BUILD_DIR");
  fs::path base = build ? fs::path(build) / "test-output" : fs::temp_directory_path();
  fs::path dir = base / ("gfx-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void WritePPM(const fs::path& path, const Image& img) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << img.Width << " " << img.Height << "\n255\n";
  for (const Rgb& c : img.Pixels) out << char(c.R) << char(c.G) << char(c.B);
}

void WriteModelPalettes(const fs::path& path, const std::vector<PALETTEENTRY>& custom) {
  std::ofstream out(path);
  auto put = [&](const char* tag, const std::vector<PALETTEENTRY>& ents) {
    for (const PALETTEENTRY& e : ents)
      out << tag << " " << int(e.peRed) << " " << int(e.peGreen) << " " << int(e.peBlue) << " "
          << int(e.peFlags) << "\n";
  };
  put("static", PaletteOf(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE))));
  HDC dc = GetDC(nullptr);
  HPALETTE half = CreateHalftonePalette(dc);
  ReleaseDC(nullptr, dc);
  put("screen", PaletteOf(half));
  DeleteObject(half);
  put("custom", custom);
}

std::vector<std::string> RunLines(const std::string& cmd, int* status) {
  std::vector<std::string> lines;
  const orvix::test::CommandResult run = orvix::test::RunCommand(cmd);
  if (status) *status = run.ExitCode;
  std::istringstream in(run.Output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

std::vector<std::string> RunModel(const std::string& args) {
  const char* src = std::getenv("ORVIX_SOURCE_DIR");
  fs::path model = fs::path(src ? src : ORVIX_TEST_SOURCE_DIR) / "tests/graphicio/gfx/reduction_model.py";
  int status = 0;
  auto lines = RunLines("/usr/bin/python3 " + Quote(model) + " " + args, &status);
  if (status != 0) lines.insert(lines.begin(), "model failed");
  return lines;
}

}  // namespace gfxtest
