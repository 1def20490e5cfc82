// Drop shadow and outline in both modes against their Python model, and the
// values they are known to give: clamps of Radius and Opacity, the glow of
// zero offsets, the outline's alpha for one and three shape neighbours, and
// whole counts for wide outlines.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "effects/Bmp_.h"
#include "effects/Col_.h"
#include "test_neighbourhood_harness.h"

using namespace efftest;

namespace {

constexpr uint32_t kKey = 0x10E040;  // the background colour of the shapes
constexpr uint32_t kColor = 0x2050F0;

// A blob on a key-coloured background: random colours inside a disc, an
// alpha that is 255 inside, 0 outside and in between on the rim. A few
// background pixels get a stray alpha, a few shape pixels the key's
// neighbours' colours.
void Shape(Image& im) {
  const double cx = im.width * 0.45, cy = im.height * 0.55, r = std::min(im.width, im.height) * 0.3;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      Pixel& p = im.at(x, y);
      const double d = std::hypot(x - cx, y - cy);
      if (d > r + 1) {
        p = FromColor(kKey, Hash(uint32_t(x * 131 + y)) % 9 == 0 ? uint8_t(x * 7) : 0);
      } else if (d > r) {
        p.a = uint8_t(40 + x * 3);
      } else {
        p.a = Hash(uint32_t(y * 17 + x)) % 6 == 0 ? uint8_t(128) : uint8_t(255);
      }
    }
  im.at(0, 0) = FromColor(kKey, 0);
}

std::vector<ModelCase> Cases() {
  std::vector<ModelCase> v;
  const int offsets[][2] = {{0, 0}, {2, 3}, {-2, 1}, {1, -3}, {40, 0}, {INT_MAX, INT_MIN}};
  for (bool alpha : {true, false})
    for (const auto& o : offsets)
      for (int radius : {-4, 1, 3, 20})
        for (int opacity : {0, 128, 255, 256, 1000, -5}) {
          if (radius == 3 && opacity != 128) continue;
          if (o[0] == INT_MAX && opacity != 255) continue;
          v.push_back({alpha ? "shadow_alpha" : "shadow_key", "dropshadow",
                       Args({0, 0, o[0], o[1], opacity, radius, kColor, alpha, kKey}), 17, 14, 17, 14,
                       [=](TBmp& s, TBmp* d) {
                         s.SetTransparentColor(TColor(kKey));
                         s.DropShadow(0, 0, d, o[0], o[1], opacity, radius, kColor, alpha);
                       },
                       Shape});
        }
  const int placed[][4] = {{3, -2, 15, 12}, {-4, 5, 20, 20}};
  for (bool alpha : {true, false})
    for (const auto& p : placed)
      v.push_back({"shadow_placed", "dropshadow",
                   Args({p[0], p[1], 2, 1, 200, 2, kColor, alpha, kKey}), 17, 14, p[2], p[3],
                   [=](TBmp& s, TBmp* d) {
                     s.SetTransparentColor(TColor(kKey));
                     s.DropShadow(p[0], p[1], d, 2, 1, 200, 2, kColor, alpha);
                   },
                   Shape});

  for (bool alpha : {true, false})
    for (int width : {-5, -4, -3, -2, -1, 0, 1, 2, 3, 6, 14, 16, INT_MAX})
      for (int opacity : {0, 50, 255, 300, -20}) {
        if (width == INT_MAX && opacity != 50) continue;
        v.push_back({alpha ? "outline_alpha" : "outline_key", "outline",
                     Args({0, 0, width, opacity, kColor, alpha, kKey}), 17, 14, 0, 0,
                     [=](TBmp& s, TBmp* d) {
                       s.SetTransparentColor(TColor(kKey));
                       s.Outline(0, 0, d, width, opacity, kColor, alpha);
                     },
                     Shape});
      }
  for (bool alpha : {true, false})
    v.push_back({"outline_placed", "outline", Args({2, -3, 2, 10, kColor, alpha, kKey}), 17, 14, 12,
                 16, [=](TBmp& s, TBmp* d) {
                   s.SetTransparentColor(TColor(kKey));
                   s.Outline(2, -3, d, 2, 10, kColor, alpha);
                 },
                 Shape});
  return v;
}

class ShadowModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ShadowModel, MatchesModelPixelForPixel) {
  CheckAgainstModel("test_shadow_model.py", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Effects, ShadowModel, ::testing::ValuesIn(Cases()), CaseName);

// ---- known values ------------------------------------------------------------

Image ShapeImage(int w, int h) {
  Image im = MakeTestImage(w, h, 3);
  Shape(im);
  return im;
}

Image Shadow(const Image& src, int row, int col, int opacity, int radius, bool alpha) {
  TBmp s(false), d(false);
  Fill(s, src);
  Fill(d, Uniform(src.width, src.height, {0, 0, 0, 0}));
  s.SetTransparentColor(TColor(kKey));
  s.DropShadow(0, 0, &d, row, col, opacity, radius, kColor, alpha);
  return Read(d);
}

TEST(DropShadow, RadiusIsHeldToOneToEight) {
  const Image src = ShapeImage(19, 15);
  for (bool alpha : {true, false}) {
    EXPECT_TRUE(SameImage(Shadow(src, 2, 1, 200, 1, alpha), Shadow(src, 2, 1, 200, 0, alpha), true));
    EXPECT_TRUE(SameImage(Shadow(src, 2, 1, 200, 1, alpha), Shadow(src, 2, 1, 200, -7, alpha), true));
    EXPECT_TRUE(SameImage(Shadow(src, 2, 1, 200, 8, alpha), Shadow(src, 2, 1, 200, 20, alpha), true));
  }
}

TEST(DropShadow, OpacityIsHeldToZeroTo256) {
  const Image src = ShapeImage(19, 15);
  for (bool alpha : {true, false}) {
    EXPECT_TRUE(SameImage(Shadow(src, 1, 2, 256, 2, alpha), Shadow(src, 1, 2, 257, 2, alpha), true));
    EXPECT_TRUE(SameImage(Shadow(src, 1, 2, 256, 2, alpha), Shadow(src, 1, 2, 99999, 2, alpha), true));
    EXPECT_TRUE(SameImage(Shadow(src, 1, 2, 0, 2, alpha), Shadow(src, 1, 2, -3, 2, alpha), true));
  }
}

TEST(DropShadow, OpacityOf256GivesTheStrengthItself) {
  // A background pixel beside three shape pixels (a column at x = 1): its
  // 3 by 3 window holds 3 x 255, strength 765 div 9 = 85; the blend alpha is
  // (85 x Opacity) shr 8.
  Image src = Uniform(5, 5, FromColor(kKey, 0));
  for (int y = 1; y <= 3; ++y) src.at(1, y) = {1, 2, 3, 0};
  const struct {
    int opacity;
    uint8_t alpha;
  } cases[] = {{256, 85}, {255, 84}, {128, 42}, {300, 85}};
  for (const auto& c : cases) EXPECT_EQ(Shadow(src, 0, 0, c.opacity, 1, false).at(2, 2).a, c.alpha) << c.opacity;
}

TEST(DropShadow, OffsetsKeepThePicturesEdgesInAlphaMode) {
  // An opaque picture casts its shadow outside itself only: Dest ends as
  // the picture whatever the offsets, the strips that no drawing position
  // reaches included. A pixel of alpha 0 there is not written.
  Image src = MakeTestImage(9, 7, 5);
  for (Pixel& p : src.pixels) p.a = 255;
  const int offsets[][2] = {{5, 5}, {2, 1}, {0, 3}, {-2, -3}, {-1, 4}, {40, -40}, {INT_MAX, INT_MIN}};
  for (const auto& o : offsets) {
    SCOPED_TRACE(std::to_string(o[0]) + ", " + std::to_string(o[1]));
    EXPECT_TRUE(SameImage(src, Shadow(src, o[0], o[1], 255, 2, true), true));
    Image holed = src;
    holed.at(0, 0).a = 0;
    holed.at(8, 6).a = 0;
    const Image got = Shadow(holed, o[0], o[1], 255, 2, true);
    EXPECT_EQ(got.at(0, 4), holed.at(0, 4));
    EXPECT_EQ(got.at(8, 2), holed.at(8, 2));
    EXPECT_EQ(got.at(4, 0), holed.at(4, 0));
    EXPECT_EQ(got.at(4, 6), holed.at(4, 6));
  }
  // Placed in a larger Dest, the strips land at the placement.
  TBmp s(false), d(false);
  Fill(s, src);
  Fill(d, Uniform(12, 10, {0, 0, 0, 0}));
  s.DropShadow(2, 1, &d, 3, 2, 255, 1, kColor, true);
  const Image got = Read(d);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(got.at(x + 2, y + 1), src.at(x, y)) << x << "," << y;
}

TEST(DropShadow, OpacityZeroClearsAlphaUnderTheShadowInColourKeyMode) {
  const Image src = ShapeImage(19, 15);
  const Image got = Shadow(src, 0, 0, 0, 2, false);
  int cleared = 0;
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 19; ++x) {
      const Pixel& s = src.at(x, y);
      const Pixel& g = got.at(x, y);
      EXPECT_EQ((Pixel{g.b, g.g, g.r, 0}), (Pixel{s.b, s.g, s.r, 0}));  // colour is kept
      const bool background = FromColor(kKey).r == s.r && FromColor(kKey).g == s.g &&
                              FromColor(kKey).b == s.b;
      if (!background) {
        EXPECT_EQ(g.a, 255);  // the shape casts no shadow on itself
      }
      if (g.a == 0) ++cleared;
    }
  EXPECT_GT(cleared, 0);
}

TEST(DropShadow, ZeroOffsetsGlowAroundTheShapeInColourKeyMode) {
  const Image src = ShapeImage(19, 15);
  const Image got = Shadow(src, 0, 0, 255, 2, false);
  const Pixel key = FromColor(kKey);
  // A background pixel right beside the shape is blended toward the colour.
  bool glow = false;
  for (int y = 1; y < 14; ++y)
    for (int x = 1; x < 18; ++x) {
      const Pixel& s = src.at(x, y);
      if (!(s.r == key.r && s.g == key.g && s.b == key.b)) {
        EXPECT_EQ((Pixel{got.at(x, y).b, got.at(x, y).g, got.at(x, y).r, 0}),
                  (Pixel{s.b, s.g, s.r, 0}));
        EXPECT_EQ(got.at(x, y).a, 255);
      } else if (got.at(x, y).a != 255) {
        glow = true;
      }
    }
  EXPECT_TRUE(glow);
}

Image OutlineOf(const Image& src, int width, int opacity, bool alpha) {
  TBmp b(false);
  Fill(b, src);
  b.SetTransparentColor(TColor(kKey));
  b.Outline(0, 0, &b, width, opacity, kColor, alpha);
  return Read(b);
}

TEST(Outline, OneAndThreeShapeNeighbours) {
  // Background of the key colour; shape pixels at (1, 1), and (5..7, 3).
  Image src = Uniform(10, 6, FromColor(kKey, 9));
  src.at(1, 1) = {200, 100, 50, 3};
  for (int x = 5; x <= 7; ++x) src.at(x, 3) = {1, 2, 3, 4};
  const Image got = OutlineOf(src, 0, 0, false);
  auto blended = [&](int a) {
    TColorAlpha c;
    c.Color = kKey;
    c.SetAlpha(uint8_t(a));
    const uint32_t v = c.Blend(kColor);
    return Pixel{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(a)};
  };
  EXPECT_EQ(got.at(0, 0), blended(28));
  EXPECT_EQ(got.at(6, 2), blended(85));
  EXPECT_EQ(got.at(1, 1), (Pixel{200, 100, 50, 255}));  // shape pixels get alpha 255
  EXPECT_EQ(got.at(9, 0), FromColor(kKey, 9));          // nothing near: untouched
}

TEST(Outline, AlphaModeNeverTouchesOpaquePixels) {
  const Image src = ShapeImage(17, 14);
  const Image got = OutlineOf(src, 3, 40, true);
  for (size_t i = 0; i < src.pixels.size(); ++i)
    if (src.pixels[i].a == 255) {
      EXPECT_EQ(got.pixels[i], src.pixels[i]);
    }
}

TEST(Outline, WideWindowsCountPast255) {
  // Width 14: a 17 by 17 window, the whole image for its centre pixel. With
  // 256 shape pixels around it the centre is outlined with alpha
  // 256 * 255 div 289 instead of the count wrapping to 0.
  Image src = Uniform(17, 17, {9, 9, 9, 255});
  src.at(8, 8) = {0, 0, 0, 0};
  for (int i = 0; i < 32; ++i) src.at(i % 17, i / 17) = {0, 0, 0, 0};
  const Image got = OutlineOf(src, 14, 0, true);
  EXPECT_EQ(got.at(8, 8).a, 256 * 255 / 289);
  EXPECT_EQ(got.at(16, 16), (Pixel{9, 9, 9, 255}));  // opaque: untouched
}

TEST(ShadowAndOutline, TinyAndEmptyImages) {
  for (auto [w, h] : {std::pair{1, 1}, {1, 7}, {7, 1}}) {
    const Image src = MakeTestImage(w, h, 1);
    for (bool alpha : {true, false}) {
      Shadow(src, 1, 1, 255, 8, alpha);
      Shadow(src, INT_MIN, INT_MAX, INT_MAX, INT_MAX, alpha);
      OutlineOf(src, INT_MAX, INT_MAX, alpha);
      OutlineOf(src, INT_MIN, INT_MIN, alpha);
    }
  }
  TBmp empty(false), d(false);
  Fill(d, MakeTestImage(3, 3, 1));
  const Image before = Read(d);
  empty.DropShadow(0, 0, &d, 1, 1, 255, 3, kColor, true);
  empty.Outline(0, 0, &d, 3, 255, kColor, false);
  EXPECT_TRUE(SameImage(before, Read(d), true));
}

}  // namespace
