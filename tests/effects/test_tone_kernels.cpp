// The black-and-white and hue-shift kernels beside straightforward
// references: every colour, every level and every turn where the arithmetic
// has corners, and whole images of every pixel format the effects accept,
// with odd widths, in place and at offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>

#include "EffectsTestUtil.h"
#include "effects/Bmp_.h"
#include "effects/Bmp_Private.h"
#include "effects/HSL_.h"

using namespace efftest;

namespace {

// ---- references ----------------------------------------------------------------

// Black and white of one pixel (B low, alpha kept from dest), written as
// its definition: each channel moves by floor((t - c) * level / 256) toward
// t = (R + G + B) div 3.
uint32_t GreyReference(uint32_t p, uint32_t dest, int level) {
  const int c[3] = {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)};
  const int t = (c[0] + c[1] + c[2]) / 3;
  uint32_t out = dest & 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    const int step = (t - c[i]) * level;
    const int down = step >= 0 ? step / 256 : -((255 - step) / 256);  // floor
    out |= uint32_t(c[i] + down) << (8 * i);
  }
  return out;
}

// The hue shift of one pixel (B low) through the HSL conversions in doubles;
// alpha 0.
uint32_t HueReference(uint32_t p, int shift) {
  const uint32_t rgb = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
  double h, s, l;
  RGBToHSL(rgb, h, s, l);
  int64_t n = (int64_t(shift) + int64_t(std::nearbyint(h * 359))) % 360;
  if (n < 0) n += 360;
  if (s < 0.000001) s = 0.000001;
  const uint32_t c = HSLToRGB(double(n) / 359, s, l);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

uint32_t* Row(TBmp& b, int y) { return reinterpret_cast<uint32_t*>(b.ScanLine(y)); }

// A 4096 x 4096 image holding every 24-bit colour once, with varied alpha.
void AllColours(TBmp& b) {
  b.SetPixelFormat(pf32bit);
  b.SetSize(4096, 4096);
  for (int y = 0; y < 4096; ++y) {
    uint32_t* row = Row(b, y);
    for (int x = 0; x < 4096; ++x) {
      const uint32_t c = uint32_t(y) << 12 | uint32_t(x);
      row[x] = c | (Hash(c) & 0xFF000000u);
    }
  }
}

// Noisy pixels (every colour apart) or a smooth picture whose neighbours
// repeat their colours, as photographs do.
void Picture(TBmp& b, int w, int h, bool noisy, uint32_t seed) {
  b.SetPixelFormat(pf32bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = Row(b, y);
    for (int x = 0; x < w; ++x) {
      const uint32_t n = Hash(uint32_t(y * w + x) * 2654435761u + seed);
      if (noisy) {
        row[x] = n;
      } else {
        const uint32_t k = n & 3;
        row[x] = (n & 0xFF000000u) | (((uint32_t(x) >> 3) + k) & 0xFF) << 16 |
                 (((uint32_t(y) >> 2) + k) & 0xFF) << 8 | (((uint32_t(x + y) >> 4) + k) & 0xFF);
      }
    }
  }
}

std::vector<uint32_t> Pixels(TBmp& b) {
  std::vector<uint32_t> v;
  for (int y = 0; y < b.Height(); ++y) v.insert(v.end(), Row(b, y), Row(b, y) + b.Width());
  return v;
}

// ---- the copies that run ---------------------------------------------------------

// These tests run twice: with the copies of the row kernels that the
// processor's features choose, and once more with ORVIX_EFFECTS_KERNELS set
// to "baseline". Each run is to test the copies that its setting asks for.
TEST(RowKernels, TheProcessorsUnlessBaselineIsAsked) {
  const char* asked = std::getenv("ORVIX_EFFECTS_KERNELS");
  if (asked && std::string(asked) == "baseline") {
    EXPECT_STREQ(bmp_detail::RowKernels(), "baseline");
    return;
  }
#if BMP_HAS_AVX2_KERNELS
  EXPECT_STREQ(bmp_detail::RowKernels(), __builtin_cpu_supports("avx2") ? "avx2" : "baseline");
#else
  EXPECT_STREQ(bmp_detail::RowKernels(), "baseline");
#endif
}

// ---- black and white -------------------------------------------------------------

TEST(BlackAndWhiteKernel, EveryColourAtTheLevelsThatMatter) {
  TBmp b(false);
  AllColours(b);
  const std::vector<uint32_t> src = Pixels(b);
  for (int percent : {100, 1, 50, 99}) {
    TBmp work(false);
    work.SetSize(4096, 4096);
    for (int y = 0; y < 4096; ++y) std::memcpy(Row(work, y), src.data() + size_t(y) * 4096, 4096 * 4);
    work.BlackAndWhite(0, 0, &work, uint8_t(percent));
    const int level = percent * 255 / 100;
    size_t wrong = 0;
    for (int y = 0; y < 4096; ++y) {
      const uint32_t* row = Row(work, y);
      for (int x = 0; x < 4096; ++x) {
        const uint32_t p = src[size_t(y) * 4096 + size_t(x)];
        if (row[x] != GreyReference(p, p, level) && wrong++ < 5)
          ADD_FAILURE() << percent << "% of " << std::hex << p << ": " << row[x] << " for "
                        << GreyReference(p, p, level);
      }
    }
    EXPECT_EQ(wrong, 0u) << percent << "%";
  }
}

// Every percent into another bitmap and in place, transparent or not, with
// Self also its own Dest at an offset: the pixels go in order, each source
// pixel read before its destination is written, so an overlap carries
// results on.
TEST(BlackAndWhiteKernel, EveryPercentPlacedAnywhere) {
  const int offsets[][2] = {{0, 0}, {3, 0}, {-2, 0}, {1, 1}, {0, -1}, {17, 0}};
  for (int percent = 0; percent <= 100; ++percent)
    for (bool transparent : {false, true})
      for (bool self : {false, true})
        for (const auto& o : offsets) {
          TBmp src(transparent), dst(false);
          Picture(src, 41, 6, true, uint32_t(percent));
          // A few pixels of the transparent colour.
          const uint32_t key = Row(src, 2)[5] & 0xFFFFFFu;
          Row(src, 0)[1] = key | 0x11000000u;
          Row(src, 4)[30] = key;
          src.SetTransparentColor(TColor((key >> 16) | (key & 0xFF00) | (key & 0xFF) << 16));
          Picture(dst, 37, 7, true, 99);
          TBmp& dest = self ? src : dst;
          // The expected result, pixel by pixel in the documented order.
          std::vector<std::vector<uint32_t>> want;
          for (int y = 0; y < dest.Height(); ++y) want.emplace_back(Row(dest, y), Row(dest, y) + dest.Width());
          std::vector<std::vector<uint32_t>> from;
          for (int y = 0; y < src.Height(); ++y) from.emplace_back(Row(src, y), Row(src, y) + src.Width());
          const int level = percent * 255 / 100;
          for (int sy = 0; sy < src.Height(); ++sy)
            for (int sx = 0; sx < src.Width(); ++sx) {
              const int dx = sx + o[0], dy = sy + o[1];
              if (dx < 0 || dy < 0 || dx >= dest.Width() || dy >= dest.Height()) continue;
              const uint32_t p = self ? want[size_t(sy)][size_t(sx)] : from[size_t(sy)][size_t(sx)];
              if (transparent && (p & 0xFFFFFFu) == key) continue;
              want[size_t(dy)][size_t(dx)] = GreyReference(p, want[size_t(dy)][size_t(dx)], level);
            }
          src.BlackAndWhite(o[0], o[1], &dest, uint8_t(percent));
          for (int y = 0; y < dest.Height(); ++y)
            ASSERT_EQ(std::vector<uint32_t>(Row(dest, y), Row(dest, y) + dest.Width()), want[size_t(y)])
                << percent << "% row " << y << " at " << o[0] << "," << o[1]
                << (transparent ? " transparent" : "") << (self ? " in place" : "");
        }
}

// ---- hue shift -------------------------------------------------------------------

TEST(HueShiftKernel, HueIndexOfEveryColourIsTheDoublesRounding) {
  size_t wrong = 0;
  for (uint32_t c = 0; c < (1u << 24); ++c) {
    const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int(c >> 16);
    double h, s, l;
    RGBToHSL(c, h, s, l);
    const int want = int(std::nearbyint(h * 359));
    if (bmp_detail::HueIndex(r, g, b) != want && wrong++ < 5)
      ADD_FAILURE() << "rgb " << r << "," << g << "," << b << ": " << bmp_detail::HueIndex(r, g, b)
                    << " for " << want;
  }
  EXPECT_EQ(wrong, 0u);
}

// The new colour depends on the pixel only through its largest and smallest
// channel and the turned hue index: every pair of them at every index.
TEST(HueShiftKernel, EveryTurnOfEveryLargestAndSmallestChannel) {
  size_t wrong = 0;
  for (int mx = 0; mx < 256; ++mx)
    for (int mn = 0; mn <= mx; ++mn) {
      // Red largest, green and blue equal: hue index 0, so the turn is the
      // new index.
      const uint32_t p = uint32_t(mx) << 16 | uint32_t(mn) << 8 | uint32_t(mn);
      for (int turn = 0; turn < 360; ++turn) {
        const uint32_t got = bmp_detail::HueShiftPixel(p, turn), want = HueReference(p, turn);
        if (got != want && wrong++ < 5)
          ADD_FAILURE() << "max " << mx << " min " << mn << " turn " << turn << ": " << std::hex << got
                        << " for " << want;
      }
    }
  EXPECT_EQ(wrong, 0u);
}

// Whole images, noisy ones (worked out pixel by pixel) and smooth ones
// (through the cache of colours), tall enough to go from one way to the
// other, with odd widths; 24-bit and paletted images are made 32-bit first.
TEST(HueShiftKernel, WholeImagesOfEveryFormatMatchThePerPixelDoubles) {
  struct Shape {
    int w, h;
    bool noisy;
  };
  const Shape shapes[] = {{1001, 37, true}, {517, 70, false}, {3, 300, true}, {1, 1, false}};
  const int shifts[] = {0, 1, 77, 180, 359, 360, 721, -1, -1000, 2147483647, -2147483647 - 1};
  for (TPixelFormat pf : {pf32bit, pf24bit, pf8bit})
    for (const Shape& s : shapes)
      for (int shift : shifts) {
        TBmp b(false);
        Picture(b, s.w, s.h, s.noisy, uint32_t(shift));
        // Mixed image: a smooth picture's lower part noisy, and back.
        if (!s.noisy && s.h > 40)
          for (int y = 20; y < 40; ++y)
            for (int x = 0; x < s.w; ++x) Row(b, y)[x] = Hash(uint32_t(y * s.w + x));
        b.SetPixelFormat(pf);
        TBmp as32(false);
        as32.Assign(&b);
        as32.SetPixelFormat(pf32bit);
        const std::vector<uint32_t> src = Pixels(as32);
        b.HueShift(shift);
        ASSERT_EQ(b.PixelFormat(), pf32bit);
        const std::vector<uint32_t> got = Pixels(b);
        ASSERT_EQ(got.size(), src.size());
        size_t wrong = 0;
        for (size_t i = 0; i < src.size(); ++i)
          if (got[i] != HueReference(src[i], shift) && wrong++ < 3)
            ADD_FAILURE() << "format " << pf << " " << s.w << "x" << s.h << " shift " << shift
                          << " pixel " << i << ": " << std::hex << got[i] << " for "
                          << HueReference(src[i], shift);
        EXPECT_EQ(wrong, 0u);
      }
}

}  // namespace
