#include "tests/support/BitmapPixels.h"

#include <climits>
#include <cstdlib>

#include "platform/vcl/Graphics.h"

namespace orvix::test {

RgbaImage BitmapToRgba(TBitmap& bitmap) {
  RgbaImage img;
  img.Width = bitmap.Width();
  img.Height = bitmap.Height();
  img.Pixels.resize(size_t(img.Width) * size_t(img.Height) * 4);
  if (bitmap.Empty()) return img;
  const TPixelFormat pf = bitmap.PixelFormat();
  const int bits = PixelFormatBits(pf);
  PALETTEENTRY pal[256] = {};
  if (bits <= 8 && bitmap.Palette() != nullptr) GetPaletteEntries(bitmap.Palette(), 0, 256, pal);
  GdiFlush();
  for (int y = 0; y < img.Height; ++y) {
    const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < img.Width; ++x) {
      uint8_t* d = &img.Pixels[(size_t(y) * size_t(img.Width) + size_t(x)) * 4];
      d[3] = 255;
      switch (pf) {
        case pf1bit:
        case pf4bit:
        case pf8bit: {
          int index = bits == 8   ? row[x]
                      : bits == 4 ? (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F
                                  : (row[x / 8] >> (7 - x % 8)) & 1;
          d[0] = pal[index].peRed;
          d[1] = pal[index].peGreen;
          d[2] = pal[index].peBlue;
          break;
        }
        case pf15bit:
        case pf16bit: {
          unsigned v = unsigned(row[2 * x] | row[2 * x + 1] << 8);
          unsigned r, g, b = v & 0x1F;
          if (pf == pf15bit) {
            r = (v >> 10) & 0x1F;
            g = (v >> 5) & 0x1F;
            d[1] = uint8_t(g << 3 | g >> 2);
          } else {
            r = (v >> 11) & 0x1F;
            g = (v >> 5) & 0x3F;
            d[1] = uint8_t(g << 2 | g >> 4);
          }
          d[0] = uint8_t(r << 3 | r >> 2);
          d[2] = uint8_t(b << 3 | b >> 2);
          break;
        }
        case pf24bit:
          d[0] = row[3 * x + 2];
          d[1] = row[3 * x + 1];
          d[2] = row[3 * x];
          break;
        default:  // 32 bits (pfDevice too)
          d[0] = row[4 * x + 2];
          d[1] = row[4 * x + 1];
          d[2] = row[4 * x];
          d[3] = row[4 * x + 3];
          break;
      }
    }
  }
  return img;
}

int MaxDifference(const RgbaImage& a, const RgbaImage& b, bool withAlpha, std::array<int, 3> bits,
                  int alphaBits) {
  if (a.Width != b.Width || a.Height != b.Height || a.Pixels.size() != b.Pixels.size()) return INT_MAX;
  int worst = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) {
    if (i % 4 == 3 && !withAlpha) continue;
    const int shift = 8 - (i % 4 == 3 ? alphaBits : bits[i % 4]);
    int d = std::abs((a.Pixels[i] >> shift) - (b.Pixels[i] >> shift));
    if (d > worst) worst = d;
  }
  return worst;
}

double MeanDifference(const RgbaImage& a, const RgbaImage& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.Pixels.size() && i < b.Pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += std::abs(a.Pixels[i] - b.Pixels[i]);
    ++n;
  }
  return n ? sum / double(n) : 0.0;
}

}  // namespace orvix::test
