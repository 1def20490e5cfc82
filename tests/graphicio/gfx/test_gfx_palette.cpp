// Palette builders and the colour lookup, against the model and the cases
// their rules pin down.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "gfx_test_util.h"
#include "graphicio/gfx/gfx_colorpalette.h"
#include "graphicio/gfx/gfx_dib.h"
#include "graphicio/gfx/gfx_errors.h"

using namespace gfxtest;

namespace {

struct Looked {
  int Index;
  Rgb Colour;
  bool operator==(const Looked&) const = default;
};

Looked Look(TColorLookup& l, Rgb c) {
  Rgb out{};
  const int i = l.NearestIndex(c.R, c.G, c.B, out.R, out.G, out.B);
  return {i, out};
}

// The model's answers for the colours, asked in order of one lookup.
std::vector<Looked> ModelLook(const std::vector<Rgb>& palette, int mode, const std::vector<Rgb>& colours,
                              const std::string& name) {
  auto dir = TempDir("lookup-" + name);
  std::vector<PALETTEENTRY> ents;
  for (const Rgb& c : palette) ents.push_back({c.R, c.G, c.B, 0});
  WriteModelPalettes(dir / "pal.txt", ents);
  {
    std::ofstream in(dir / "colours.txt");
    for (const Rgb& c : colours) in << int(c.R) << " " << int(c.G) << " " << int(c.B) << "\n";
  }
  std::vector<Looked> out;
  for (const std::string& line : RunModel("lookup " + Quote(dir / "pal.txt") + " " + std::to_string(mode) +
                                          " < " + Quote(dir / "colours.txt"))) {
    std::istringstream f(line);
    int i, r, g, b;
    if (f >> i >> r >> g >> b) out.push_back({i, {uint8_t(r), uint8_t(g), uint8_t(b)}});
  }
  return out;
}

int Sum(const PALETTEENTRY& e) { return e.peRed + e.peGreen + e.peBlue; }

std::vector<PALETTEENTRY> Optimized(const Image& img, int count, bool statics) {
  auto bmp = MakeBitmap(img);
  HPALETTE pal = BuildOptimizedPaletteFromBitmap(bmp.get(), count, 8, statics);
  auto ents = PaletteOf(pal);
  DeleteObject(pal);
  return ents;
}

}  // namespace

TEST(ColorLookup, EqualDistancesGoToTheLowerIndex) {
  HPALETTE pal = MakePalette({{10, 0, 0}, {0, 10, 0}, {0, 0, 10}});
  TColorLookup l(pal, 7);
  EXPECT_EQ(l.EntryCount(), 3);
  EXPECT_EQ(Look(l, {5, 5, 0}), (Looked{0, {10, 0, 0}}));
  EXPECT_EQ(Look(l, {0, 40, 40}), (Looked{1, {0, 10, 0}}));
  DeleteObject(pal);
}

// The first colour of a 15-bit cell decides the answer for the whole cell.
TEST(ColorLookup, ACellAnswersWhatItsFirstColourGot) {
  const std::vector<Rgb> palette = {{106, 103, 94}, {95, 97, 103}};
  HPALETTE pal = MakePalette(palette);
  {
    TColorLookup l(pal, 7);
    EXPECT_EQ(Look(l, {100, 100, 100}).Index, 1);
    EXPECT_EQ(Look(l, {103, 101, 97}).Index, 1);  // entry 0 lies nearer, but the cell is settled
  }
  {
    TColorLookup fresh(pal, 7);
    EXPECT_EQ(Look(fresh, {103, 101, 97}).Index, 0);
    EXPECT_EQ(Look(fresh, {100, 100, 100}).Index, 0);
  }
  EXPECT_EQ(ModelLook(palette, 7, {{100, 100, 100}, {103, 101, 97}}, "cache"),
            (std::vector<Looked>{{1, {95, 97, 103}}, {1, {95, 97, 103}}}));
  DeleteObject(pal);
}

TEST(ColorLookup, AnEntryInACellOwnsItFromTheStart) {
  // Entry 1 lies in the cell of (100, 100, 100); entry 0 is nearer but
  // outside it.
  HPALETTE pal = MakePalette({{104, 100, 100}, {96, 96, 96}, {100, 100, 100}});
  TColorLookup l(pal, 9);
  EXPECT_EQ(Look(l, {100, 100, 100}).Index, 1);
  DeleteObject(pal);
}

TEST(ColorLookup, RuleModes) {
  TColorLookup two(nullptr, 4);
  EXPECT_EQ(two.EntryCount(), 2);
  EXPECT_EQ(Look(two, {128, 128, 128}), (Looked{1, {255, 255, 255}}));
  EXPECT_EQ(Look(two, {127, 127, 127}), (Looked{0, {0, 0, 0}}));
  TColorLookup grey(nullptr, 5);
  EXPECT_EQ(grey.EntryCount(), 256);
  EXPECT_EQ(Look(grey, {255, 255, 255}), (Looked{255, {255, 255, 255}}));
  EXPECT_EQ(Look(grey, {255, 0, 0}), (Looked{76, {76, 76, 76}}));
  TColorLookup cube(nullptr, 6);
  EXPECT_EQ(cube.EntryCount(), 216);
  // Nearest cube levels: 128 lies nearer 153 than 102.
  EXPECT_EQ(Look(cube, {255, 128, 0}), (Looked{198, {255, 153, 0}}));
  EXPECT_EQ(Look(cube, {40, 25, 26}), (Looked{36 + 0 + 1, {51, 0, 51}}));
}

TEST(ColorLookup, MatchesTheModelOnManyColours) {
  std::vector<Rgb> colours;
  Image img = PhotoLike(31, 17);
  colours = img.Pixels;
  for (int i = 0; i < 256; i += 5) colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  const std::vector<Rgb> palette = {{0, 0, 0},      {255, 255, 255}, {200, 40, 40}, {40, 200, 40},
                                    {40, 40, 200},  {128, 128, 128}, {250, 220, 120}, {90, 120, 180},
                                    {100, 60, 30},  {200, 100, 150}};
  HPALETTE pal = MakePalette(palette);
  for (int mode : {3, 4, 5, 6, 7, 9, 200}) {
    TColorLookup l(pal, uint8_t(mode));
    std::vector<Looked> got;
    for (const Rgb& c : colours) got.push_back(Look(l, c));
    EXPECT_EQ(got, ModelLook(palette, mode, colours, "many" + std::to_string(mode))) << mode;
  }
  DeleteObject(pal);
}

TEST(ColorLookup, NoPaletteMeansNoEntries) {
  EXPECT_EQ(TColorLookup(nullptr, 7).EntryCount(), 0);
  EXPECT_EQ(TColorLookup(nullptr, 1).EntryCount(), 0);
}

TEST(BuildOptimizedPalette, SixteenColoursBrightestFirst) {
  auto ents = Optimized(PhotoLike(48, 32), 16, false);
  ASSERT_EQ(ents.size(), 16u);
  for (size_t i = 1; i < ents.size(); ++i) EXPECT_GE(Sum(ents[i - 1]), Sum(ents[i])) << i;
  for (const PALETTEENTRY& e : ents) EXPECT_EQ(e.peFlags, 0);
}

TEST(BuildOptimizedPalette, FewColoursFillTheRestWithTheLastRealColour) {
  Image img = Uniform(6, 2, {10, 200, 30});
  img.At(1, 0) = {250, 250, 250};
  img.At(2, 1) = {0, 0, 90};
  auto ents = Optimized(img, 16, false);
  ASSERT_EQ(ents.size(), 16u);
  // Tree order: (0,0,90), (10,200,30), (250,250,250); the 13 others copy the
  // last, and the sort puts all 14 white ones first.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(Sum(ents[size_t(i)]), 750) << i;
  EXPECT_EQ(ents[14].peGreen, 200);
  EXPECT_EQ(ents[15].peBlue, 90);
  // The same image always gives the same palette.
  auto again = Optimized(img, 16, false);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(std::memcmp(&ents[i], &again[i], 4), 0) << i;
}

TEST(BuildOptimizedPalette, StaticColoursFrameTheOptimisedOnes) {
  auto statics = PaletteOf(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
  ASSERT_EQ(statics.size(), 20u);
  for (int count : {256, 16, 1}) {  // the count asked plays no part
    auto ents = Optimized(PhotoLike(40, 40), count, true);
    ASSERT_EQ(ents.size(), 256u);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(std::memcmp(&ents[size_t(i)], &statics[size_t(i)], 4), 0) << i;
      EXPECT_EQ(std::memcmp(&ents[size_t(246 + i)], &statics[size_t(10 + i)], 4), 0) << i;
    }
    for (int i = 11; i < 246; ++i) EXPECT_GE(Sum(ents[size_t(i - 1)]), Sum(ents[size_t(i)])) << i;
  }
}

TEST(BuildOptimizedPalette, CountsOutsideOneTo256AreRefused) {
  auto bmp = MakeBitmap(Uniform(2, 2, {1, 1, 1}));
  EXPECT_THROW(BuildOptimizedPaletteFromBitmap(bmp.get(), 0, 8, false), GFXException);
  EXPECT_THROW(BuildOptimizedPaletteFromBitmap(bmp.get(), 257, 8, false), GFXException);
}

TEST(BuildOptimizedPalette, ConvertsTheBitmapTo24Bits) {
  auto bmp = MakeBitmap(PhotoLike(8, 8), pf32bit);
  HPALETTE pal = BuildOptimizedPaletteFromBitmap(bmp.get(), 256, 8, false);
  EXPECT_EQ(bmp->PixelFormat(), pf24bit);
  DeleteObject(pal);
}

TEST(BuildFixedPalette, KindsAndTheirEntries) {
  struct Case { int kind; size_t count; PALETTEENTRY first, last; };
  const Case cases[] = {
      {3, 4, {0, 0, 0, 4}, {255, 255, 255, 4}},
      {4, 2, {0, 0, 0, 4}, {255, 255, 255, 4}},
      {5, 256, {0, 0, 0, 4}, {255, 255, 255, 4}},
      {6, 216, {0, 0, 0, 4}, {255, 255, 255, 4}},
      {10, 256, {0, 0, 0, 4}, {255, 255, 255, 4}},  // the 3-3-2 cube spans 0..255
      {128 + 3, 4, {0, 0, 0, 4}, {255, 255, 255, 4}},
  };
  for (const Case& c : cases) {
    HPALETTE pal = BuildFixedPalette(c.kind);
    auto ents = PaletteOf(pal);
    ASSERT_EQ(ents.size(), c.count) << c.kind;
    EXPECT_EQ(std::memcmp(&ents.front(), &c.first, 4), 0) << c.kind;
    EXPECT_EQ(std::memcmp(&ents.back(), &c.last, 4), 0) << c.kind;
    DeleteObject(pal);
  }
  HPALETTE p4 = BuildFixedPalette(3);
  auto greys4 = PaletteOf(p4);
  EXPECT_EQ(greys4[1].peRed, 128);
  EXPECT_EQ(greys4[2].peGreen, 192);
  DeleteObject(p4);
  HPALETTE cube = BuildFixedPalette(6);
  auto c6 = PaletteOf(cube);
  EXPECT_EQ(c6[198].peRed, 255);
  EXPECT_EQ(c6[198].peGreen, 153);
  EXPECT_EQ(c6[198].peBlue, 0);
  DeleteObject(cube);
  HPALETTE p332 = BuildFixedPalette(10);
  auto e332 = PaletteOf(p332);
  EXPECT_EQ(e332[32 * 7 + 4 * 7 + 3].peRed, 255);
  EXPECT_EQ(e332[32 * 1].peRed, 36);
  EXPECT_EQ(e332[1].peBlue, 85);
  EXPECT_EQ(e332[4].peGreen, 36);
  DeleteObject(p332);

  EXPECT_EQ(BuildFixedPalette(1), GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(BuildFixedPalette(129), GetStockObject(DEFAULT_PALETTE));
  for (int kind : {2, 11}) {
    HPALETTE pal = BuildFixedPalette(kind);
    EXPECT_EQ(PaletteOf(pal).size(), 256u) << kind;
    DeleteObject(pal);
  }
  for (int kind : {0, 7, 8, 9, 12, 127, -1}) EXPECT_EQ(BuildFixedPalette(kind), nullptr) << kind;
}
