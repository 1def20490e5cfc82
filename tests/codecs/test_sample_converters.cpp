// The sample converters: byte order, every row converter at 8 and 16 bits
// with extra samples, the Lab conversion against a Python model of its
// formula, and the predictor at both sample widths.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "codecs/ImageFormats.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 16-bit samples in machine order, as the converters take them.
Bytes Shorts(std::initializer_list<uint16_t> v) {
  Bytes out(v.size() * 2);
  std::memcpy(out.data(), std::data(v), out.size());
  return out;
}

TEST(SampleConverters, ByteOrder) {
  Bytes s = {0x12, 0x34, 0x56, 0x78, 0x9A};
  SwapShorts(s.data(), 2);
  EXPECT_EQ(s, (Bytes{0x34, 0x12, 0x78, 0x56, 0x9A}));
  SwapShorts(s.data(), 0);
  EXPECT_EQ(s, (Bytes{0x34, 0x12, 0x78, 0x56, 0x9A}));
  Bytes l = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  SwapLongs(l.data(), 1);
  EXPECT_EQ(l, (Bytes{0x44, 0x33, 0x22, 0x11, 0x55, 0x66, 0x77, 0x88}));
  EXPECT_EQ(SwapLong(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapLong(0x80000001u), 0x01000080u);
}

// Each row converter on a table of inputs; Dest is bigger than the row and
// filled with a guard byte, which must survive past Pixels pixels.
struct RowCase {
  const char* Name;
  TRowConverter Convert;
  uint8_t Bits;
  uint32_t Pixels;
  uint32_t Stride;
  Bytes Source;
  Bytes Expected;
};

TEST(SampleConverters, RowTable) {
  const RowCase cases[] = {
      {"rgb8", RGBToBGR, 8, 2, 3, {10, 20, 30, 1, 2, 3}, {30, 20, 10, 3, 2, 1}},
      {"rgb8 extra", RGBToBGR, 8, 2, 4, {10, 20, 30, 99, 1, 2, 3, 99}, {30, 20, 10, 3, 2, 1}},
      {"rgb16", RGBToBGR, 16, 1, 3, Shorts({0x1234, 0x5678, 0x9ABC}), {0x9A, 0x56, 0x12}},
      {"rgba8", RGBAToBGRA, 8, 1, 4, {10, 20, 30, 40}, {30, 20, 10, 40}},
      {"rgba16", RGBAToBGRA, 16, 1, 4, Shorts({0x1000, 0x2000, 0x3000, 0x4000}), {0x30, 0x20, 0x10, 0x40}},
      {"rgba8 two extra", RGBAToBGRA, 8, 2, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {3, 2, 1, 4, 8, 7, 6, 9}},
      {"grey16", Convert16To8, 16, 3, 1, Shorts({0x00FF, 0x8001, 0xFFFF}), {0x00, 0x80, 0xFF}},
      {"grey16 extra", Convert16To8, 16, 2, 2, Shorts({0x1234, 0xFFFF, 0xABCD, 0}), {0x12, 0xAB}},
      {"cmyk8 white", CMYKToBGR, 8, 1, 4, {0, 0, 0, 0}, {255, 255, 255}},
      {"cmyk8 black", CMYKToBGR, 8, 1, 4, {0, 0, 0, 255}, {0, 0, 0}},
      // 255 - (X - MulDiv(X, K, 255) + K): X = 200, K = 100 gives
      // 200 - 78 + 100 = 222 -> 33; X = 0 gives 155; X = 255 gives 0.
      {"cmyk8 mixed", CMYKToBGR, 8, 1, 4, {200, 0, 255, 100}, {0, 155, 33}},
      {"cmyk8 extra", CMYKToBGR, 8, 2, 5, {0, 0, 0, 0, 7, 255, 255, 255, 0, 7}, {255, 255, 255, 0, 0, 0}},
      // 16 bits: (X - MulDiv(X, K, 65535) + K) shr 8: X = 0x8000, K = 0x4000
      // gives 0x8000 - 0x2000 + 0x4000 = 0xA000 -> 0xA0 -> 95.
      {"cmyk16", CMYKToBGR, 16, 1, 4, Shorts({0x8000, 0, 0xFFFF, 0x4000}), {0, 0xBF, 95}},
      // Bits other than 8 and 16 write nothing.
      {"rgb bits 4", RGBToBGR, 4, 1, 3, {1, 2, 3}, {}},
      {"cmyk bits 12", CMYKToBGR, 12, 1, 4, {1, 2, 3, 4}, {}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes dest(c.Expected.size() + 8, 0xEE);
    c.Convert(c.Source.data(), dest.data(), c.Bits, c.Pixels, c.Stride);
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + c.Expected.size()), c.Expected);
    for (size_t i = c.Expected.size(); i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE) << "written past the row at " << i;
  }
}

TEST(SampleConverters, PlanarMatchesInterleaved) {
  // 8- and 16-bit RGB and CMYK samples, planar and interleaved, give the
  // same pixels.
  const uint32_t n = 64;
  for (int bits : {8, 16}) {
    const size_t w = size_t(bits / 8);
    std::vector<Bytes> planes(4, Bytes(n * w));
    Bytes inter(n * 4 * w), inter3(n * 3 * w);
    for (uint32_t i = 0; i < n; ++i)
      for (int c = 0; c < 4; ++c) {
        for (size_t b = 0; b < w; ++b) {
          uint8_t v = uint8_t(i * 37 + c * 91 + b * 13);
          planes[c][i * w + b] = v;
          inter[(i * 4 + c) * w + b] = v;
          if (c < 3) inter3[(i * 3 + c) * w + b] = v;
        }
      }
    Bytes a(n * 3), b(n * 3);
    CMYKToBGR(inter.data(), a.data(), uint8_t(bits), n, 4);
    CMYKPlanarToBGR(planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(), b.data(), uint8_t(bits), n);
    EXPECT_EQ(a, b) << "CMYK " << bits;
    RGBToBGR(inter3.data(), a.data(), uint8_t(bits), n, 3);
    RGBPlanarToBGR(planes[0].data(), planes[1].data(), planes[2].data(), b.data(), uint8_t(bits), n);
    EXPECT_EQ(a, b) << "RGB " << bits;
    CIELabToBGR(inter3.data(), a.data(), uint8_t(bits), n, 3);
    CIELabPlanarToBGR(planes[0].data(), planes[1].data(), planes[2].data(), b.data(), uint8_t(bits), n);
    EXPECT_EQ(a, b) << "Lab " << bits;
  }
}

// The Lab formula in Python: the matrix, then the sRGB curve, rounding half
// to even; every L at a few a/b values.
TEST(SampleConverters, LabMatchesModel) {
  const char* model = R"(
import sys
def enc(v):
    if not v > 0: return 0.0
    if v >= 1: return 1.0
    return 12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055
def byte(v):
    return max(0, min(255, round(255 * enc(v))))
out = []
for L in range(256):
    for a in (-128, -40, 0, 1, 77, 127):
        for b in (-128, -3, 0, 60, 127):
            lp = L / 2.55
            fy = (lp + 16) / 116
            if lp < 7.9996:
                y = lp / 903.3; x = y + a / 3893.5; z = y - b / 1557.4
            else:
                x = (fy + a / 500) ** 3; y = fy ** 3; z = (fy - b / 200) ** 3
            R = byte(2.998 * x - 1.458 * y - 0.541 * z)
            G = byte(-0.952 * x + 1.893 * y + 0.059 * z)
            B = byte(0.099 * x - 0.198 * y + 1.099 * z)
            out.append('%d %d %d %d %d %d' % (L, a, b, B, G, R))
print('\n'.join(out))
)";
  std::istringstream lines(orvix::test::RunPython(model));
  int L, a, b, B, G, R, count = 0, off = 0;
  while (lines >> L >> a >> b >> B >> G >> R) {
    uint8_t src8[3] = {uint8_t(L), uint8_t(int8_t(a)), uint8_t(int8_t(b))};
    // The same pixel at 16 bits with low bytes that must not matter.
    Bytes src16 = Shorts({uint16_t(L << 8 | 0xFF), uint16_t(uint16_t(int16_t(a) * 256) | 0x7F),
                          uint16_t(uint16_t(int16_t(b) * 256) | 0x80)});
    uint8_t d8[3], d16[3];
    CIELabToBGR(src8, d8, 8, 1, 3);
    CIELabToBGR(src16.data(), d16, 16, 1, 3);
    const int want[3] = {B, G, R};
    for (int c = 0; c < 3; ++c) {
      // Double rounding of pow may differ by one at an exact .5 edge.
      off += std::abs(d8[c] - want[c]) > 0;
      ASSERT_LE(std::abs(d8[c] - want[c]), 1) << L << " " << a << " " << b;
      ASSERT_EQ(d16[c], d8[c]) << L << " " << a << " " << b;
    }
    ++count;
  }
  EXPECT_EQ(count, 256 * 30);
  EXPECT_LE(off, 3);
  // Known points: white, black, and L* = 50 is mid-grey (sRGB 119).
  uint8_t d[3];
  const uint8_t white[3] = {255, 0, 0}, black[3] = {0, 0, 0}, mid[3] = {128, 0, 0};
  CIELabToBGR(white, d, 8, 1, 3);
  EXPECT_EQ(Bytes(d, d + 3), (Bytes{255, 255, 255}));
  CIELabToBGR(black, d, 8, 1, 3);
  EXPECT_EQ(Bytes(d, d + 3), (Bytes{0, 0, 0}));
  CIELabToBGR(mid, d, 8, 1, 3);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(d[c], 119, 2);
}

TEST(SampleConverters, LabWithExtraSamplesStaysInRow) {
  const uint8_t src[8] = {255, 0, 0, 9, 0, 0, 0, 9};
  Bytes dest(10, 0xEE);
  CIELabToBGR(src, dest.data(), 8, 2, 4);
  EXPECT_EQ(dest, (Bytes{255, 255, 255, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(SampleConverters, PredictorBytes) {
  Bytes r1 = {10, 1, 1, 1};
  UndoPredictor1(r1.data(), 3);
  EXPECT_EQ(r1, (Bytes{10, 11, 12, 13}));
  Bytes r3 = {1, 2, 3, 1, 1, 1};
  UndoPredictor3(r3.data(), 1);
  EXPECT_EQ(r3, (Bytes{1, 2, 3, 2, 3, 4}));
  Bytes r4 = {250, 0, 0, 1, 10, 1, 1, 1};
  UndoPredictor4(r4.data(), 1);
  EXPECT_EQ(r4, (Bytes{250, 0, 0, 1, 4, 1, 1, 2}));
  Bytes same = {5, 6, 7, 8};
  UndoPredictor1(same.data(), 0);
  UndoPredictor3(same.data(), 0);
  UndoPredictor(same.data(), 0, 2, 16);
  EXPECT_EQ(same, (Bytes{5, 6, 7, 8}));
}

// Every row length around the five-pixel steps: each pixel swapped, the
// bytes on either side of both rows untouched.
TEST(SampleConverters, RedBlueSwapOfEveryRowLength) {
  for (size_t n = 0; n <= 40; ++n) {
    Bytes src(3 * n + 32), dst(3 * n + 32, 0xEE);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 1);
    const Bytes before = src;
    SwapRedBlue24(src.data() + 16, dst.data() + 16, n);
    EXPECT_EQ(src, before) << n;
    for (size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(dst[i], 0xEE) << n << " before " << i;
      EXPECT_EQ(dst[16 + 3 * n + i], 0xEE) << n << " after " << i;
    }
    for (size_t k = 0; k < n; ++k)
      for (size_t c = 0; c < 3; ++c)
        EXPECT_EQ(dst[16 + 3 * k + c], src[16 + 3 * k + 2 - c]) << n << " pixel " << k << " byte " << c;
  }
}

// Long rows, whose sums wrap many times, against the definition.
TEST(SampleConverters, PredictorOfLongRows) {
  for (uint32_t spp : {1u, 3u, 4u}) {
    Bytes row(size_t(spp) * 1001);
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 13 + 5);
    Bytes want = row;
    for (size_t k = spp; k < want.size(); ++k) want[k] = uint8_t(want[k] + want[k - spp]);
    UndoPredictor(row.data(), 1000, spp, 8);
    EXPECT_EQ(row, want) << spp;
  }
}

TEST(SampleConverters, PredictorPerSample) {
  // 8 bits, two samples a pixel (grey and alpha).
  Bytes ga = {100, 255, 5, 0, 251, 1};
  UndoPredictor(ga.data(), 2, 2, 8);
  EXPECT_EQ(ga, (Bytes{100, 255, 105, 255, 100, 0}));
  // 16 bits: the carry crosses from the low byte into the high byte, which a
  // byte-wise predictor would lose.
  Bytes g16 = Shorts({0x00FF, 0x0001, 0xFFFF});
  UndoPredictor(g16.data(), 2, 1, 16);
  EXPECT_EQ(g16, Shorts({0x00FF, 0x0100, 0x00FF}));
  Bytes rgb16 = Shorts({1, 2, 3, 0x10, 0x20, 0x30});
  UndoPredictor(rgb16.data(), 1, 3, 16);
  EXPECT_EQ(rgb16, Shorts({1, 2, 3, 0x11, 0x22, 0x33}));
}

}  // namespace
