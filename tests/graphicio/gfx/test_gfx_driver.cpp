// QuantizeBitmap over every palette mode and dither mode, against the
// reference model, and its files as Pillow and ImageMagick read them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "gfx_test_util.h"
#include "graphicio/gfx/gfx_DIBProcessing.h"
#include "graphicio/gfx/gfx_errors.h"

using namespace gfxtest;
namespace fs = std::filesystem;

namespace {

struct Expected {
  std::string What;  // "done", "copy" or "unchanged"
  std::vector<PALETTEENTRY> Entries;
  std::vector<uint8_t> Indexes;
};

Expected ParseModel(const std::vector<std::string>& lines) {
  Expected e;
  size_t i = 0;
  if (lines.empty()) return {"model gave nothing", {}, {}};
  if (lines[0] == "copy" || lines[0] == "unchanged" || lines[0] == "model failed") return {lines[0], {}, {}};
  e.What = "done";
  std::istringstream head(lines[i++]);
  std::string word;
  int n = 0;
  head >> word >> n;
  for (int k = 0; k < n; ++k) {
    std::istringstream f(lines[i++]);
    int r, g, b, fl;
    f >> r >> g >> b >> fl;
    e.Entries.push_back({BYTE(r), BYTE(g), BYTE(b), BYTE(fl)});
  }
  ++i;  // "indexes W H"
  for (; i < lines.size(); ++i) {
    std::istringstream f(lines[i]);
    for (int v; f >> v;) e.Indexes.push_back(uint8_t(v));
  }
  return e;
}

Expected Model(const Image& img, int pm, int dm, int bits, const std::vector<PALETTEENTRY>& custom,
               const std::string& name) {
  auto dir = TempDir("driver-" + name);
  WritePPM(dir / "in.ppm", img);
  WriteModelPalettes(dir / "pal.txt", custom);
  return ParseModel(RunModel("reduce " + Quote(dir / "in.ppm") + " " + std::to_string(pm) + " " +
                             std::to_string(dm) + " " + std::to_string(bits) + " " + Quote(dir / "pal.txt")));
}

// A destination that holds something else before the call.
std::unique_ptr<TBitmap> Sentinel() { return MakeBitmap(Uniform(5, 4, {1, 2, 3}), pf32bit); }

bool IsSentinel(TBitmap& b) {
  if (b.PixelFormat() != pf32bit || b.Width() != 5 || b.Height() != 4) return false;
  for (const Rgb& c : ReadBitmap(b).Pixels)
    if (!(c == Rgb{1, 2, 3})) return false;
  return true;
}

const std::vector<Rgb> kCustom = {{0, 0, 0}, {255, 255, 255}, {200, 40, 40}, {40, 160, 60},
                                  {30, 60, 200}, {240, 220, 90}, {128, 128, 128}, {90, 60, 40}};

struct Pair {
  int Palette;
  int Dither;
};

std::string PairName(const testing::TestParamInfo<Pair>& p) {
  return "palette" + std::to_string(p.param.Palette) + "_dither" + std::to_string(p.param.Dither);
}

std::vector<Pair> AllPairs() {
  std::vector<Pair> out;
  for (int pm : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 128, 255})
    for (int dm : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255}) out.push_back({pm, dm});
  return out;
}

void CheckAgainstModel(const Image& img, int pm, int dm, int bits, const std::string& name) {
  auto src = MakeBitmap(img);
  auto dest = Sentinel();
  HPALETTE custom = MakePalette(kCustom, 0);
  const auto customEntries = PaletteOf(custom);
  QuantizeBitmap(src.get(), dest.get(), TPaletteKind(pm), TDitherKind(dm), bits, custom);
  // The caller's palette stays the caller's, unchanged.
  EXPECT_EQ(PaletteOf(custom).size(), kCustom.size());
  DeleteObject(custom);
  // The source is left as it was.
  EXPECT_EQ(src->PixelFormat(), pf24bit);
  EXPECT_EQ(ReadBitmap(*src).Pixels, img.Pixels);

  const Expected want = Model(img, pm, dm, bits, customEntries, name);
  if (want.What == "copy") {
    EXPECT_EQ(dest->PixelFormat(), pf24bit);
    EXPECT_EQ(ReadBitmap(*dest).Pixels, img.Pixels);
    return;
  }
  if (want.What == "unchanged") {
    EXPECT_TRUE(IsSentinel(*dest));
    return;
  }
  ASSERT_EQ(want.What, "done");
  ASSERT_EQ(dest->PixelFormat(), pf8bit);
  ASSERT_EQ(dest->Width(), img.Width);
  ASSERT_EQ(dest->Height(), img.Height);
  EXPECT_EQ(ReadIndexes(*dest), want.Indexes);
  // The colour table: the palette's entries, then zeros up to 256.
  auto table = PaletteOf(dest->Palette());
  ASSERT_GE(table.size(), want.Entries.size());
  for (size_t i = 0; i < want.Entries.size(); ++i) {
    EXPECT_EQ(table[i].peRed, want.Entries[i].peRed) << i;
    EXPECT_EQ(table[i].peGreen, want.Entries[i].peGreen) << i;
    EXPECT_EQ(table[i].peBlue, want.Entries[i].peBlue) << i;
  }
  for (size_t i = want.Entries.size(); i < table.size(); ++i)
    EXPECT_EQ(table[i].peRed | table[i].peGreen | table[i].peBlue, 0) << i;
  // Every index names an entry of the palette.
  std::set<uint8_t> used(want.Indexes.begin(), want.Indexes.end());
  if (!used.empty() && pm != 5) {
    EXPECT_LT(size_t(*used.rbegin()), want.Entries.size());
  }
}

}  // namespace

class EveryModePair : public testing::TestWithParam<Pair> {};

TEST_P(EveryModePair, MatchesTheModelOnAPhotoLikeImage) {
  const Pair p = GetParam();
  CheckAgainstModel(PhotoLike(23, 17), p.Palette, p.Dither, 8,
                    std::to_string(p.Palette) + "-" + std::to_string(p.Dither));
}

INSTANTIATE_TEST_SUITE_P(QuantizeBitmap, EveryModePair, testing::ValuesIn(AllPairs()), PairName);

TEST(QuantizeBitmap, OptimisedPaletteOfEachBitCount) {
  for (int bits = 1; bits <= 8; ++bits)
    for (int dm : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "bits " << bits << " dither " << dm);
      CheckAgainstModel(PhotoLike(19, 13), 7, dm, bits, "bits" + std::to_string(bits) + "-" + std::to_string(dm));
      auto src = MakeBitmap(PhotoLike(19, 13));
      TBitmap dest;
      QuantizeBitmap(src.get(), &dest, 7, TDitherKind(dm), bits, nullptr);
      const auto idx = ReadIndexes(dest);
      for (uint8_t i : idx) ASSERT_LT(int(i), 1 << bits);
    }
}

TEST(QuantizeBitmap, OtherImagesMatchTheModel) {
  struct Case { const char* name; Image img; };
  const Case cases[] = {{"flat", FlatGraphic(26, 14)}, {"gradient", Gradient(31, 9)},
                        {"tall", PhotoLike(3, 21)},    {"one", Uniform(1, 1, {77, 140, 201})},
                        {"row", PhotoLike(40, 1)}};
  for (const Case& c : cases)
    for (int pm : {6, 7, 8, 10})
      for (int dm : {1, 2, 3, 6, 7}) {
        SCOPED_TRACE(testing::Message() << c.name << " palette " << pm << " dither " << dm);
        CheckAgainstModel(c.img, pm, dm, 4, std::string(c.name) + std::to_string(pm) + "-" + std::to_string(dm));
      }
}

TEST(QuantizeBitmap, StaticColoursSitAtBothEnds) {
  auto statics = PaletteOf(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
  auto src = MakeBitmap(PhotoLike(30, 20));
  TBitmap dest;
  QuantizeBitmap(src.get(), &dest, 8, 2, 8, nullptr);
  auto table = PaletteOf(dest.Palette());
  ASSERT_EQ(table.size(), 256u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(table[size_t(i)].peRed, statics[size_t(i)].peRed) << i;
    EXPECT_EQ(table[size_t(i)].peBlue, statics[size_t(i)].peBlue) << i;
    EXPECT_EQ(table[size_t(246 + i)].peGreen, statics[size_t(10 + i)].peGreen) << i;
    EXPECT_EQ(table[size_t(246 + i)].peRed, statics[size_t(10 + i)].peRed) << i;
  }
}

TEST(QuantizeBitmap, FewColoursKeepTheirExactColours) {
  // No two of these share a 15-bit cell.
  Image img = FlatGraphic(17, 11);
  auto src = MakeBitmap(img);
  TBitmap dest;
  QuantizeBitmap(src.get(), &dest, 7, 1, 8, nullptr);
  auto table = PaletteOf(dest.Palette());
  auto idx = ReadIndexes(dest);
  for (size_t i = 0; i < idx.size(); ++i) {
    const PALETTEENTRY& e = table[idx[i]];
    ASSERT_EQ((Rgb{e.peRed, e.peGreen, e.peBlue}), img.Pixels[i]) << i;
  }
}

TEST(QuantizeBitmap, SourcesOfOtherFormatsAreRefused) {
  for (TPixelFormat pf : {pf32bit, pf8bit, pf16bit}) {
    auto src = MakeBitmap(PhotoLike(6, 6), pf);
    auto dest = Sentinel();
    EXPECT_EQ(MessageOf<GFXException>([&] { QuantizeBitmap(src.get(), dest.get(), 7, 2, 8, nullptr); }),
              "Invalid Pixelformat");
    EXPECT_TRUE(IsSentinel(*dest));
    EXPECT_EQ(src->PixelFormat(), pf);
  }
}

TEST(QuantizeBitmap, PaletteModeZeroCopiesEvenAnotherFormat) {
  Image img = PhotoLike(6, 5);
  auto src = MakeBitmap(img, pf32bit);
  auto dest = Sentinel();
  QuantizeBitmap(src.get(), dest.get(), 0, 2, 8, nullptr);
  EXPECT_EQ(dest->PixelFormat(), pf24bit);
  EXPECT_EQ(ReadBitmap(*dest).Pixels, img.Pixels);
}

TEST(QuantizeBitmap, BitCountsOutsideOneToEightAreRefused) {
  for (int bits : {0, 9, -1, 32}) {
    auto src = MakeBitmap(PhotoLike(6, 6));
    auto dest = Sentinel();
    EXPECT_THROW(QuantizeBitmap(src.get(), dest.get(), 7, 2, bits, nullptr), GFXException) << bits;
    EXPECT_TRUE(IsSentinel(*dest));
  }
}

TEST(QuantizeBitmap, EmptySourcesAreRefusedAndDestStays) {
  TBitmap src;
  src.SetPixelFormat(pf24bit);
  auto dest = Sentinel();
  EXPECT_EQ(MessageOf<GFXException>([&] { QuantizeBitmap(&src, dest.get(), 7, 2, 8, nullptr); }),
            "Bad dimension");
  EXPECT_TRUE(IsSentinel(*dest));
}

TEST(QuantizeBitmap, AOneByOneImage) {
  auto src = MakeBitmap(Uniform(1, 1, {10, 20, 30}));
  TBitmap dest;
  QuantizeBitmap(src.get(), &dest, 7, 2, 8, nullptr);
  ASSERT_EQ(dest.Width(), 1);
  ASSERT_EQ(dest.Height(), 1);
  EXPECT_EQ(dest.PixelFormat(), pf8bit);
  auto e = PaletteOf(dest.Palette())[ReadIndexes(dest)[0]];
  EXPECT_EQ((Rgb{e.peRed, e.peGreen, e.peBlue}), (Rgb{10, 20, 30}));
}

TEST(QuantizeBitmap, AHugeWhiteImageStaysWhite) {
  auto src = MakeBitmap(Uniform(3000, 3000, {255, 255, 255}));
  TBitmap dest;
  QuantizeBitmap(src.get(), &dest, 7, 1, 8, nullptr);
  auto table = PaletteOf(dest.Palette());
  const auto* row = static_cast<const uint8_t*>(dest.ScanLine(1500));
  const PALETTEENTRY& e = table[row[1500]];
  EXPECT_EQ((Rgb{e.peRed, e.peGreen, e.peBlue}), (Rgb{255, 255, 255}));
}

// Files of reduced bitmaps as independent readers see them.
TEST(QuantizeBitmap, SavedFilesReadBackInPillowAndImageMagick) {
  auto dir = TempDir("saved");
  struct Case { int pm, dm, bits; size_t limit; };
  for (const Case& c : {Case{7, 2, 4, 16}, Case{7, 1, 8, 256}, Case{8, 2, 8, 256}, Case{8, 1, 8, 256},
                        Case{6, 2, 8, 216}, Case{10, 3, 8, 256}}) {
    SCOPED_TRACE(testing::Message() << c.pm << "/" << c.dm << "/" << c.bits);
    auto src = MakeBitmap(PhotoLike(64, 48));
    TBitmap dest;
    QuantizeBitmap(src.get(), &dest, TPaletteKind(c.pm), TDitherKind(c.dm), c.bits, nullptr);
    const fs::path file = dir / ("out" + std::to_string(c.pm) + std::to_string(c.dm) + ".bmp");
    dest.SaveToFile(file.string());
    auto im = RunLines("identify -format '%w %h %k %z\\n' " + Quote(file) + " 2>&1");
    ASSERT_EQ(im.size(), 1u);
    std::istringstream f(im[0]);
    int w = 0, h = 0, depth = 0;
    size_t colours = 0;
    f >> w >> h >> colours >> depth;
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_GE(colours, 1u);
    EXPECT_LE(colours, c.limit);
    // Pillow: a paletted image whose indexes are ours.
    auto py = RunLines("/usr/bin/python3 -c \"import sys;from PIL import Image;im=Image.open(sys.argv[1]);"
                       "print(im.mode, im.size[0], im.size[1]);print(' '.join(map(str,im.tobytes())))\" " +
                       Quote(file));
    ASSERT_EQ(py.size(), 2u);
    EXPECT_EQ(py[0], "P 64 48");
    std::istringstream ps(py[1]);
    std::vector<uint8_t> pillow;
    for (int v; ps >> v;) pillow.push_back(uint8_t(v));
    EXPECT_EQ(pillow, ReadIndexes(dest));
  }
}
