// Blur, bevelled edge, morphological gradient, emboss and spray, each judged
// pixel for pixel against a Python model with plain window loops, plus the
// values the effects are known to give and their behaviour at the edges.
#include <gtest/gtest.h>

#include <climits>

#include "effects/Bmp_.h"
#include "platform/vcl/Random.h"
#include "test_neighbourhood_harness.h"

using namespace efftest;

namespace {

constexpr uint32_t kKey = 0x336699;  // R 0x99, G 0x66, B 0x33

// About a quarter of the pixels take the key colour, with varied alpha.
void SprinkleKey(Image& im) {
  for (size_t i = 0; i < im.pixels.size(); ++i)
    if (Hash(uint32_t(i) * 77u + 5u) % 4 == 0) {
      const uint8_t a = im.pixels[i].a;
      im.pixels[i] = FromColor(kKey, a);
    }
}

std::function<void(TBmp&, TBmp*)> BlurRun(int x, int y, int radius, bool transparent) {
  return [=](TBmp& s, TBmp* d) {
    s.SetTransparent(transparent);
    s.SetTransparentColor(TColor(kKey));
    s.Blur(x, y, d, radius);
  };
}

std::vector<ModelCase> Cases() {
  std::vector<ModelCase> v;
  // Blur: both paths, offsets, a smaller and a larger Dest, radii past the image.
  for (int radius : {-1, 0, 1, 2, 3, 5, 40})
    for (bool transparent : {false, true}) {
      const std::string n = "blur_r" + std::to_string(radius + 1) + (transparent ? "_t" : "_o");
      v.push_back({n, "blur", Args({0, 0, radius, transparent, kKey}), 13, 10, 13, 10,
                   BlurRun(0, 0, radius, transparent), SprinkleKey});
    }
  const int offsets[][4] = {{2, -1, 11, 9}, {-3, 2, 15, 12}, {5, 4, 8, 7}, {-20, 0, 13, 10}};
  for (const auto& o : offsets)
    for (int radius : {1, 2}) {
      v.push_back({"blur_offset", "blur", Args({o[0], o[1], radius, 0, kKey}), 13, 10, o[2], o[3],
                   BlurRun(o[0], o[1], radius, false), SprinkleKey});
      v.push_back({"blur_offset_t", "blur", Args({o[0], o[1], radius, 1, kKey}), 13, 10, o[2], o[3],
                   BlurRun(o[0], o[1], radius, true), SprinkleKey});
    }
  const int tiny[][2] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {3, 3}, {2, 7}};
  for (const auto& t : tiny)
    for (int radius : {1, 3}) {
      v.push_back({"blur_tiny", "blur", Args({0, 0, radius, 0, kKey}), t[0], t[1], t[0], t[1],
                   BlurRun(0, 0, radius, false), SprinkleKey});
      v.push_back({"blur_tiny_t", "blur", Args({0, 0, radius, 1, kKey}), t[0], t[1], t[0], t[1],
                   BlurRun(0, 0, radius, true), SprinkleKey});
    }

  // Bevelled edge, in place.
  const int edgeSizes[][2] = {{6, 6}, {13, 10}, {1, 1}, {1, 7}, {7, 1}, {2, 5}};
  for (const auto& s : edgeSizes)
    for (int width : {-2, 0, 1, 2, 3, 7, 100})
      for (bool inner : {false, true})
        v.push_back({"edge", "edge", Args({width, inner}), s[0], s[1], 0, 0,
                     [=](TBmp& b, TBmp*) { b.CreateEdge(width, inner); }});

  // Morphological gradient.
  const int morph[][6] = {{13, 10, 0, 0, 13, 10}, {13, 10, 2, -1, 11, 9}, {13, 10, -4, 3, 20, 15},
                          {3, 3, 0, 0, 3, 3},     {2, 5, 0, 0, 2, 5},      {5, 2, 0, 0, 5, 2},
                          {1, 1, 0, 0, 1, 1}};
  for (const auto& m : morph)
    v.push_back({"morph", "morph", Args({m[2], m[3]}), m[0], m[1], m[4], m[5],
                 [=](TBmp& s, TBmp* d) { s.MorphologicGradient(m[2], m[3], d); }});

  // Emboss into another bitmap and in place, wide and narrow.
  const int emb[][6] = {{13, 10, 0, 0, 13, 10}, {13, 10, 3, -2, 12, 9}, {13, 10, -5, 1, 9, 14},
                        {5, 4, 0, 0, 5, 4},     {6, 3, 0, 0, 6, 3},     {2, 3, 0, 0, 2, 3},
                        {1, 4, 0, 0, 1, 4},     {1, 1, 0, 0, 1, 1},     {13, 10, -10, 0, 13, 10}};
  for (const auto& e : emb) {
    v.push_back({"emboss", "emboss", Args({e[2], e[3]}), e[0], e[1], e[4], e[5],
                 [=](TBmp& s, TBmp* d) { s.Emboss(e[2], e[3], d); }});
    v.push_back({"emboss_inplace", "emboss", Args({0, 0}), e[0], e[1], 0, 0,
                 [=](TBmp& s, TBmp* d) { s.Emboss(0, 0, d); }});
  }

  // Spray with a known generator state; in place as the script class calls it.
  for (int level : {INT_MIN, -3, 0, 1, 2, 5, 40, INT_MAX})
    for (uint64_t seed : {1ull, 0xDEADBEEFull}) {
      v.push_back({"spray", "spray", Args({0, 0, level, (long long)seed}), 13, 10, 0, 0,
                   [=](TBmp& s, TBmp* d) {
                     SetRandSeed(seed);
                     s.Spray(0, 0, d, level);
                   }});
    }
  v.push_back({"spray_offset", "spray", Args({3, -2, 4, 7}), 13, 10, 9, 12, [](TBmp& s, TBmp* d) {
                 SetRandSeed(7);
                 s.Spray(3, -2, d, 4);
               }});
  return v;
}

class NeighbourhoodModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(NeighbourhoodModel, MatchesModelPixelForPixel) {
  CheckAgainstModel("test_neighbourhood_model.py", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Effects, NeighbourhoodModel, ::testing::ValuesIn(Cases()), CaseName);

// ---- known values ------------------------------------------------------------

Image Apply(const Image& src, const std::function<void(TBmp&)>& fn) {
  TBmp b(false);
  Fill(b, src);
  fn(b);
  return Read(b);
}

TEST(Blur, RadiusZeroCopiesColourAndKeepsDestAlpha) {
  const Image src = MakeTestImage(9, 7, 3);  // the key colour occurs nowhere
  const Image start = MakeTestImage(9, 7, 4);
  TBmp s(false), d(false);
  Fill(s, src);
  Fill(d, start);
  s.SetTransparentColor(TColor(kKey));
  s.Blur(0, 0, &d, 0);
  const Image got = Read(d);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) {
      const Pixel& p = src.at(x, y);
      EXPECT_EQ(got.at(x, y), (Pixel{p.b, p.g, p.r, start.at(x, y).a})) << x << "," << y;
    }
}

TEST(Blur, AllTransparentColourWritesNothingButTheFastPathAverages) {
  const Pixel key = FromColor(kKey, 17);
  const Image src = Uniform(6, 5, key);
  const Image start = MakeTestImage(6, 5, 4);
  {
    TBmp s(true), d(false);
    Fill(s, src);
    Fill(d, start);
    s.SetTransparentColor(TColor(kKey));
    s.Blur(0, 0, &d, 2);
    EXPECT_TRUE(SameImage(start, Read(d), true));
  }
  TBmp s(false), d(false);
  Fill(s, src);
  Fill(d, start);
  s.SetTransparentColor(TColor(kKey));
  s.Blur(0, 0, &d, 1);
  const Image got = Read(d);
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 5; ++x)
      EXPECT_EQ(got.at(x, y), (Pixel{key.b, key.g, key.r, start.at(x, y).a}));
}

TEST(Blur, CornerAveragesOnlyTheWindowInsideTheImage) {
  const Image src = MakeTestImage(8, 8, 9);
  TBmp s(true), d(false);
  Fill(s, src);
  Fill(d, src);
  s.SetTransparentColor(TColor(0x010203));  // not in the picture
  s.Blur(0, 0, &d, 2);
  int sum[3] = {0, 0, 0};
  for (int y = 0; y <= 2; ++y)
    for (int x = 0; x <= 2; ++x) {
      sum[0] += src.at(x, y).b;
      sum[1] += src.at(x, y).g;
      sum[2] += src.at(x, y).r;
    }
  const Pixel got = Read(d).at(0, 0);
  EXPECT_EQ(got.b, sum[0] / 9);
  EXPECT_EQ(got.g, sum[1] / 9);
  EXPECT_EQ(got.r, sum[2] / 9);
}

TEST(Blur, FastPathLeavesTheOuterRingAndWritesOnlyTheCentreOfThreeByThree) {
  const Image src = MakeTestImage(3, 3, 2);
  const Image start = MakeTestImage(3, 3, 8);
  TBmp s(false), d(false);
  Fill(s, src);
  Fill(d, start);
  s.Blur(0, 0, &d, 1);
  Image want = start;
  int sum[3] = {0, 0, 0};
  for (const Pixel& p : src.pixels) sum[0] += p.b, sum[1] += p.g, sum[2] += p.r;
  want.at(1, 1) = {uint8_t(sum[0] / 9), uint8_t(sum[1] / 9), uint8_t(sum[2] / 9), start.at(1, 1).a};
  EXPECT_TRUE(SameImage(want, Read(d), true));
}

// In place the effects keep only a few original rows (or, at an offset, a
// copy of the image); the result must be what reading an untouched source
// gives: images taller than the rows kept, radii up to past the image,
// both blur paths, transparent or not, at the origin and at offsets.
TEST(InPlace, BlurAndGradientGiveWhatAnUntouchedSourceGives) {
  const int sizes[][2] = {{12, 23}, {5, 17}, {1, 9}, {9, 1}, {3, 3}, {31, 40}};
  const int offsets[][2] = {{0, 0}, {2, -1}, {-3, 2}, {0, 4}};
  for (const auto& sz : sizes)
    for (const auto& o : offsets)
      for (int effect = -1; effect <= 40; effect += effect < 5 ? 1 : 35) {
        for (bool transparent : {false, true}) {
          if (effect < 0 && transparent) continue;  // the gradient knows no transparency
          Image src = MakeTestImage(sz[0], sz[1], 6);
          SprinkleKey(src);
          TBmp source(false), copy(false), inPlace(false);
          Fill(source, src);
          Fill(copy, src);
          Fill(inPlace, src);
          for (TBmp* b : {&source, &inPlace}) {
            b->SetTransparent(transparent);
            b->SetTransparentColor(TColor(kKey));
          }
          auto run = [&](TBmp& self, TBmp* dest) {
            if (effect < 0)
              self.MorphologicGradient(o[0], o[1], dest);
            else
              self.Blur(o[0], o[1], dest, effect);
          };
          run(source, &copy);
          run(inPlace, &inPlace);
          EXPECT_TRUE(SameImage(Read(copy), Read(inPlace), true))
              << sz[0] << "x" << sz[1] << " at " << o[0] << "," << o[1]
              << (effect < 0 ? " gradient" : " blur radius " + std::to_string(effect))
              << (transparent ? " transparent" : "");
        }
      }
}

TEST(Blur, HugeRadiusAveragesTheWholeImage) {
  const Image src = MakeTestImage(7, 5, 1);
  TBmp s(true), d(false);
  Fill(s, src);
  Fill(d, src);
  s.SetTransparentColor(TColor(0x010203));
  s.Blur(0, 0, &d, INT_MAX);
  long sum[3] = {0, 0, 0};
  for (const Pixel& p : src.pixels) sum[0] += p.b, sum[1] += p.g, sum[2] += p.r;
  const Image got = Read(d);
  for (const Pixel& p : got.pixels) {
    EXPECT_EQ(p.b, sum[0] / 35);
    EXPECT_EQ(p.r, sum[2] / 35);
  }
}

TEST(CreateEdge, WidthZeroChangesNothing) {
  const Image src = MakeTestImage(6, 6, 3);
  EXPECT_TRUE(SameImage(src, Apply(src, [](TBmp& b) { b.CreateEdge(0, false); }), true));
}

TEST(CreateEdge, WidthOneRaisedOnGrey) {
  const Image got = Apply(Uniform(6, 6, {128, 128, 128, 200}), [](TBmp& b) { b.CreateEdge(1, false); });
  auto grey = [&](int x, int y) { return got.at(x, y).r; };
  EXPECT_EQ(grey(0, 0), 255);
  EXPECT_EQ(grey(5, 0), 128);
  EXPECT_EQ(grey(0, 5), 128);
  EXPECT_EQ(grey(5, 5), 0);
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(grey(i, 0), 228);
    EXPECT_EQ(grey(0, i), 228);
    EXPECT_EQ(grey(i, 5), 28);
    EXPECT_EQ(grey(5, i), 28);
  }
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inner = x >= 2 && x <= 3 && y >= 2 && y <= 3;
      EXPECT_EQ(got.at(x, y).a, inner ? 200 : 0) << x << "," << y;
      if (inner) {
        EXPECT_EQ(got.at(x, y), (Pixel{128, 128, 128, 200}));
      }
      EXPECT_EQ(got.at(x, y).g, got.at(x, y).r);
      EXPECT_EQ(got.at(x, y).b, got.at(x, y).r);
    }
}

TEST(CreateEdge, HugeWidthEnds) {
  const Image got = Apply(MakeTestImage(5, 4, 1), [](TBmp& b) { b.CreateEdge(INT_MAX, true); });
  for (const Pixel& p : got.pixels) EXPECT_EQ(p.a, 0);
}

TEST(MorphologicGradient, UniformGivesBlackWithAlphaZeroInside) {
  const Image start = MakeTestImage(7, 6, 2);
  TBmp s(false), d(false);
  Fill(s, Uniform(7, 6, {40, 80, 120, 255}));
  Fill(d, start);
  s.MorphologicGradient(0, 0, &d);
  const Image got = Read(d);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) {
      const bool interior = x >= 1 && x <= 5 && y >= 1 && y <= 4;
      EXPECT_EQ(got.at(x, y), (interior ? Pixel{0, 0, 0, 0} : start.at(x, y)));
    }
}

TEST(Emboss, GreyGives127AndTheLastRowStays) {
  const Image got = Apply(Uniform(9, 5, {128, 128, 128, 77}), [](TBmp& b) { b.Emboss(0, 0, &b); });
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(got.at(x, y), (y < 4 ? Pixel{127, 127, 127, 77} : Pixel{128, 128, 128, 77}));
}

TEST(Emboss, InPlaceEqualsACopy) {
  const Image src = MakeTestImage(14, 9, 5);
  TBmp s(false), d(false);
  Fill(s, src);
  Fill(d, src);
  s.Emboss(0, 0, &d);
  s.Emboss(0, 0, &s);
  EXPECT_TRUE(SameImage(Read(d), Read(s), true));
}

TEST(Spray, LevelOneKeepsTheImageAndDrawsThreeTimesPerPixel) {
  const Image src = MakeTestImage(11, 7, 5);
  SetRandSeed(42);
  const Image got = Apply(src, [](TBmp& b) { b.Spray(0, 0, &b, 1); });
  EXPECT_TRUE(SameImage(src, got, true));
  const uint64_t after = RandSeed();
  SetRandSeed(42);
  // Three calls per pixel: Random(Level), then twice Random(2r) = Random(0).
  for (int i = 0; i < 11 * 7; ++i) {
    Random(1);
    Random(0);
    Random(0);
  }
  EXPECT_EQ(RandSeed(), after);
}

TEST(Spray, LevelTwoMovesAtMostOneStepRightOrDown) {
  const int w = 16, h = 12;
  Image src;
  src.width = w;
  src.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src.pixels.push_back({uint8_t(x), uint8_t(y), 0, 255});
  SetRandSeed(3);
  const Image got = Apply(src, [](TBmp& b) { b.Spray(0, 0, &b, 2); });
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // In place a pixel may show one that has moved already: its sample
      // lies right of or below it, never left or above.
      const Pixel& p = got.at(x, y);
      EXPECT_GE(p.b, x);
      EXPECT_GE(p.g, y);
    }
}

TEST(Spray, HugeLevelOnTinyImagesEnds) {
  for (const auto& s : std::vector<std::pair<int, int>>{{1, 1}, {1, 9}, {9, 1}}) {
    SetRandSeed(5);
    const Image src = MakeTestImage(s.first, s.second, 1);
    const Image got = Apply(src, [](TBmp& b) { b.Spray(0, 0, &b, INT_MAX); });
    EXPECT_EQ(got.pixels.size(), src.pixels.size());
  }
}

TEST(Neighbourhood, EmptyBitmapsAreLeftAlone) {
  TBmp empty(false), d(false);
  Fill(d, MakeTestImage(4, 4, 1));
  const Image before = Read(d);
  empty.Blur(0, 0, &d, 1);
  empty.Blur(0, 0, &d, 3);
  empty.MorphologicGradient(0, 0, &d);
  empty.Emboss(0, 0, &d);
  empty.Spray(0, 0, &d, 3);
  empty.CreateEdge(3, false);
  EXPECT_TRUE(SameImage(before, Read(d), true));
}

}  // namespace
