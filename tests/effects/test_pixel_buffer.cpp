// The pixel buffer (row table and accessors) and the colour, HSL and
// integer helpers, and the runtime's random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "EffectsTestUtil.h"
#include "effects/Bmp_.h"
#include "effects/Col_.h"
#include "effects/HSL_.h"
#include "effects/Lib_.h"
#include "platform/vcl/Random.h"

using namespace efftest;

namespace {

TEST(TBmp, StartsEmptyAt32Bits) {
  TBmp a(false), b(true);
  EXPECT_EQ(a.Width(), 0);
  EXPECT_EQ(a.Height(), 0);
  EXPECT_EQ(a.PixelFormat(), pf32bit);
  EXPECT_FALSE(a.Transparent());
  EXPECT_TRUE(b.Transparent());
  EXPECT_EQ(a.ScanLine(0), nullptr);
}

TEST(TBmp, RowTableFollowsEverySize) {
  TBmp b(false);
  b.SetWidth(3);
  b.SetHeight(4);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(b.ScanLine(y), b.TBitmap::ScanLine(y)) << y;
  EXPECT_EQ(b.ScanLine(4), nullptr);
  EXPECT_EQ(b.ScanLine(-1), nullptr);
  b.SetHeight(0);
  EXPECT_EQ(b.ScanLine(0), nullptr);
  b.SetHeight(2);
  b.SetWidth(9);
  for (int y = 0; y < 2; ++y) EXPECT_EQ(b.ScanLine(y), b.TBitmap::ScanLine(y)) << y;
}

TEST(TBmp, RowTableFollowsAnImageReplacedOtherwise) {
  // A new pixel format, a handle or an assigned image replace the pixels
  // without going through the size setters; the rows must follow.
  TBmp b(false);
  b.SetWidth(5);
  b.SetHeight(3);
  b.SetPixelFormat(pf24bit);
  b.SetPixelFormat(pf32bit);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(b.ScanLine(y), b.TBitmap::ScanLine(y));
  b.SetPixel(4, 2, 0x11223344);
  EXPECT_EQ(b.GetPixel(4, 2), 0x11223344u);

  TBmp other(false);
  other.SetWidth(2);
  other.SetHeight(7);
  other.SetPixel(1, 6, 0xAABBCCDD);
  b.Assign(&other);
  ASSERT_EQ(b.Height(), 7);
  for (int y = 0; y < 7; ++y) EXPECT_EQ(b.ScanLine(y), b.TBitmap::ScanLine(y));
  EXPECT_EQ(b.GetPixel(1, 6), 0xAABBCCDDu);

  // Even through the platform bitmap's own, non-virtual setters.
  TBitmap& base = b;
  base.SetPixelFormat(pf24bit);
  base.SetPixelFormat(pf32bit);
  base.SetSize(4, 4);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(b.ScanLine(y), b.TBitmap::ScanLine(y));
  EXPECT_EQ(b.ScanLine(4), nullptr);
}

TEST(TBmp, NotAt32BitsThePixelAccessorsDoNothing) {
  TBmp b(false);
  b.SetWidth(4);
  b.SetHeight(4);
  b.SetPixelFormat(pf24bit);
  b.SetPixel(3, 3, 0xFFFFFFFF);  // would write past a 24-bit row
  EXPECT_EQ(b.GetPixel(3, 3), 0u);
  b.MirrorV();
  b.MirrorH();
}

TEST(TBmp, NewAreaIsWhite) {
  TBmp b(false);
  b.SetWidth(3);
  b.SetHeight(2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.GetPixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
  b.SetPixel(0, 0, 0x01020304);
  b.SetWidth(5);
  b.SetHeight(4);
  EXPECT_EQ(b.GetPixel(0, 0), 0x01020304u);
  EXPECT_EQ(b.GetPixel(4, 3) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(TBmp, PixelAccessorsAndLayout) {
  TBmp b(false);
  b.SetWidth(3);
  b.SetHeight(2);
  uint8_t* p = b.ScanLine(1) + 4;
  p[0] = 0x10;
  p[1] = 0x20;
  p[2] = 0x30;
  p[3] = 0x40;
  EXPECT_EQ(b.GetPixel(1, 1), 0x40102030u);
  b.SetPixel(1, 1, 0);
  b.SetPixel(1, 1, 0x40102030u);
  EXPECT_EQ(p[0], 0x10);
  EXPECT_EQ(p[1], 0x20);
  EXPECT_EQ(p[2], 0x30);
  EXPECT_EQ(p[3], 0x40);
  b.SetPixelRGBA(0, 0, 1, 2, 3, 4);
  const uint8_t* q = b.ScanLine(0);
  EXPECT_EQ(q[0], 3);
  EXPECT_EQ(q[1], 2);
  EXPECT_EQ(q[2], 1);
  EXPECT_EQ(q[3], 4);
}

TEST(TBmp, OutsideReadsZeroAndWritesNothing) {
  TBmp b(false);
  b.SetWidth(3);
  b.SetHeight(2);
  const Image before = Read(b);
  const int outside[][2] = {{-1, 0}, {3, 0}, {0, 2}, {0, -1}, {-2147483647 - 1, 0},
                            {2147483647, 1}};
  for (const auto& xy : outside) {
    EXPECT_EQ(b.GetPixel(xy[0], xy[1]), 0u);
    b.SetPixel(xy[0], xy[1], 0x12345678);
    b.SetPixelRGBA(xy[0], xy[1], 1, 2, 3, 4);
  }
  EXPECT_TRUE(SameImage(before, Read(b), true));
}

TEST(ColorAlpha, FieldsAndBlend) {
  TColorAlpha c;
  c.Color = 0x44332211;
  EXPECT_EQ(c.GetAlpha(), 0x44);
  EXPECT_EQ(c.GetBlue(), 0x33);
  EXPECT_EQ(c.GetGreen(), 0x22);
  EXPECT_EQ(c.GetRed(), 0x11);
  c.SetAlpha(0x99);
  EXPECT_EQ(c.Color, 0x99332211u);

  c.Color = 0x00123456;
  EXPECT_EQ(c.Blend(0xFFFFFFFF), 0x00123456u);
  c.Color = 0x80000000;
  EXPECT_EQ(c.Blend(0x00FFFFFF), 0x007F7F7Fu);
  c.Color = 0xFF000000;
  EXPECT_EQ(c.Blend(0x00FFFFFF), 0x00FEFEFEu);
}

TEST(Lib, MinMax) {
  EXPECT_EQ(MinInt(3, -4), -4);
  EXPECT_EQ(MaxInt(3, -4), 3);
  EXPECT_EQ(MaxFloat(0.5, 0.25), 0.5);
  EXPECT_EQ(MinFloat(0.5, 0.25), 0.25);
}

TEST(HSL, ToRGBCorners) {
  EXPECT_EQ(HSLToRGB(0, 0, 0.5), 0x808080u);
  EXPECT_EQ(HSLToRGB(0, 1, 0.5), 0x0000FFu);
  EXPECT_EQ(HSLToRGB(1.0 / 3.0, 1, 0.5), 0x00FF00u);
  EXPECT_EQ(HSLToRGB(2.0 / 3.0, 1, 0.5), 0xFF0000u);
  EXPECT_EQ(HSLToRGB(0, 0, 1), 0xFFFFFFu);
}

TEST(HSL, FromRGBCorners) {
  double h, s, l;
  RGBToHSL(0xFF0000, h, s, l);
  EXPECT_DOUBLE_EQ(h, 2.0 / 3.0);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(l, 0.5);
  RGBToHSL(0xFFFFFF, h, s, l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(l, 1);
}

TEST(HSL, OutOfRangeChannelsWrapInHSLToRGB) {
  // S above 1 makes the strongest channel exceed 255; HSLToRGB keeps the
  // low byte, the clamping is left to the colorize effect.
  const THSLChannels c = HSLToRGBChannels(0, 255.0 / 254, 128.0 / 255);
  EXPECT_GT(c.R, 255);
  EXPECT_EQ(HSLToRGB(0, 255.0 / 254, 128.0 / 255) & 0xFF, uint32_t(c.R) & 0xFF);
}

// Python's colorsys over a grid of colours: RGB -> HSL -> RGB through both
// sides must agree channel for channel.
TEST(HSL, MatchesColorsys) {
  TempDir dir;
  const std::string script = dir.File("grid.py");
  {
    std::ofstream f(script);
    f << "import colorsys\n"
         "for r in range(0, 256, 15):\n"
         " for g in range(0, 256, 17):\n"
         "  for b in range(0, 256, 51):\n"
         "   h, l, s = colorsys.rgb_to_hls(r/255, g/255, b/255)\n"
         "   for hh in (h, h/2 + 0.3, 0.0, 1.0):\n"
         "    if s == 0: rr = gg = bb = l\n"
         "    else: rr, gg, bb = colorsys.hls_to_rgb(hh, l, s)\n"
         "    print(r, g, b, repr(h), repr(s), repr(l), repr(hh), round(rr*255), round(gg*255), "
         "round(bb*255))\n";
  }
  ASSERT_EQ(RunShell("/usr/bin/python3 " + ShellQuote(script) + " > " + ShellQuote(dir.File("grid.txt"))), 0);
  std::ifstream in(dir.File("grid.txt"));
  int r, g, b, er, eg, eb;
  double wh, ws, wl, hh;
  int lines = 0, bad = 0;
  while (in >> r >> g >> b >> wh >> ws >> wl >> hh >> er >> eg >> eb) {
    ++lines;
    double h, s, l;
    RGBToHSL(uint32_t(r | g << 8 | b << 16), h, s, l);
    // colorsys computes hue and saturation by other routes: allow the last bits.
    if (std::fabs(h - wh) > 1e-12 || std::fabs(s - ws) > 1e-15 || l != wl) {
      if (bad++ < 5) ADD_FAILURE() << r << "," << g << "," << b << ": " << h << " " << s << " " << l;
    }
    const uint32_t c = HSLToRGB(hh, ws, wl);
    if (c != uint32_t(er | eg << 8 | eb << 16)) {
      if (bad++ < 5) ADD_FAILURE() << "HSLToRGB(" << hh << ", " << ws << ", " << wl << ") = " << std::hex << c;
    }
  }
  EXPECT_GT(lines, 0);
  EXPECT_EQ(bad, 0);
}

TEST(Random, RangeAndSmallCases) {
  SetRandSeed(12345);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-7), 0);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(Random(1), 0);
  for (int i = 0; i < 10000; ++i) {
    const int v = Random(7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
  }
  const int big = Random(2147483647);
  EXPECT_GE(big, 0);
}

TEST(Random, SameSeedSameNumbers) {
  SetRandSeed(99);
  std::vector<int> a;
  for (int i = 0; i < 50; ++i) a.push_back(Random(1000));
  SetRandSeed(99);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Random(1000), a[size_t(i)]);
}

// The generator is defined bit for bit, so an independent transcription in
// Python must draw the very same numbers.
TEST(Random, MatchesItsDefinition) {
  TempDir dir;
  const std::string script = dir.File("rng.py");
  {
    std::ofstream f(script);
    f << "M = (1 << 64) - 1\n"
         "state = 0x0123456789ABCDEF\n"
         "def next64():\n"
         "    global state\n"
         "    state = (state + 0x9E3779B97F4A7C15) & M\n"
         "    z = state\n"
         "    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M\n"
         "    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M\n"
         "    return z ^ (z >> 31)\n"
         "def rand(n):\n"
         "    if n <= 0: return 0\n"
         "    threshold = (2**32 - n) % n\n"
         "    while True:\n"
         "        m = (next64() >> 32) * n\n"
         "        if (m & 0xFFFFFFFF) >= threshold: return m >> 32\n"
         "for n in [10, 3, 1, 0, 2147483647, 1000000007, 5, 256, 2**31 - 2, 7] * 20:\n"
         "    print(rand(n))\n";
  }
  ASSERT_EQ(RunShell("/usr/bin/python3 " + ShellQuote(script) + " > " + ShellQuote(dir.File("rng.txt"))), 0);
  std::ifstream in(dir.File("rng.txt"));
  SetRandSeed(0x0123456789ABCDEFull);
  const int ns[] = {10, 3, 1, 0, 2147483647, 1000000007, 5, 256, 2147483646, 7};
  int want = 0, i = 0;
  while (in >> want) {
    EXPECT_EQ(Random(ns[i % 10]), want) << "draw " << i;
    ++i;
  }
  EXPECT_EQ(i, 200);
}

TEST(Random, RoughlyUniform) {
  SetRandSeed(2024);
  int counts[10] = {};
  const int draws = 100000;
  for (int i = 0; i < draws; ++i) ++counts[Random(10)];
  double chi2 = 0;
  for (int c : counts) chi2 += (c - draws / 10.0) * (c - draws / 10.0) / (draws / 10.0);
  EXPECT_LT(chi2, 30.0);  // 9 degrees of freedom: far beyond p = 0.001
}

TEST(Random, RandomizeSeedsFromTheTimeOfDay) {
  Randomize();
  EXPECT_LT(RandSeed(), 86400000u);
}

}  // namespace
