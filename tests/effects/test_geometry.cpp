// Ripple, rotation, fish-eye and twirl against their Python model (float32
// where the effects store single precision), quarter turns against
// ImageMagick's -rotate, and the values and edge cases the effects are
// known for.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

#include "effects/Bmp_.h"
#include "test_neighbourhood_harness.h"

using namespace efftest;

namespace {

constexpr uint32_t kKey = 0x336699;

void SprinkleKey(Image& im) {
  for (size_t i = 0; i < im.pixels.size(); ++i)
    if (Hash(uint32_t(i) * 31u + 9u) % 5 == 0) im.pixels[i] = FromColor(kKey, im.pixels[i].a);
}

std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::vector<ModelCase> Cases() {
  std::vector<ModelCase> v;
  // Ripple: the key colour is left out both as the pixel and as the sample.
  const int rippleSizes[][4] = {{13, 10, 13, 10}, {13, 10, 9, 12}, {15, 15, 15, 15}, {1, 1, 1, 1},
                                {1, 6, 1, 6},     {6, 1, 6, 1},    {2, 1, 2, 1},     {1, 2, 1, 2}};
  const int rippleArgs[][2] = {{0, 5}, {3, 4}, {-5, 9}, {20, 17}, {1000, -3}, {INT_MAX, 1},
                               {INT_MIN, INT_MAX}, {7, 0}};
  for (const auto& s : rippleSizes)
    for (const auto& a : rippleArgs)
      v.push_back({"ripple", "ripple", Args({0, 0, a[0], a[1], kKey}), s[0], s[1], s[2], s[3],
                   [=](TBmp& self, TBmp* d) {
                     self.SetTransparentColor(TColor(kKey));
                     self.Ripple(0, 0, d, a[0], a[1]);
                   },
                   SprinkleKey});
  // Offsets, also a negative one with a source larger than Dest: pixels
  // then lie farther from the centre than the quarter table reaches.
  const int rippleOffsets[][4] = {{2, -1, 11, 9}, {-4, -3, 8, 6}, {-3, 2, 15, 12}};
  for (const auto& o : rippleOffsets)
    v.push_back({"ripple_offset", "ripple", Args({o[0], o[1], 6, 5, kKey}), 13, 10, o[2], o[3],
                 [=](TBmp& self, TBmp* d) {
                   self.SetTransparentColor(TColor(kKey));
                   self.Ripple(o[0], o[1], d, 6, 5);
                 },
                 SprinkleKey});

  // Rotation about several centres, and into a shifted Dest.
  const float angles[] = {0, 90, -90, 180, 270, 37.5f, -45, 1e9f, 123.456f};
  const int centres[][2] = {{6, 5}, {0, 0}, {-1, 5}, {20, -7}};
  for (float angle : angles)
    for (const auto& c : centres)
      v.push_back({"rotate", "rotate", {"0", "0", Num(angle), std::to_string(c[0]),
                                        std::to_string(c[1]), std::to_string(kKey)},
                   13, 10, 13, 10, [=](TBmp& self, TBmp* d) {
                     self.SetTransparentColor(TColor(kKey));
                     self.Rotate(0, 0, d, angle, c[0], c[1]);
                   }});
  v.push_back({"rotate_offset", "rotate", {"3", "-2", "30", "6", "5", std::to_string(kKey)}, 13, 10,
               11, 9, [](TBmp& self, TBmp* d) {
                 self.SetTransparentColor(TColor(kKey));
                 self.Rotate(3, -2, d, 30, 6, 5);
               }});

  // Fish-eye and twirl: levels that are ordinary, tiny, negative, huge,
  // and ones where the lens formula divides by zero (k = 0, and r = k: a
  // 10-wide Dest with Level 0.5 has k = 5, met by the pixel (3, 4) from the
  // centre).
  const int fishSizes[][4] = {{13, 10, 13, 10}, {10, 10, 10, 10}, {13, 10, 9, 12},
                              {1, 1, 1, 1},     {1, 5, 1, 5},     {5, 1, 3, 2}};
  for (const auto& s : fishSizes)
    for (double level : {1.0, 0.5, 2.25, 0.1, -1.0, 1e30, 0.0, 1e-30})
      v.push_back({"fisheye", "fisheye", {Num(level)}, s[0], s[1], s[2], s[3],
                   [=](TBmp& self, TBmp* d) { self.FishEye(d, level); }});
  for (const auto& s : fishSizes)
    for (int level : {1, 5, -3, 40, 1000000, 0, INT_MIN})
      v.push_back({"twirl", "twirl", Args({level}), s[0], s[1], s[2], s[3],
                   [=](TBmp& self, TBmp* d) { self.Twirl(d, level); }});
  return v;
}

class GeometryModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(GeometryModel, MatchesModelPixelForPixel) {
  CheckAgainstModel("test_geometry_model.py", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Effects, GeometryModel, ::testing::ValuesIn(Cases()), CaseName);

// ---- quarter turns ---------------------------------------------------------

Image Rotated(const Image& src, float angle) {
  TBmp s(false), d(false);
  Fill(s, src);
  d.SetWidth(src.width);
  d.SetHeight(src.height);
  s.Rotate(0, 0, &d, angle, src.width / 2, src.height / 2);
  return Read(d);
}

class QuarterTurns : public ::testing::TestWithParam<int> {};

TEST_P(QuarterTurns, MatchImageMagickRotate) {
  if (!ToolInstalled("convert")) GTEST_SKIP() << "ImageMagick missing";
  const int n = GetParam();
  const Image src = MakeTestImage(n, n, 21);
  TempDir dir;
  WritePAM(dir.File("in.pam"), src);
  for (int angle : {90, 180, 270, -90}) {
    const std::string out = dir.File("out" + std::to_string(angle + 90) + ".pam");
    ASSERT_EQ(RunShell("convert " + ShellQuote(dir.File("in.pam")) + " -rotate " + std::to_string(angle) +
                       " " + ShellQuote(out)),
              0);
    Image want;
    ASSERT_TRUE(ReadNetpbm(out, want));
    EXPECT_TRUE(SameImage(want, Rotated(src, float(angle)), true)) << "angle " << angle;
  }
}

TEST_P(QuarterTurns, FourGiveTheImageBack) {
  const int n = GetParam();
  const Image src = MakeTestImage(n, n, 22);
  Image im = src;
  for (int i = 0; i < 4; ++i) im = Rotated(im, 90);
  EXPECT_TRUE(SameImage(src, im, true));
  im = src;
  for (int i = 0; i < 4; ++i) im = Rotated(im, -90);
  EXPECT_TRUE(SameImage(src, im, true));
}

INSTANTIATE_TEST_SUITE_P(OddSquares, QuarterTurns, ::testing::Values(1, 3, 5, 9, 15, 31),
                         ::testing::PrintToStringParamName());

// ---- known values ------------------------------------------------------------

TEST(Rotate, AngleZeroCopiesAlphaIncluded) {
  const Image src = MakeTestImage(8, 6, 4);
  TBmp s(false), d(false);
  Fill(s, src);
  Fill(d, MakeTestImage(8, 6, 5));
  s.Rotate(0, 0, &d, 0, 3, 2);
  EXPECT_TRUE(SameImage(src, Read(d), true));
}

TEST(Rotate, NinetyMovesThePixelAboveTheCentreToItsRight) {
  const Image src = MakeTestImage(7, 7, 4);
  const Image got = Rotated(src, 90);
  EXPECT_EQ(got.at(4, 3), src.at(3, 2));
}

TEST(Rotate, FortyFiveFillsTheCornersWithTheTransparentColour) {
  const Image src = Uniform(21, 21, {1, 2, 3, 255});
  TBmp s(false), d(false);
  Fill(s, src);
  d.SetWidth(21);
  d.SetHeight(21);
  s.SetTransparentColor(TColor(kKey));
  s.Rotate(0, 0, &d, 45, 10, 10);
  const Image got = Read(d);
  const Pixel key = FromColor(kKey, 0);
  for (auto [x, y] : {std::pair{0, 0}, {20, 0}, {0, 20}, {20, 20}}) EXPECT_EQ(got.at(x, y), key);
  EXPECT_EQ(got.at(10, 10), (Pixel{1, 2, 3, 255}));
  EXPECT_EQ(got.at(10, 0), (Pixel{1, 2, 3, 255}));
}

TEST(Rotate, AngleThatIsNoNumberGivesTheTransparentColour) {
  const Image src = MakeTestImage(5, 4, 1);
  TBmp s(false), d(false);
  Fill(s, src);
  d.SetWidth(5);
  d.SetHeight(4);
  s.SetTransparentColor(TColor(kKey));
  s.Rotate(0, 0, &d, std::numeric_limits<float>::quiet_NaN(), 2, 2);
  for (const Pixel& p : Read(d).pixels) EXPECT_EQ(p, FromColor(kKey, 0));
  s.Rotate(0, 0, &d, std::numeric_limits<float>::infinity(), INT_MAX, INT_MIN);
  for (const Pixel& p : Read(d).pixels) EXPECT_EQ(p, FromColor(kKey, 0));
}

TEST(Ripple, AmplitudeZeroCopiesAllButTheTransparentColour) {
  Image src = MakeTestImage(12, 9, 3);
  SprinkleKey(src);
  const Image start = MakeTestImage(12, 9, 4);
  TBmp s(false), d(false);
  Fill(s, src);
  Fill(d, start);
  s.SetTransparentColor(TColor(kKey));
  s.Ripple(0, 0, &d, 0, 7);
  const Image got = Read(d);
  const Pixel key = FromColor(kKey);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      const Pixel& p = src.at(x, y);
      const bool isKey = p.r == key.r && p.g == key.g && p.b == key.b;
      EXPECT_EQ(got.at(x, y), isKey ? start.at(x, y) : p);
    }
}

TEST(FishEye, WritesTheCentreWithTheCentreAndKeepsDestAlpha) {
  for (double level : {0.3, 1.0, 7.0}) {
    const Image src = MakeTestImage(11, 8, 6);
    const Image start = MakeTestImage(11, 8, 7);
    TBmp s(false), d(false);
    Fill(s, src);
    Fill(d, start);
    s.FishEye(&d, level);
    const Image got = Read(d);
    const Pixel& c = src.at(5, 4);
    EXPECT_EQ(got.at(5, 4), (Pixel{c.b, c.g, c.r, start.at(5, 4).a}));
    for (int i = 0; i < 88; ++i) EXPECT_EQ(got.pixels[size_t(i)].a, start.pixels[size_t(i)].a);
  }
}

TEST(Twirl, HugeLevelIsAQuarterTurnCounterclockwise) {
  if (!ToolInstalled("convert")) GTEST_SKIP() << "ImageMagick missing";
  for (int n : {5, 9, 13}) {
    const Image src = MakeTestImage(n, n, 2);
    TempDir dir;
    WritePAM(dir.File("in.pam"), src);
    ASSERT_EQ(RunShell("convert " + ShellQuote(dir.File("in.pam")) + " -rotate -90 " +
                       ShellQuote(dir.File("out.pam"))), 0);
    Image want;
    ASSERT_TRUE(ReadNetpbm(dir.File("out.pam"), want));
    TBmp s(false), d(false);
    Fill(s, src);
    d.SetWidth(n);
    d.SetHeight(n);
    s.Twirl(&d, INT_MAX);
    // Positions on the border come out a hair below 0 in single precision,
    // where the sampler's weights for negative positions take the
    // neighbour inside: the ring is compared as a turned picture only
    // inside it.
    const Image got = Read(d);
    for (int y = 1; y < n - 1; ++y)
      for (int x = 1; x < n - 1; ++x) {
        const Pixel &w = want.at(x, y), &g = got.at(x, y);
        EXPECT_TRUE(w.r == g.r && w.g == g.g && w.b == g.b) << n << ": " << x << "," << y;
      }
  }
}

TEST(AngleOf, KnownValues) {
  EXPECT_EQ(AngleOf(0, 0), -float(std::numbers::pi / 2));
  EXPECT_EQ(AngleOf(0, 1), float(std::numbers::pi / 2));
  EXPECT_EQ(AngleOf(-1, 0), float(std::numbers::pi));
  EXPECT_EQ(AngleOf(1, 0), 0.0f);
  EXPECT_EQ(AngleOf(-1, -1), float(std::atan(1.0) + std::numbers::pi));
}

TEST(AngleOf, MatchesModel) {
  const float pts[][2] = {{1, 1}, {-3, 2}, {0.5f, -7}, {-0.1f, -0.1f}, {1e-20f, 3}, {-5, 0}, {0, -2}};
  for (const auto& p : pts) {
    TempDir dir;
    const std::string out = dir.File("angle.txt");
    const std::string model = SourceDir() + "/tests/effects/test_geometry_model.py";
    ASSERT_EQ(RunShell("/usr/bin/python3 " + ShellQuote(model) + " angleof " + Num(p[0]) + " " + Num(p[1]) +
                       " > " + ShellQuote(out)),
              0);
    std::ifstream f(out);
    uint32_t bits = 0;
    f >> bits;
    EXPECT_EQ(std::bit_cast<uint32_t>(AngleOf(p[0], p[1])), bits) << p[0] << "," << p[1];
  }
}

TEST(Geometry, EmptyBitmapsAreLeftAlone) {
  TBmp empty(false), d(false);
  Fill(d, MakeTestImage(4, 4, 1));
  const Image before = Read(d);
  empty.Ripple(0, 0, &d, 5, 5);
  empty.FishEye(&d, 1);
  empty.Twirl(&d, 3);
  EXPECT_TRUE(SameImage(before, Read(d), true));
  TBmp s(false);
  Fill(s, MakeTestImage(4, 4, 2));
  s.Ripple(0, 0, &empty, 5, 5);
  s.Rotate(0, 0, &empty, 10, 1, 1);
  s.FishEye(&empty, 1);
  s.Twirl(&empty, 3);
  EXPECT_EQ(empty.Width(), 0);
}

}  // namespace
