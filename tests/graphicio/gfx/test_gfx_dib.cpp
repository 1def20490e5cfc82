// The DIB reader and writer, the pixel-format check and the global memory
// blocks under them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "gfx_test_util.h"
#include "graphicio/gfx/gfx_basedef.h"
#include "graphicio/gfx/gfx_dib.h"
#include "graphicio/gfx/gfx_errors.h"

using namespace gfxtest;

namespace {

// Lets the tests look at the header the writer builds.
struct WriterProbe : TDIBWriter {
  using TDIBWriter::TDIBWriter;
  const BITMAPINFOHEADER& Info() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(FHeader); }
  const RGBQUAD* Table() const { return reinterpret_cast<const RGBQUAD*>(FHeader + 40); }
  int64_t HeaderBytes() const { return FHeaderSize; }
  int64_t PixelBytes() const { return FBitsSize; }
};

}  // namespace

TEST(GlobalMemory, MoveableBlocksLockToTheirDataAndFreeOnce) {
  HGLOBAL h = GlobalAlloc(GHND, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0) << i;
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalUnlock(h), FALSE);
  EXPECT_EQ(GlobalFree(h), nullptr);
  // A freed handle is unknown: no lock, no size, and a second free fails.
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);
}

TEST(GlobalMemory, FixedBlocksAreTheirOwnAddress) {
  HGLOBAL h = GlobalAlloc(GPTR, 8);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalHandle(h), h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, ImpossibleSizesAnswerNoBlock) {
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_T(-1) / 2), nullptr);
}

TEST(ScanlineSize, RowsArePaddedTo32Bits) {
  struct Case { int64_t width, bits, bytes; };
  for (const Case& c : {Case{3, 8, 4}, Case{5, 8, 8}, Case{5, 24, 16}, Case{1, 24, 4},
                        Case{4, 24, 12}, Case{1, 1, 4}, Case{33, 1, 8}, Case{0, 8, 0}})
    EXPECT_EQ(ScanlineSize(c.width, c.bits, 32), c.bytes) << c.width << "x" << c.bits;
  // Sizes of big images do not wrap.
  EXPECT_EQ(ScanlineSize(int64_t(1) << 31, 24, 32), (int64_t(1) << 31) * 3);
}

TEST(CheckPixelFormat, OnlyTheAskedFormatPasses) {
  auto bmp24 = MakeBitmap(Uniform(2, 2, {1, 2, 3}));
  EXPECT_TRUE(CheckPixelFormat(bmp24.get(), pf24bit));
  auto bmp32 = MakeBitmap(Uniform(2, 2, {1, 2, 3}), pf32bit);
  EXPECT_EQ(MessageOf<GFXException>([&] { CheckPixelFormat(bmp32.get(), pf24bit); }),
            "Invalid Pixelformat");
  // The error class descends from the platform's invalid-graphic error.
  EXPECT_THROW(CheckPixelFormat(bmp32.get(), pf24bit), EInvalidGraphic);
}

TEST(DIBReader, RowsComeTopFirstFromABottomUpCopy) {
  Image img = PhotoLike(100, 50);
  auto bmp = MakeBitmap(img);
  TDIBReader reader(bmp.get(), pf24bit);
  EXPECT_EQ(reader.Width(), 100);
  EXPECT_EQ(reader.Height(), 50);
  for (int row : {0, 1, 25, 49}) {
    const uint8_t* p = reader.GetScanline(row);
    for (int x = 0; x < 100; ++x) {
      ASSERT_EQ(p[3 * x + 2], img.At(x, row).R) << row << "," << x;
      ASSERT_EQ(p[3 * x + 1], img.At(x, row).G);
      ASSERT_EQ(p[3 * x], img.At(x, row).B);
    }
  }
  // Row 0 lies at the last row position of the block.
  EXPECT_EQ(reader.GetScanline(0) - reader.GetScanline(49), 49 * 300);
  // The copy is the reader's own: drawing into the bitmap later changes nothing.
  static_cast<uint8_t*>(bmp->ScanLine(0))[0] ^= 0xFF;
  EXPECT_EQ(reader.GetScanline(0)[0], img.At(0, 0).B);
}

TEST(DIBReader, RowsOutsideTheImageRaise) {
  auto bmp = MakeBitmap(PhotoLike(100, 50));
  TDIBReader reader(bmp.get(), pf24bit);
  for (int row : {50, -1, 1 << 30})
    EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { reader.GetScanline(row); }),
              "Scan line index out of range")
        << row;
}

TEST(DIBReader, ConvertsItsBitmapAtConstruction) {
  auto bmp = MakeBitmap(FlatGraphic(9, 7), pf8bit);
  ASSERT_EQ(bmp->PixelFormat(), pf8bit);
  TDIBReader reader(bmp.get(), pf24bit);
  EXPECT_EQ(bmp->PixelFormat(), pf24bit);
  // The rows hold what the converted bitmap holds.
  Image converted = ReadBitmap(*bmp);
  const uint8_t* p = reader.GetScanline(6);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(p[3 * x + 2], converted.At(x, 6).R);
}

TEST(DIBReader, ALentBitmapIsReadWhereItsRowsLieUntilGivenBack) {
  Image img = PhotoLike(101, 7);  // rows with padding
  auto bmp = MakeBitmap(img, pf8bit);
  TDIBReader copying(bmp.get(), pf24bit);
  TDIBReader lent(bmp.get(), pf24bit, TDIBReader::TLent{});
  EXPECT_EQ(bmp->PixelFormat(), pf24bit);
  EXPECT_EQ(lent.Width(), 101);
  EXPECT_EQ(lent.Height(), 7);
  for (int row = 0; row < 7; ++row) {
    EXPECT_EQ(lent.GetScanline(row), bmp->ScanLine(row)) << row;
    EXPECT_EQ(std::memcmp(lent.GetScanline(row), copying.GetScanline(row), 3 * 101), 0) << row;
  }
  for (int row : {7, -1})
    EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { lent.GetScanline(row); }),
              "Scan line index out of range");
  lent.FreeCopy();
  EXPECT_EQ(lent.Bitmap(), nullptr);
  EXPECT_EQ(MessageOf<GFXException>([&] { lent.GetScanline(0); }), "No DIB");
  TBitmap empty;
  empty.SetPixelFormat(pf24bit);
  TDIBReader none(&empty, pf24bit, TDIBReader::TLent{});
  EXPECT_EQ(MessageOf<GFXException>([&] { none.GetScanline(0); }), "No DIB");
}

TEST(DIBReader, AnEmptyBitmapHasNoDIB) {
  TBitmap empty;
  empty.SetPixelFormat(pf24bit);
  TDIBReader reader(&empty, pf24bit);
  EXPECT_EQ(reader.Height(), 0);
  EXPECT_EQ(MessageOf<GFXException>([&] { reader.GetScanline(0); }), "No DIB");
}

TEST(DIBWriter, RowStridesFollowWidthAndDepth) {
  struct Case { TPixelFormat pf; int width; int stride; };
  for (const Case& c : {Case{pf8bit, 3, 4}, Case{pf8bit, 5, 8}, Case{pf24bit, 5, 16},
                        Case{pf8bit, 1, 4}, Case{pf24bit, 3, 12}}) {
    TBitmap dest;
    WriterProbe w(&dest, c.pf, c.width, 4, nullptr);
    // Bottom-up: each lower row lies one stride before the one above it.
    EXPECT_EQ(w.GetScanline(0) - w.GetScanline(1), c.stride) << c.width;
    EXPECT_EQ(w.PixelBytes(), int64_t(c.stride) * 4);
    EXPECT_EQ(w.Info().biHeight, 4);
    EXPECT_EQ(w.Info().biBitCount, c.pf == pf8bit ? 8 : 24);
  }
}

TEST(DIBWriter, ColourTableTakesThePaletteThenZeros) {
  std::vector<Rgb> colours;
  for (int i = 0; i < 16; ++i) colours.push_back({uint8_t(i * 16), uint8_t(255 - i), uint8_t(i * 3)});
  HPALETTE pal = MakePalette(colours, PC_NOCOLLAPSE);
  TBitmap dest;
  WriterProbe w(&dest, pf8bit, 3, 2, pal);
  w.GetScanline(0);
  ASSERT_EQ(w.HeaderBytes(), 1064);
  EXPECT_EQ(w.Info().biSize, 40u);
  EXPECT_EQ(w.Info().biPlanes, 1);
  EXPECT_EQ(w.Info().biCompression, BI_RGB);
  EXPECT_EQ(w.Info().biClrUsed, 256u);
  EXPECT_EQ(w.Info().biClrImportant, 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(w.Table()[i].rgbRed, colours[i].R) << i;
    EXPECT_EQ(w.Table()[i].rgbGreen, colours[i].G) << i;
    EXPECT_EQ(w.Table()[i].rgbBlue, colours[i].B) << i;
    EXPECT_EQ(w.Table()[i].rgbReserved, 0) << i;  // the flags are not carried over
  }
  for (int i = 16; i < 256; ++i) {
    uint32_t v;
    std::memcpy(&v, &w.Table()[i], 4);
    EXPECT_EQ(v, 0u) << i;
  }
  DeleteObject(pal);
}

TEST(DIBWriter, WithoutPaletteTheTableIsZero) {
  TBitmap dest;
  WriterProbe w(&dest, pf8bit, 3, 2, nullptr);
  w.GetScanline(1);
  EXPECT_EQ(w.Info().biClrImportant, 0u);
  for (int i = 0; i < 256; ++i) {
    uint32_t v;
    std::memcpy(&v, &w.Table()[i], 4);
    ASSERT_EQ(v, 0u) << i;
  }
  WriterProbe w24(&dest, pf24bit, 3, 2, nullptr);
  w24.GetScanline(0);
  EXPECT_EQ(w24.HeaderBytes(), 40);
  EXPECT_EQ(w24.Info().biClrUsed, 0u);
}

TEST(DIBWriter, BadArgumentsFailAtConstructionAndLeaveTheBitmap) {
  auto dest = MakeBitmap(Uniform(2, 3, {9, 8, 7}));
  struct Case { TPixelFormat pf; int w, h; const char* text; };
  for (const Case& c : {Case{pf15bit, 4, 4, "Invalid Pixelformat"}, Case{pf32bit, 4, 4, "Invalid Pixelformat"},
                        Case{pf1bit, 4, 4, "Invalid Pixelformat"}, Case{pf8bit, 0, 4, "Bad dimension"},
                        Case{pf8bit, 4, 0, "Bad dimension"}, Case{pf8bit, -3, 4, "Bad dimension"},
                        Case{pf24bit, 4, -1, "Bad dimension"}, Case{pf15bit, 0, 0, "Invalid Pixelformat"}})
    EXPECT_EQ(MessageOf<GFXException>([&] { TDIBWriter w(dest.get(), c.pf, c.w, c.h, nullptr); }), c.text)
        << c.w << "x" << c.h;
  EXPECT_EQ(dest->Width(), 2);
  EXPECT_EQ(ReadBitmap(*dest).At(1, 2), (Rgb{9, 8, 7}));
}

TEST(DIBWriter, SizesBeyondTheBitmapLimitsAreRefusedBeforeAllocating) {
  TBitmap dest;
  EXPECT_THROW(TDIBWriter(&dest, pf8bit, 1 << 21, 1, nullptr), EOutOfResources);
  EXPECT_THROW(TDIBWriter(&dest, pf24bit, 1 << 20, 1 << 20, nullptr), EOutOfResources);
}

TEST(DIBWriter, RowsOutsideTheImageRaise) {
  TBitmap dest;
  TDIBWriter w(&dest, pf8bit, 4, 3, nullptr);
  for (int row : {3, -1})
    EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { w.GetScanline(row); }),
              "Scan line index out of range");
}

TEST(DIBWriter, StoredImageHasTheRowsAndPalette) {
  HPALETTE pal = MakePalette({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}});
  TBitmap dest;
  {
    TDIBWriter w(&dest, pf8bit, 5, 3, pal);
    for (int y = 0; y < 3; ++y) {
      uint8_t* row = w.GetScanline(y);
      for (int x = 0; x < 5; ++x) row[x] = uint8_t((x + y) % 3);
    }
    w.StoreToBitmap();
  }
  ASSERT_EQ(dest.PixelFormat(), pf8bit);
  ASSERT_EQ(dest.Width(), 5);
  ASSERT_EQ(dest.Height(), 3);
  auto idx = ReadIndexes(dest);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(idx[size_t(y * 5 + x)], (x + y) % 3);
  auto ents = PaletteOf(dest.Palette());
  ASSERT_GE(ents.size(), 3u);
  EXPECT_EQ(ents[1].peRed, 40);
  EXPECT_EQ(ents[2].peBlue, 90);
  DeleteObject(pal);
}

TEST(DIBWriter, RowsNeverWrittenAreZero) {
  TBitmap dest;
  {
    TDIBWriter w(&dest, pf24bit, 3, 4, nullptr);
    std::memset(w.GetScanline(1), 0xEE, 9);
    w.StoreToBitmap();
  }
  Image out = ReadBitmap(dest);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(out.At(x, y), (y == 1 ? Rgb{0xEE, 0xEE, 0xEE} : Rgb{0, 0, 0})) << x << "," << y;
}

TEST(DIBWriter, NothingReachesTheBitmapUnlessStored) {
  auto dest = MakeBitmap(Uniform(2, 2, {1, 2, 3}));
  {
    TDIBWriter w(dest.get(), pf8bit, 6, 6, nullptr);  // never asked for a row
  }
  {
    TDIBWriter w(dest.get(), pf8bit, 6, 6, nullptr);
    std::memset(w.GetScanline(0), 1, 6);
  }  // destroyed without StoreToBitmap, as when an exception passes
  try {
    TDIBWriter w(dest.get(), pf8bit, 6, 6, nullptr);
    w.GetScanline(2);
    throw std::runtime_error("cut short");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(dest->PixelFormat(), pf24bit);
  EXPECT_EQ(dest->Width(), 2);
  EXPECT_EQ(ReadBitmap(*dest).At(0, 0), (Rgb{1, 2, 3}));
}
