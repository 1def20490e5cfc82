// Writing PNG files: what other tools read of them (pngcheck, Pillow,
// ImageMagick, pngtopam), the chunks written for each kind of bitmap, and the
// filter chosen for each row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/codecs/PngTestKit.h"

using namespace pngtest;
using orvix::test::BitmapToRgba;
using orvix::test::RgbaImage;
using orvix::test::RunCommand;
using orvix::test::ShellQuote;
using orvix::test::TempDir;

namespace {

HPALETTE MakePalette(int n, std::function<PALETTEENTRY(int)> entry) {
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + size_t(n) * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(n);
  for (int k = 0; k < n; ++k) lp->palPalEntry[k] = entry(k);
  return CreatePalette(lp);
}

// Fills the bitmap with a pattern that varies in both directions; paletted
// formats get a palette of distinct colours.
void Fill(TBitmap& bmp, TPixelFormat pf, int w, int h) {
  bmp.SetPixelFormat(pf);
  bmp.SetSize(w, h);
  const int bits = PixelFormatBits(pf);
  if (bits <= 8) {
    const int n = 1 << bits;
    bmp.SetPalette(MakePalette(n, [n](int k) {
      return PALETTEENTRY{uint8_t(k * 255 / (n - 1)), uint8_t((k * 77) % 256), uint8_t(255 - (k * 31) % 256), 0};
    }));
  }
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int v = (x * 5 + y * 3) + int((seed >> 16) & 3);
      switch (pf) {
        case pf1bit:
          if (v & 1) row[x / 8] |= uint8_t(0x80 >> (x % 8));
          else row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
          break;
        case pf4bit: {
          const int shift = x % 2 ? 0 : 4;
          row[x / 2] = uint8_t((row[x / 2] & ~(0xF << shift)) | ((v & 15) << shift));
          break;
        }
        case pf8bit: row[x] = uint8_t(v * 7); break;
        case pf24bit:
          row[3 * x] = uint8_t(v * 3);
          row[3 * x + 1] = uint8_t(x * 9);
          row[3 * x + 2] = uint8_t(y * 11 + x);
          break;
        case pf32bit:
          row[4 * x] = uint8_t(v * 3);
          row[4 * x + 1] = uint8_t(x * 9);
          row[4 * x + 2] = uint8_t(y * 11 + x);
          row[4 * x + 3] = uint8_t((x * 13 + y * 29) % 256);
          break;
        default: break;
      }
    }
  }
}

struct WriteCase {
  TPixelFormat Format;
  int ColorType, Depth;
};

class WriteOracle : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteOracle, OtherToolsReadTheSourcePixels) {
  const WriteCase& c = GetParam();
  StartModule();
  TempDir dir;
  const std::string file = dir.File("ours.png");
  // As the format dispatch does: a plain bitmap assigned to a new PNG image.
  TBitmap source;
  Fill(source, c.Format, 45, 19);
  const RgbaImage expect = BitmapToRgba(source);
  TPNGImage png;
  png.SetInterlaced(true);
  png.Assign(&source);
  const Bytes data = Save(png);
  orvix::test::WriteFileBytes(file, data);

  ASSERT_EQ(data[24], c.Depth);
  ASSERT_EQ(data[25], c.ColorType);
  EXPECT_EQ(data[28], 0);  // sequential whatever the flag said
  EXPECT_FALSE(png.Interlaced());
  const Bytes plte = ChunkData(data, "PLTE");
  if (c.ColorType == 3) {
    EXPECT_FALSE(plte.empty());
    EXPECT_LE(plte.size(), size_t(3) << c.Depth);
  }

  const auto check = RunCommand("pngcheck -v " + ShellQuote(file));
  EXPECT_EQ(check.ExitCode, 0) << check.Output;

  const bool alpha = c.Format == pf32bit;
  const RgbaImage pillow = orvix::test::ReadImageWithPillow(file);
  EXPECT_EQ(orvix::test::MaxDifference(pillow, expect, alpha), 0);
  const RgbaImage magick = orvix::test::ReadImageWithMagick(file);
  EXPECT_EQ(orvix::test::MaxDifference(magick, expect, alpha), 0);
  // And our own reader gives the same picture back.
  auto again = Load(data);
  EXPECT_EQ(orvix::test::MaxDifference(BitmapToRgba(*again), expect, alpha), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, WriteOracle,
                         testing::Values(WriteCase{pf1bit, 3, 1}, WriteCase{pf4bit, 3, 4}, WriteCase{pf8bit, 3, 8},
                                         WriteCase{pf24bit, 2, 8}, WriteCase{pf32bit, 6, 8}),
                         [](const testing::TestParamInfo<WriteCase>& i) {
                           return "bpp" + std::to_string(PixelFormatBits(i.param.Format));
                         });

// The filter type bytes of the rows of a sequential image we wrote.
std::vector<int> RowFilters(const Bytes& png) {
  const Bytes z = ChunkData(png, "IDAT");
  const uint32_t w = GetU32(png, 16), h = GetU32(png, 20);
  const int depth = png[24], ct = png[25];
  const int channels = ct == 2 ? 3 : ct == 6 ? 4 : 1;
  const size_t rowBytes = (size_t(w) * size_t(channels) * size_t(depth) + 7) / 8;
  Bytes raw((rowBytes + 1) * h);
  uLongf n = uLongf(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &n, z.data(), uLong(z.size())), Z_OK);
  std::vector<int> out;
  for (uint32_t y = 0; y < h; ++y) out.push_back(raw[y * (rowBytes + 1)]);
  return out;
}

TEST(WriteFilters, IdenticalRowsUsePaethUnlessUpIsAllowed) {
  StartModule();
  TPNGImage png;
  png.SetPixelFormat(pf24bit);
  png.SetSize(64, 6);
  uint32_t seed = 99;
  std::vector<uint8_t> row(64 * 3);
  for (auto& b : row) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  for (int y = 0; y < 6; ++y) std::memcpy(png.ScanLine(y), row.data(), row.size());
  // Row 0 has no runs in any filter's output: None. The others are zero
  // after Up and after Paeth; the tie goes to the lower type.
  EXPECT_EQ(RowFilters(Save(png)), (std::vector<int>{0, 4, 4, 4, 4, 4}));
  png.SetFilterSet(png.FilterSet() | 4);
  EXPECT_EQ(RowFilters(Save(png)), (std::vector<int>{0, 2, 2, 2, 2, 2}));
  png.SetFilterSet(0);
  EXPECT_EQ(png.FilterSet(), 1);
  EXPECT_EQ(RowFilters(Save(png)), (std::vector<int>(6, 0)));
}

TEST(WriteFilters, EvenRowsAndShortRowsUseNone) {
  StartModule();
  TPNGImage flat;
  flat.SetPixelFormat(pf24bit);
  flat.SetSize(20, 3);
  for (int y = 0; y < 3; ++y) std::memset(flat.ScanLine(y), 0x42, 60);
  EXPECT_EQ(RowFilters(Save(flat)), (std::vector<int>{0, 0, 0}));
  TPNGImage narrow;
  Fill(narrow, pf8bit, 4, 3);
  EXPECT_EQ(RowFilters(Save(narrow)), (std::vector<int>{0, 0, 0}));
}

TEST(WriteFilters, ARampPicksSub) {
  StartModule();
  TPNGImage png;
  png.SetPixelFormat(pf8bit);
  png.SetPalette(MakePalette(256, [](int k) { return PALETTEENTRY{uint8_t(k), uint8_t(k), uint8_t(k), 0}; }));
  png.SetSize(40, 1);
  uint8_t* p = static_cast<uint8_t*>(png.ScanLine(0));
  for (int x = 0; x < 40; ++x) p[x] = uint8_t(x * 3);
  EXPECT_EQ(RowFilters(Save(png)), (std::vector<int>{1}));
}

TEST(WriteChunks, DeflateStreamAtDefaultLevelAndFullWindow) {
  StartModule();
  TPNGImage png;
  Fill(png, pf24bit, 16, 16);
  const Bytes z = ChunkData(Save(png), "IDAT");
  ASSERT_GE(z.size(), 2u);
  EXPECT_EQ(z[0], 0x78);
  EXPECT_EQ(z[1], 0x9C);
}

TEST(WriteChunks, OtherFormatsAreWrittenAsEightBitRGB) {
  StartModule();
  for (TPixelFormat pf : {pf15bit, pf16bit}) {
    TBitmap src;
    src.SetPixelFormat(pf);
    src.SetSize(5, 3);
    TPNGImage png;
    png.Assign(&src);
    const Bytes out = Save(png);
    EXPECT_EQ(out[24], 8);
    EXPECT_EQ(out[25], 2);
    EXPECT_EQ(png.PixelFormat(), pf24bit);
    EXPECT_EQ(ChunkTypes(out), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  }
}

TEST(WriteChunks, GreyEightBitIsAPaletteImage) {
  StartModule();
  TPNGImage png;
  png.SetPixelFormat(pf8bit);
  png.SetPalette(MakePalette(256, [](int k) { return PALETTEENTRY{uint8_t(k), uint8_t(k), uint8_t(k), 0}; }));
  png.SetSize(3, 3);
  const Bytes out = Save(png);
  EXPECT_EQ(out[25], 3);
  EXPECT_EQ(ChunkTypes(out), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  const Bytes plte = ChunkData(out, "PLTE");
  ASSERT_EQ(plte.size(), 768u);
  EXPECT_EQ(plte[3 * 200], 200);
}

TEST(WriteChunks, IndexedImagesAlwaysCarryAPalette) {
  StartModule();
  for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit}) {
    TPNGImage png;
    png.SetPixelFormat(pf);
    png.SetSize(9, 2);
    png.SetPalette(nullptr);
    const Bytes out = Save(png);
    const Bytes plte = ChunkData(out, "PLTE");
    const size_t most = size_t(3) << PixelFormatBits(pf);
    EXPECT_FALSE(plte.empty()) << PixelFormatBits(pf);
    EXPECT_LE(plte.size(), most);
    TempDir dir;
    orvix::test::WriteFileBytes(dir.File("p.png"), out);
    EXPECT_EQ(RunCommand("pngcheck -q " + ShellQuote(dir.File("p.png"))).ExitCode, 0);
  }
}

TEST(WriteChunks, TransparentImages) {
  StartModule();
  TPNGImage rgb;
  Fill(rgb, pf24bit, 4, 4);
  rgb.SetTransparentColor(TColor(0x112233));
  rgb.SetTransparent(true);
  for (int i = 0; i < 2; ++i) {
    const Bytes out = Save(rgb);
    EXPECT_EQ(ChunkTypes(out), (std::vector<std::string>{"IHDR", "tRNS", "IDAT", "IEND"}));
    EXPECT_EQ(ChunkData(out, "tRNS"), (Bytes{0, 0x33, 0, 0x22, 0, 0x11}));
  }
  auto back = Load(Save(rgb));
  EXPECT_TRUE(back->Transparent());
  EXPECT_EQ(back->TransparentColor(), TColor(0x112233));
  TPNGImage pal;
  Fill(pal, pf8bit, 4, 4);
  pal.SetTransparent(true);
  EXPECT_EQ(ChunkTypes(Save(pal)), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  rgb.SetTransparent(false);
  EXPECT_EQ(ChunkTypes(Save(rgb)), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
}

TEST(WriteChunks, AlphaIsNeverGammaMapped) {
  // A loaded RGBA file with gAMA 100000: colours go back through the inverse
  // table, alpha as it is.
  Bytes g;
  PutU32(g, 100000);
  Bytes raw = {0};
  for (int x = 0; x < 8; ++x) raw.insert(raw.end(), {uint8_t(x * 30), uint8_t(255 - x * 30), 128, uint8_t(x * 31 + 1)});
  auto img = Load(Builder().IHDR(8, 1, 8, 6).Chunk("gAMA", g).Chunk("IDAT", Deflate(raw)).IEND().Data());
  const Bytes out = Save(*img);
  EXPECT_EQ(out[25], 6);
  EXPECT_EQ(ChunkTypes(out), (std::vector<std::string>{"IHDR", "gAMA", "IDAT", "IEND"}));
  const Bytes z = ChunkData(out, "IDAT");
  Bytes back(1 + 8 * 4);
  uLongf n = uLongf(back.size());
  ASSERT_EQ(uncompress(back.data(), &n, z.data(), uLong(z.size())), Z_OK);
  ASSERT_EQ(back[0], 0) << "expected no filter on a one-row image without runs";
  for (int x = 0; x < 8; ++x) EXPECT_EQ(back[1 + 4 * x + 3], x * 31 + 1) << x;
  // The colours come back close to the file's (the curve loses some levels).
  for (int x = 0; x < 8; ++x) EXPECT_NEAR(back[1 + 4 * x], x * 30, 12) << x;
}

TEST(WriteChunks, GammaOf45455WritesSamplesUnchanged) {
  Bytes g;
  PutU32(g, 45455);
  Bytes raw = {0};
  for (int x = 0; x < 16; ++x) raw.insert(raw.end(), {uint8_t(x * 16), uint8_t(x * 3), uint8_t(200 - x)});
  auto img = Load(Builder().IHDR(16, 1, 8, 2).Chunk("gAMA", g).Chunk("IDAT", Deflate(raw)).IEND().Data());
  img->SetFilterSet(0);
  const Bytes z = ChunkData(Save(*img), "IDAT");
  Bytes back(raw.size());
  uLongf n = uLongf(back.size());
  ASSERT_EQ(uncompress(back.data(), &n, z.data(), uLong(z.size())), Z_OK);
  EXPECT_EQ(back, raw);
}

TEST(WriteChunks, RoundTripOfLoadedFilesKeepsPixels) {
  // A file of each colour type and depth that the reader maps to a bitmap,
  // read, written and read again.
  for (auto [ct, depth] : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16},
                                                           {3, 8}, {4, 8}, {6, 8}, {6, 16}}) {
    const int w = 13, h = 5;
    const int channels = ct == 2 ? 3 : ct == 6 ? 4 : ct == 4 ? 2 : 1;
    const size_t rowBytes = (size_t(w) * size_t(channels) * size_t(depth) + 7) / 8;
    Bytes raw;
    for (int y = 0; y < h; ++y) {
      raw.push_back(0);
      for (size_t i = 0; i < rowBytes; ++i) raw.push_back(uint8_t(i * 37 + size_t(y) * 11));
    }
    Builder b;
    b.IHDR(w, h, uint8_t(depth), uint8_t(ct));
    if (ct == 3) {
      Bytes plte;
      for (int k = 0; k < 256; ++k) plte.insert(plte.end(), {uint8_t(k), uint8_t(k * 3), uint8_t(255 - k)});
      b.Chunk("PLTE", plte);
    }
    b.Chunk("IDAT", Deflate(raw)).IEND();
    auto first = Load(b.Data());
    auto second = Load(Save(*first));
    EXPECT_EQ(BitmapToRgba(*second).Pixels, BitmapToRgba(*first).Pixels) << "ct " << ct << " depth " << depth;
  }
}

}  // namespace
