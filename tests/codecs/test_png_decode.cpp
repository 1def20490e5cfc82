// Decoding PNG files that independent encoders wrote: every colour type at
// every legal bit depth, sequential and Adam7, against pngtopam's pixels;
// and the documented corner cases of the image data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/codecs/PngTestKit.h"

using namespace pngtest;
using orvix::test::BitmapToRgba;
using orvix::test::RgbaImage;
using orvix::test::RunChecked;
using orvix::test::ShellQuote;
using orvix::test::TempDir;

namespace {

struct DecodeCase {
  const char* Producer;
  int ColorType;
  int Depth;
  int Interlace;
};

std::string CaseName(const testing::TestParamInfo<DecodeCase>& info) {
  const DecodeCase& c = info.param;
  return std::string(c.Producer) + "_ct" + std::to_string(c.ColorType) + "_d" + std::to_string(c.Depth) +
         (c.Interlace ? "_adam7" : "_seq");
}

TPixelFormat ExpectedFormat(int ct, int depth) {
  if (ct == 2) return pf24bit;
  if (ct == 6) return pf32bit;
  if (depth == 1) return pf1bit;
  if (depth <= 4) return pf4bit;
  return pf8bit;
}

std::vector<DecodeCase> AllCases() {
  const std::pair<int, int> legal[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                       {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  std::vector<DecodeCase> out;
  for (const char* producer : {"imagemagick", "pnmtopng"})
    for (auto [ct, d] : legal)
      for (int il : {0, 1}) out.push_back({producer, ct, d, il});
  // Pillow writes sequential files only, and not every depth.
  const std::pair<int, int> pillow[] = {{0, 1}, {0, 8}, {0, 16}, {2, 8}, {3, 1},
                                        {3, 2}, {3, 4}, {3, 8}, {4, 8}, {6, 8}};
  for (auto [ct, d] : pillow) out.push_back({"pillow", ct, d, 0});
  return out;
}

class DecodeMatrix : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeMatrix, MatchesPngtopam) {
  const DecodeCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.File("fixture.png");
  RunChecked(std::string(orvix::test::kPython) + " " +
             ShellQuote(SourceDir() + "/tests/codecs/png_fixture.py") + " make " +
             c.Producer + " " + std::to_string(c.ColorType) + " " + std::to_string(c.Depth) + " " +
             std::to_string(c.Interlace) + " " + ShellQuote(file));
  const Bytes png = orvix::test::ReadFileBytes(file);
  // The fixture must be what the case names, or the case tests nothing.
  ASSERT_GE(png.size(), 33u);
  ASSERT_EQ(png[24], c.Depth);
  ASSERT_EQ(png[25], c.ColorType);
  ASSERT_EQ(png[28], c.Interlace);

  auto img = Load(png);
  const Pam ref = DecodeWithPngtopam(file);
  ASSERT_EQ(img->Width(), ref.Width);
  ASSERT_EQ(img->Height(), ref.Height);
  EXPECT_EQ(img->PixelFormat(), ExpectedFormat(c.ColorType, c.Depth));
  const RgbaImage ours = BitmapToRgba(*img);
  const bool grey = c.ColorType == 0 || c.ColorType == 4;
  int bad = 0;
  for (int y = 0; y < ref.Height; ++y)
    for (int x = 0; x < ref.Width; ++x) {
      const uint8_t* p = ours.At(x, y);
      uint8_t r = ref.Byte(x, y, 0);
      uint8_t g = grey ? r : ref.Byte(x, y, 1);
      uint8_t b = grey ? r : ref.Byte(x, y, 2);
      bool same = p[0] == r && p[1] == g && p[2] == b;
      if (c.ColorType == 6) same = same && p[3] == ref.Byte(x, y, 3);
      if (!same && bad++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": ours " << int(p[0]) << " " << int(p[1]) << " "
                      << int(p[2]) << " " << int(p[3]) << ", pngtopam " << int(r) << " " << int(g) << " "
                      << int(b);
    }
  EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(AllColourTypesAndDepths, DecodeMatrix, testing::ValuesIn(AllCases()), CaseName);

// Raw image data of one row per entry, each with its filter byte.
Bytes Rows(std::initializer_list<Bytes> rows) {
  Bytes raw;
  for (const Bytes& r : rows) raw.insert(raw.end(), r.begin(), r.end());
  return raw;
}

Bytes Grey2BitFile() {
  // 4 by 1: samples 0, 1, 2, 3.
  return Builder().IHDR(4, 1, 2, 0).Chunk("IDAT", Deflate(Rows({{0, 0x1B}}))).IEND().Data();
}

TEST(DecodeCorners, TwoBitGreyBecomesFourBitIndexesOfAWidenedPalette) {
  auto img = Load(Grey2BitFile());
  ASSERT_EQ(img->PixelFormat(), pf4bit);
  const uint8_t* row = static_cast<const uint8_t*>(img->ScanLine(0));
  EXPECT_EQ(row[0], 0x05);
  EXPECT_EQ(row[1], 0xAF);
  PALETTEENTRY e[16];
  ASSERT_EQ(GetPaletteEntries(img->Palette(), 0, 16, e), 16u);
  const int greys[4] = {0, 85, 170, 255};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(e[k].peRed, greys[k % 4]) << k;
    EXPECT_EQ(e[k].peGreen, greys[k % 4]) << k;
    EXPECT_EQ(e[k].peBlue, greys[k % 4]) << k;
  }
  EXPECT_EQ(e[5].peRed, 85);
  EXPECT_EQ(e[10].peRed, 170);
  EXPECT_EQ(e[15].peRed, 255);
}

TEST(DecodeCorners, SixteenBitSamplesKeepTheirHighByte) {
  // RGB 16: (0x1234, 0x5678, 0x9ABC); RGBA 16 adds alpha 0xDEF0.
  auto rgb = Load(Builder().IHDR(1, 1, 16, 2)
                      .Chunk("IDAT", Deflate(Rows({{0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}})))
                      .IEND()
                      .Data());
  ASSERT_EQ(rgb->PixelFormat(), pf24bit);
  const uint8_t* p = static_cast<const uint8_t*>(rgb->ScanLine(0));
  EXPECT_EQ(p[0], 0x9A);
  EXPECT_EQ(p[1], 0x56);
  EXPECT_EQ(p[2], 0x12);
  auto rgba = Load(Builder().IHDR(1, 1, 16, 6)
                       .Chunk("IDAT", Deflate(Rows({{0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}})))
                       .IEND()
                       .Data());
  ASSERT_EQ(rgba->PixelFormat(), pf32bit);
  p = static_cast<const uint8_t*>(rgba->ScanLine(0));
  EXPECT_EQ(p[0], 0x9A);
  EXPECT_EQ(p[1], 0x56);
  EXPECT_EQ(p[2], 0x12);
  EXPECT_EQ(p[3], 0xDE);
}

TEST(DecodeCorners, GreyWithAlphaDropsTheAlpha) {
  auto img = Load(Builder().IHDR(2, 1, 8, 4).Chunk("IDAT", Deflate(Rows({{0, 10, 200, 20, 100}}))).IEND().Data());
  ASSERT_EQ(img->PixelFormat(), pf8bit);
  const uint8_t* p = static_cast<const uint8_t*>(img->ScanLine(0));
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], 20);
}

TEST(DecodeCorners, OnePixelAdam7ReadsOnlyTheFirstPass) {
  // Exactly one row of one filter byte and one sample: anything more would
  // be read as further rows and run the data dry.
  auto img = Load(Builder().IHDR(1, 1, 8, 2, 1).Chunk("IDAT", Deflate(Rows({{0, 1, 2, 3}}))).IEND().Data());
  const uint8_t* p = static_cast<const uint8_t*>(img->ScanLine(0));
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 1);
}

TEST(DecodeCorners, FirstRowOfEveryPassIsFilteredAgainstZeros) {
  // 8 by 8 grey, Adam7, each pass's first row written with Up, Average or
  // Paeth (which against a zero prior row equal None, Sub / 2, Sub).
  // Pixel value = x + 8 y + 1.
  TempDir dir;
  Bytes raw;
  const int passes[7][4] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4},
                            {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};
  int which = 0;
  for (auto& p : passes) {
    Bytes prev;
    for (int y = p[0]; y < 8; y += p[1]) {
      Bytes row;
      for (int x = p[2]; x < 8; x += p[3]) row.push_back(uint8_t(x + 8 * y + 1));
      Bytes out(row.size());
      const int filter = prev.empty() ? 2 + which++ % 3 : 0;
      for (size_t i = 0; i < row.size(); ++i) {
        int a = i ? row[i - 1] : 0, b = 0, c = 0;
        int pred = filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? a : 0;  // Paeth(a,0,0) = a
        (void)c;
        out[i] = uint8_t(row[i] - pred);
      }
      raw.push_back(uint8_t(filter));
      raw.insert(raw.end(), out.begin(), out.end());
      prev = row;
    }
  }
  auto img = Load(Builder().IHDR(8, 8, 8, 0, 1).Chunk("IDAT", Deflate(raw)).IEND().Data());
  for (int y = 0; y < 8; ++y) {
    const uint8_t* p = static_cast<const uint8_t*>(img->ScanLine(y));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(p[x], x + 8 * y + 1) << x << "," << y;
  }
}

TEST(DecodeCorners, SixteenBitGreyFiltersLookTwoBytesBack) {
  // Three pixels 0x1020, 0x3040, 0x5060 over two identical rows; row 0 with
  // Sub, row 1 with Average, and a third row with Paeth.
  const Bytes px = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  auto filtered = [&](int f, const Bytes& prior) {
    Bytes out = {uint8_t(f)};
    for (size_t i = 0; i < px.size(); ++i) {
      int a = i >= 2 ? px[i - 2] : 0, b = prior.empty() ? 0 : prior[i], c = i >= 2 && !prior.empty() ? prior[i - 2] : 0;
      int pred = 0;
      if (f == 1) pred = a;
      if (f == 3) pred = (a + b) / 2;
      if (f == 4) {
        int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out.push_back(uint8_t(px[i] - pred));
    }
    return out;
  };
  auto img = Load(Builder()
                      .IHDR(3, 3, 16, 0)
                      .Chunk("IDAT", Deflate(Rows({filtered(1, {}), filtered(3, px), filtered(4, px)})))
                      .IEND()
                      .Data());
  for (int y = 0; y < 3; ++y) {
    const uint8_t* p = static_cast<const uint8_t*>(img->ScanLine(y));
    EXPECT_EQ(p[0], 0x10) << y;
    EXPECT_EQ(p[1], 0x30) << y;
    EXPECT_EQ(p[2], 0x50) << y;
  }
}

TEST(DecodeCorners, FilterTypeFiveFailsWithTheFilterReason) {
  try {
    Load(Builder().IHDR(1, 1, 8, 0).Chunk("IDAT", Deflate(Rows({{5, 1}}))).IEND().Data());
    FAIL() << "loaded";
  } catch (const EPNGImageException& e) {
    EXPECT_EQ(e.Message(), std::string("Portable Graphics Network format handler error\r\n\r\n") + PNGUnknownFilterType);
  }
}

Bytes Gamma(uint32_t g) {
  Bytes d;
  PutU32(d, g);
  return d;
}

TEST(DecodeCorners, GammaOf45455LeavesSamplesAlone) {
  Bytes row = {0};
  for (int v = 0; v < 256; ++v) row.insert(row.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v ^ 0x55)});
  auto img = Load(Builder().IHDR(256, 1, 8, 2).Chunk("gAMA", Gamma(45455)).Chunk("IDAT", Deflate(row)).IEND().Data());
  const uint8_t* p = static_cast<const uint8_t*>(img->ScanLine(0));
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(p[3 * v + 2], v);
    EXPECT_EQ(p[3 * v + 1], 255 - v);
    EXPECT_EQ(p[3 * v], v ^ 0x55);
  }
}

TEST(DecodeCorners, GammaTablesFollowTheCurve) {
  StartModule();
  TChunkList list(nullptr);
  TChunkGAMA g(&list);
  g.SetGamma(100000);
  g.BuildTables();
  EXPECT_EQ(g.GammaTable[0], 0);
  EXPECT_EQ(g.GammaTable[1], 21);
  EXPECT_EQ(g.GammaTable[128], 186);
  EXPECT_EQ(g.GammaTable[255], 255);
  // The inverse keeps the largest i for each value reached.
  for (int i = 0; i < 256; ++i) EXPECT_LE(g.InverseTable[g.GammaTable[i]], 255);
  for (int i = 255; i >= 0; --i)
    if (i == 255 || g.GammaTable[i] != g.GammaTable[i + 1]) {
      EXPECT_EQ(g.InverseTable[g.GammaTable[i]], i);
    }
  g.SetGamma(45455);
  g.BuildTables();
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(g.GammaTable[i], i);
    EXPECT_EQ(g.InverseTable[i], i);
  }
}

TEST(DecodeCorners, TheFirstGammaChunkBeforeTheDataIsTheOneApplied) {
  // 100000 maps 1 to 21 and 128 to 186; the identity (45455) after it, and
  // many more of them, change nothing; a lone one after the data is none.
  Builder first;
  first.IHDR(1, 1, 8, 2).Chunk("gAMA", Gamma(100000));
  for (int i = 0; i < 50; ++i) first.Chunk("gAMA", Gamma(45455));
  auto img = Load(first.Chunk("IDAT", Deflate(Rows({{0, 1, 128, 255}}))).IEND().Data());
  const uint8_t* p = static_cast<const uint8_t*>(img->ScanLine(0));
  EXPECT_EQ(p[2], 21);
  EXPECT_EQ(p[1], 186);
  EXPECT_EQ(p[0], 255);
}

TEST(DecodeCorners, GammaMapsColoursAndGreyPalettesButNotAlpha) {
  auto rgba = Load(Builder()
                       .IHDR(1, 1, 8, 6)
                       .Chunk("gAMA", Gamma(100000))
                       .Chunk("IDAT", Deflate(Rows({{0, 1, 128, 255, 1}})))
                       .IEND()
                       .Data());
  const uint8_t* p = static_cast<const uint8_t*>(rgba->ScanLine(0));
  EXPECT_EQ(p[2], 21);
  EXPECT_EQ(p[1], 186);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[3], 1);
  auto grey = Load(Builder().IHDR(1, 1, 8, 0).Chunk("gAMA", Gamma(100000)).Chunk("IDAT", Deflate(Rows({{0, 128}}))).IEND().Data());
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(grey->Palette(), 0, 256, e), 256u);
  EXPECT_EQ(e[1].peRed, 21);
  EXPECT_EQ(e[128].peGreen, 186);
  EXPECT_EQ(e[128].peFlags, PC_NOCOLLAPSE);
}

TEST(DecodeCorners, PaletteImagesTakeThePLTEColours) {
  const Bytes plte = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  auto img = Load(Builder().IHDR(3, 1, 2, 3).Chunk("PLTE", plte).Chunk("IDAT", Deflate(Rows({{0, 0x18}}))).IEND().Data());
  ASSERT_EQ(img->PixelFormat(), pf4bit);
  const RgbaImage px = BitmapToRgba(*img);
  EXPECT_EQ(px.At(0, 0)[0], 255);
  EXPECT_EQ(px.At(1, 0)[1], 255);
  EXPECT_EQ(px.At(2, 0)[2], 255);
  EXPECT_EQ(px.At(2, 0)[0], 0);
}

TEST(DecodeCorners, TransparentColourOfAnRGBImage) {
  auto img = Load(Builder()
                      .IHDR(1, 1, 8, 2)
                      .Chunk("tRNS", {0, 10, 0, 20, 0, 30})
                      .Chunk("IDAT", Deflate(Rows({{0, 1, 2, 3}})))
                      .IEND()
                      .Data());
  EXPECT_TRUE(img->Transparent());
  EXPECT_EQ(img->TransparentColor(), TColor(10 | 20 << 8 | 30 << 16));
  auto wide = Load(Builder()
                       .IHDR(1, 1, 16, 2)
                       .Chunk("tRNS", {0xAA, 10, 0xBB, 20, 0xCC, 30})
                       .Chunk("IDAT", Deflate(Rows({{0, 1, 2, 3, 4, 5, 6}})))
                       .IEND()
                       .Data());
  EXPECT_EQ(wide->TransparentColor(), TColor(0xAA | 0xBB << 8 | 0xCC << 16));
  // A palette image's tRNS stays in the list but sets nothing.
  auto pal = Load(Builder()
                      .IHDR(1, 1, 8, 3)
                      .Chunk("PLTE", {1, 2, 3})
                      .Chunk("tRNS", {0})
                      .Chunk("IDAT", Deflate(Rows({{0, 0}})))
                      .IEND()
                      .Data());
  EXPECT_FALSE(pal->Transparent());
  EXPECT_GE(pal->Chunks().IndexOfClass(TChunkTRNS::StaticClass()), 0);
}

}  // namespace
