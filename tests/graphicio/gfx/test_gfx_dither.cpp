// The dithering engines on their own: walk order, the nearest-colour engine,
// and pinned Floyd-Steinberg sequences worked out by hand.
#include <gtest/gtest.h>

#include <memory>

#include "gfx_test_util.h"
#include "graphicio/gfx/gfx_colordither.h"
#include "graphicio/gfx/gfx_colorpalette.h"

using namespace gfxtest;

namespace {

enum Kind { kNearest, kFS, kStucki, kSierra, kJaJuNi, kSteveArche, kBurkes };

std::unique_ptr<TDitherEngine> Make(Kind k, int width, TColorLookup* l) {
  switch (k) {
    case kNearest: return std::make_unique<TDitherEngine>(width, l);
    case kFS: return std::make_unique<TFloydSteinbergDitherer>(width, l);
    case kStucki: return std::make_unique<TStuckiDitherer>(width, l);
    case kSierra: return std::make_unique<TSierraDitherer>(width, l);
    case kJaJuNi: return std::make_unique<TJaJuNiDitherer>(width, l);
    case kSteveArche: return std::make_unique<TSteveArcheDitherer>(width, l);
    case kBurkes: return std::make_unique<TBurkesDitherer>(width, l);
  }
  return nullptr;
}

// Runs an engine over an image the way the driver does; indexes row by row.
std::vector<std::vector<int>> RunEngine(TDitherEngine& e, const Image& img, std::vector<int>* order = nullptr) {
  std::vector<std::vector<int>> out(size_t(img.Height), std::vector<int>(size_t(img.Width), -1));
  for (int y = 0; y < img.Height; ++y) {
    while (e.ScanColumn() >= 0 && e.ScanColumn() < e.RowWidth()) {
      const int x = e.ScanColumn();
      if (order) order->push_back(x);
      uint8_t r, g, b;
      const Rgb& c = img.At(x, y);
      out[size_t(y)][size_t(x)] = e.MapPixel(c.R, c.G, c.B, r, g, b);
    }
    e.StartNextRow();
  }
  return out;
}

}  // namespace

TEST(DitherEngines, EveryEngineWalksTheRowsInSerpentineOrder) {
  TColorLookup l(nullptr, 5);
  for (Kind k : {kNearest, kFS, kStucki, kSierra, kJaJuNi, kSteveArche, kBurkes}) {
    auto e = Make(k, 3, &l);
    EXPECT_EQ(e->ScanStep(), 1);
    EXPECT_EQ(e->ScanColumn(), 0);
    std::vector<int> order;
    RunEngine(*e, Uniform(3, 3, {9, 9, 9}), &order);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 2, 1, 0, 0, 1, 2})) << k;
  }
}

TEST(DitherEngines, AOnePixelWideImageVisitsEachRowOnce) {
  TColorLookup l(nullptr, 5);
  for (Kind k : {kNearest, kFS, kStucki, kSteveArche, kBurkes}) {
    auto e = Make(k, 1, &l);
    std::vector<int> order;
    RunEngine(*e, Uniform(1, 4, {200, 10, 10}), &order);
    EXPECT_EQ(order, (std::vector<int>{0, 0, 0, 0})) << k;
  }
}

TEST(DitherEngines, NearestColourKeepsExactColours) {
  const std::vector<Rgb> colours = {{0, 0, 0}, {250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {120, 120, 120}};
  HPALETTE pal = MakePalette(colours);
  TColorLookup l(pal, 7);
  Image img = Uniform(5, 4, {0, 0, 0});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) img.At(x, y) = colours[size_t((x + 2 * y) % 5)];
  TDitherEngine e(5, &l);
  auto out = RunEngine(e, img);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(out[size_t(y)][size_t(x)], (x + 2 * y) % 5);
  DeleteObject(pal);
}

// A palette that holds every colour of the image leaves no error, so every
// engine answers the exact entries.
TEST(DitherEngines, NoErrorNoDiffusion) {
  HPALETTE pal = MakePalette({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}});
  TColorLookup l(pal, 9);
  Image img = Uniform(6, 5, {255, 255, 255});
  img.At(2, 1) = {0, 0, 0};
  img.At(4, 3) = {255, 0, 0};
  for (Kind k : {kNearest, kFS, kStucki, kSierra, kJaJuNi, kSteveArche, kBurkes}) {
    auto e = Make(k, 6, &l);
    auto out = RunEngine(*e, img);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(out[size_t(y)][size_t(x)], x == 2 && y == 1 ? 0 : x == 4 && y == 3 ? 2 : 1) << k;
  }
  DeleteObject(pal);
}

// Grey 128 over black and white. Row 0 by hand: 128 -> white, e = -127;
// (-889 + 8) / 16 = -55: 73 -> black, e = 73; (511 + 8) / 16 = 32: 160 ->
// white, e = -95; (-665 + 8) / 16 = -41: 87 -> black, e = 87. The sums
// below (3, 5, 1 sixteenths behind, below, ahead): column 0 gets 5 x -127 +
// 3 x 73 = -416, column 1 -47, column 2 -141, column 3 340. Row 1 runs from
// the right: (340 + 8) / 16 = 21: 149 -> white, e = -106; (-141 - 742 + 8)
// / 16 = -54: 74 -> black, e = 74; (-47 + 518 + 8) / 16 = 29: 157 -> white,
// e = -98; (-416 - 686 + 8) / 16 = -68: 60 -> black.
TEST(FloydSteinberg, PinnedGreyOverBlackAndWhite) {
  HPALETTE pal = MakePalette({{0, 0, 0}, {255, 255, 255}});
  TColorLookup l(pal, 9);
  TFloydSteinbergDitherer e(4, &l);
  auto out = RunEngine(e, Uniform(4, 2, {128, 128, 128}));
  EXPECT_EQ(out[0], (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(out[1], (std::vector<int>{0, 1, 0, 1}));
  DeleteObject(pal);
}

// Row 0: 100 -> black, e = 100; (700 + 8) / 16 = 44: 144 -> white, e = -111;
// (-777 + 8) / 16 = -48: 52 -> black, e = 52. Sums for row 1: column 0 gets
// 5 x 100 + 3 x -111 = 167, column 1 100 - 555 + 156 = -299, column 2
// -111 + 260 = 149. Row 1 is white and absorbs it: from the right, (149 + 8)
// / 16 = 9: 264 -> 255, e = 0; (-299 + 8) / 16 = -18: 237 -> white, e = -18;
// (167 - 126 + 8) / 16 = 3: 258 -> 255, e = 0. Row 2 (left to right, grey
// 100) receives only what row 1 sent, running right to left: column 0 gets
// 1 x -18, column 1 5 x -18, column 2 3 x -18; none of row 0's sums a second
// time. (-18 + 8) / 16 = 0: 100 -> black, e = 100; (-90 + 700 + 8) / 16 =
// 38: 138 -> white, e = -117; (-54 - 819 + 8) / 16 = -54: 46 -> black.
TEST(FloydSteinberg, ErrorsUsedOnceAreNotAppliedAgain) {
  HPALETTE pal = MakePalette({{0, 0, 0}, {255, 255, 255}});
  TColorLookup l(pal, 9);
  TFloydSteinbergDitherer e(3, &l);
  Image img = Uniform(3, 3, {100, 100, 100});
  for (int x = 0; x < 3; ++x) img.At(x, 1) = {255, 255, 255};
  auto out = RunEngine(e, img);
  EXPECT_EQ(out[0], (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(out[1], (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(out[2], (std::vector<int>{0, 1, 0}));
  DeleteObject(pal);
}

TEST(FloydSteinberg, ClampedValuesMeasureTheirErrorFromTheClamp) {
  // Pure white next to a colour far below it: the carried error would push
  // the value over 255; it is limited, so white is answered with error 0.
  HPALETTE pal = MakePalette({{0, 0, 0}, {255, 255, 255}, {200, 200, 200}});
  TColorLookup l(pal, 9);
  TFloydSteinbergDitherer e(3, &l);
  Image img = Uniform(3, 1, {255, 255, 255});
  img.At(0, 0) = {230, 230, 230};  // -> 200 or 255: 255 (25 away), e = -25
  auto out = RunEngine(e, img);
  EXPECT_EQ(out[0][0], 1);
  // (7 x -25 + 8) / 16 = -10: 245 -> white, e = -10; then 255 - 4 = 251 -> white.
  EXPECT_EQ(out[0][1], 1);
  EXPECT_EQ(out[0][2], 1);
  DeleteObject(pal);
}
