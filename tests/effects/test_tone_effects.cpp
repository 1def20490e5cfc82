// The tone and colour effects, each judged against an outside reference on
// a small picture: Pillow lookup tables, numpy, Python's colorsys, netpbm's
// pamflip and pnminvert, ImageMagick's -flop and -flip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "EffectsTestUtil.h"
#include "effects/Bmp_.h"

using namespace efftest;

namespace {

constexpr int kW = 37, kH = 23;  // odd sizes: mirrors keep a middle row and column

struct OracleCase {
  const char* name;
  std::string effect;
  std::vector<int> args;
  std::function<void(TBmp&)> run;
  // What the effect does to alpha: keep it, or write 0.
  bool alphaZero;
};

std::string ArgText(const std::vector<int>& args) {
  std::string s;
  for (int a : args) s += " " + std::to_string(a);
  return s;
}

void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.name; }

class OracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(OracleTest, MatchesReferencePixelForPixel) {
  const OracleCase& c = GetParam();
  TempDir dir;
  const Image src = MakeTestImage(kW, kH, 7);
  WritePPM(dir.File("in.ppm"), src);
  ASSERT_EQ(RunShell(Oracle() + " " + c.effect + " " + ShellQuote(dir.File("in.ppm")) + " " +
                     ShellQuote(dir.File("out.ppm")) + ArgText(c.args)),
            0);
  Image want;
  ASSERT_TRUE(ReadNetpbm(dir.File("out.ppm"), want));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) want.at(x, y).a = c.alphaZero ? 0 : src.at(x, y).a;

  TBmp bmp(false);
  Fill(bmp, src);
  c.run(bmp);
  EXPECT_TRUE(SameImage(want, Read(bmp), true));
}

std::vector<OracleCase> OracleCases() {
  std::vector<OracleCase> cases;
  for (int lum : {0, 40, -255, 255, -17})
    for (int con : {0, 100, -100, 33, -71})
      cases.push_back({"lumcont", "lumcont", {lum, con},
                       [=](TBmp& b) { b.AdjustLumCont(0, 0, &b, lum, con); }, false});
  const int rgbs[][3] = {{0, 0, 0}, {-100, 50, 100}, {-50, -1, 1}, {37, -63, 99}, {100, 100, -100}};
  for (const auto& p : rgbs) {
    const int r = p[0], g = p[1], bl = p[2];
    cases.push_back({"rgb", "rgb", {r, g, bl}, [=](TBmp& b) { b.AdjustRGB(0, 0, &b, r, g, bl); },
                     false});
  }
  for (uint32_t color : {0xFFFFFFu, 0x000000u, 0x804020u, 0x01FF7Fu, 0xFFFFFFFFu})
    cases.push_back({"colorlevel", "colorlevel", {int(color & 0xFFFFFF)},
                     [=](TBmp& b) { b.ColorLevel(color); }, false});
  for (int percent : {0, 1, 50, 99, 100})
    cases.push_back({"bw", "bw", {percent},
                     [=](TBmp& b) { b.BlackAndWhite(0, 0, &b, uint8_t(percent)); }, false});
  const int hs[][2] = {{0, 0}, {128, 128}, {255, 255}, {254, 254}, {300, -20}, {17, 200}, {-5, 255}};
  for (const auto& p : hs) {
    const int hue = p[0], sat = p[1];
    cases.push_back({"colorize", "colorize", {hue, sat},
                     [=](TBmp& b) { b.Colorize(hue, sat); }, true});
  }
  for (int shift : {0, 1, 90, 180, 359, 360, 720, -1, -240, -1000, 12345})
    cases.push_back({"hueshift", "hueshift", {shift}, [=](TBmp& b) { b.HueShift(shift); }, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ToneEffects, OracleTest, ::testing::ValuesIn(OracleCases()),
                         [](const ::testing::TestParamInfo<OracleCase>& info) {
                           std::string n = info.param.name + std::string("_");
                           for (int a : info.param.args)
                             n += (a < 0 ? "m" : "") + std::to_string(a < 0 ? -int64_t(a) : a) + "_";
                           n += std::to_string(info.index);
                           return n;
                         });

// ---- netpbm and ImageMagick ----------------------------------------------

struct ToolCase {
  const char* name;
  std::string command;  // %in and %out are replaced
  std::function<void(TBmp&)> run;
  bool pam;  // the tool keeps alpha (PAM in and out)
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class ToolTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolTest, MatchesTool) {
  const ToolCase& c = GetParam();
  const std::string tool = c.command.substr(0, c.command.find(' '));
  if (!ToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  for (const auto& [w, h] : {std::pair{kW, kH}, std::pair{2, 2}, std::pair{1, 5}, std::pair{6, 1}}) {
    const Image src = MakeTestImage(w, h, 3);
    const std::string in = dir.File(c.pam ? "in.pam" : "in.ppm");
    const std::string out = dir.File(c.pam ? "out.pam" : "out.ppm");
    if (c.pam) WritePAM(in, src);
    else WritePPM(in, src);
    std::string cmd = c.command;
    cmd.replace(cmd.find("%in"), 3, ShellQuote(in));
    cmd.replace(cmd.find("%out"), 4, ShellQuote(out));
    ASSERT_EQ(RunShell(cmd), 0) << cmd;
    Image want;
    ASSERT_TRUE(ReadNetpbm(out, want)) << cmd;
    TBmp bmp(false);
    Fill(bmp, src);
    c.run(bmp);
    EXPECT_TRUE(SameImage(want, Read(bmp), c.pam)) << c.name << " on " << w << "x" << h;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mirrors, ToolTest,
    ::testing::Values(
        ToolCase{"MirrorV_pamflip", "pamflip -lr %in > %out", [](TBmp& b) { b.MirrorV(); }, true},
        ToolCase{"MirrorH_pamflip", "pamflip -tb %in > %out", [](TBmp& b) { b.MirrorH(); }, true},
        ToolCase{"MirrorV_convert", "convert %in -flop PAM:%out", [](TBmp& b) { b.MirrorV(); },
                 true},
        ToolCase{"MirrorH_convert", "convert %in -flip PAM:%out", [](TBmp& b) { b.MirrorH(); },
                 true},
        ToolCase{"Negative_pnminvert", "pnminvert %in > %out",
                 [](TBmp& b) { b.Negative(0, 0, &b); }, false}),
    [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

TEST(Negative, WritesAlphaZero) {
  TBmp bmp(false);
  Fill(bmp, MakeTestImage(9, 4));
  bmp.Negative(0, 0, &bmp);
  for (const Pixel& p : Read(bmp).pixels) EXPECT_EQ(p.a, 0);
}

// ---- the effects' own corner cases ----------------------------------------

Image One(Pixel p) {
  Image im;
  im.width = im.height = 1;
  im.pixels = {p};
  return im;
}

Pixel RunOn(Pixel p, const std::function<void(TBmp&)>& fn) {
  TBmp bmp(false);
  Fill(bmp, One(p));
  fn(bmp);
  return Read(bmp).at(0, 0);
}

TEST(BlackAndWhite, MovesTowardGreyByPercent) {
  const Pixel red{0, 0, 255, 77};
  EXPECT_EQ(RunOn(red, [](TBmp& b) { b.BlackAndWhite(0, 0, &b, 100); }), (Pixel{84, 84, 85, 77}));
  EXPECT_EQ(RunOn(red, [](TBmp& b) { b.BlackAndWhite(0, 0, &b, 50); }), (Pixel{42, 42, 170, 77}));
  EXPECT_EQ(RunOn(red, [](TBmp& b) { b.BlackAndWhite(0, 0, &b, 0); }), red);
}

TEST(AdjustLumCont, ContrastAndLuminosity) {
  auto run = [](uint8_t c, int lum, int con) {
    return RunOn(Pixel{c, c, c, 9}, [=](TBmp& b) { b.AdjustLumCont(0, 0, &b, lum, con); }).g;
  };
  EXPECT_EQ(run(0, 0, 100), 0);
  EXPECT_EQ(run(200, 0, 100), 255);
  EXPECT_EQ(run(77, 0, 0), 77);
  EXPECT_EQ(run(10, 0, -100), 128);
  EXPECT_EQ(run(250, 50, -100), 178);
  EXPECT_EQ(run(100, -255, 0), 0);
}

TEST(AdjustRGB, TruncatesBeforeAdding) {
  EXPECT_EQ(RunOn(Pixel{1, 1, 1, 5}, [](TBmp& b) { b.AdjustRGB(0, 0, &b, -50, -50, -50); }),
            (Pixel{1, 1, 1, 5}));
  EXPECT_EQ(RunOn(Pixel{30, 200, 100, 5}, [](TBmp& b) { b.AdjustRGB(0, 0, &b, -100, 100, 100); }),
            (Pixel{60, 255, 0, 5}));
}

TEST(ColorLevel, WhiteDividesBy256) {
  EXPECT_EQ(RunOn(Pixel{255, 1, 255, 42}, [](TBmp& b) { b.ColorLevel(0xFFFFFF); }),
            (Pixel{254, 0, 254, 42}));
}

TEST(Colorize, SaturatedMidGreyIsNotBlack) {
  // With Sat 255 the saturation passed on is a little above 1, and the
  // strongest channel comes out above 255: it is clamped, not wrapped.
  const Pixel p = RunOn(Pixel{128, 128, 128, 200}, [](TBmp& b) { b.Colorize(0, 255); });
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.a, 0);
}

TEST(Colorize, RectIsCutToTheBitmap) {
  TBmp bmp(false);
  const Image src = MakeTestImage(6, 5);
  Fill(bmp, src);
  bmp.ColorizeRect(RECT{-3, 2, 3, 99}, 100, 100);
  const Image got = Read(bmp);
  TBmp full(false);
  Fill(full, src);
  full.Colorize(100, 100);
  const Image all = Read(full);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(got.at(x, y), (y >= 2 && x <= 3) ? all.at(x, y) : src.at(x, y)) << x << "," << y;
}

TEST(HueShift, NegativeShiftWrapsIntoTheCircle) {
  // -240 degrees from red is +120: green (the 1/359 steps leave a trace of
  // blue), not a wrapped-over colour.
  const Pixel green = RunOn(Pixel{0, 0, 255, 3}, [](TBmp& b) { b.HueShift(-240); });
  EXPECT_EQ(green, (Pixel{1, 255, 0, 0}));
  EXPECT_EQ(green, RunOn(Pixel{0, 0, 255, 3}, [](TBmp& b) { b.HueShift(120); }));
  EXPECT_EQ(RunOn(Pixel{0, 0, 255, 3}, [](TBmp& b) { b.HueShift(-2147483647 - 1); }).a, 0);
  EXPECT_EQ(RunOn(Pixel{0, 0, 255, 3}, [](TBmp& b) { b.HueShift(2147483647); }).a, 0);
}

TEST(HueShift, GreyStaysGrey) {
  for (uint8_t v : {0, 1, 127, 128, 255}) {
    const Pixel p = RunOn(Pixel{v, v, v, 99}, [](TBmp& b) { b.HueShift(77); });
    EXPECT_EQ(p, (Pixel{v, v, v, 0}));
  }
}

TEST(HueShift, CacheDoesNotMixColours) {
  // Many distinct colours through the memo: the result must equal the
  // colour-by-colour result everywhere.
  const Image src = MakeTestImage(300, 200, 11);
  TBmp all(false);
  Fill(all, src);
  all.HueShift(45);
  const Image got = Read(all);
  for (int i = 0; i < 400; ++i) {
    const int x = int(Hash(uint32_t(i)) % 300), y = int(Hash(uint32_t(i) + 999) % 200);
    EXPECT_EQ(got.at(x, y), RunOn(src.at(x, y), [](TBmp& b) { b.HueShift(45); })) << x << "," << y;
  }
}

TEST(Mirrors, TwiceRestores) {
  const Image src = MakeTestImage(5, 4);
  for (auto fn : {&TBmp::MirrorV, &TBmp::MirrorH}) {
    TBmp bmp(false);
    Fill(bmp, src);
    (bmp.*fn)();
    EXPECT_FALSE(SameImage(src, Read(bmp), true));
    (bmp.*fn)();
    EXPECT_TRUE(SameImage(src, Read(bmp), true));
  }
}

// Source and destination: only the pixels whose destination lies inside
// Dest are processed; nothing else of Dest is written.
struct PlacementCase {
  int x, y, dw, dh;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, OnlyPixelsInsideDest) {
  const PlacementCase c = GetParam();
  const Image src = MakeTestImage(7, 5, 2);
  const Image destStart = MakeTestImage(c.dw, c.dh, 9);
  using Op = std::function<void(TBmp&, int, int, TBmp*)>;
  const Op ops[] = {
      [](TBmp& s, int x, int y, TBmp* d) { s.BlackAndWhite(x, y, d, 60); },
      [](TBmp& s, int x, int y, TBmp* d) { s.AdjustLumCont(x, y, d, 20, 30); },
      [](TBmp& s, int x, int y, TBmp* d) { s.AdjustRGB(x, y, d, 10, -20, 30); },
      [](TBmp& s, int x, int y, TBmp* d) { s.Negative(x, y, d); },
  };
  for (const Op& op : ops) {
    // The expected result: each source pixel run through the same effect in
    // place on its own, then put at its destination.
    TBmp self(false), dest(false);
    Fill(self, src);
    Fill(dest, destStart);
    op(self, c.x, c.y, &dest);
    const Image got = Read(dest);
    TBmp whole(false);
    Fill(whole, src);
    op(whole, 0, 0, &whole);
    const Image done = Read(whole);
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) {
        const int64_t sx = int64_t(x) - c.x, sy = int64_t(y) - c.y;
        const bool inside = sx >= 0 && sy >= 0 && sx < 7 && sy < 5;
        Pixel want = inside ? done.at(int(sx), int(sy)) : destStart.at(x, y);
        // The first three keep the destination's alpha.
        if (inside && &op != &ops[3]) want.a = destStart.at(x, y).a;
        EXPECT_EQ(got.at(x, y), want) << "op " << (&op - ops) << " at " << x << "," << y;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Placement, PlacementTest,
                         ::testing::Values(PlacementCase{0, 0, 7, 5}, PlacementCase{0, 0, 3, 2},
                                           PlacementCase{2, 1, 7, 5}, PlacementCase{-3, -2, 7, 5},
                                           PlacementCase{5, -1, 9, 9}, PlacementCase{100, 0, 7, 5},
                                           PlacementCase{-2147483647, 2147483647, 4, 4}),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                           // "at_m3_m2_in_7x5": m for a minus, which a test name cannot hold.
                           const auto n = [](int v) {
                             return (v < 0 ? "m" : "") + std::to_string(std::abs(int64_t(v)));
                           };
                           const PlacementCase& c = info.param;
                           return "at_" + n(c.x) + "_" + n(c.y) + "_in_" + std::to_string(c.dw) + "x" +
                                  std::to_string(c.dh);
                         });

TEST(Transparency, FirstThreeSkipTheTransparentColour) {
  Image src = MakeTestImage(4, 3);
  src.at(2, 1) = {10, 20, 30, 40};
  src.at(0, 0) = {10, 20, 30, 41};
  src.at(1, 1) = {200, 10, 60, 5};
  using Op = std::function<void(TBmp&)>;
  const Op skipping[] = {
      [](TBmp& b) { b.BlackAndWhite(0, 0, &b, 100); },
      [](TBmp& b) { b.AdjustLumCont(0, 0, &b, 90, 50); },
      [](TBmp& b) { b.AdjustRGB(0, 0, &b, 100, -50, 70); },
  };
  for (const Op& op : skipping) {
    TBmp bmp(true);
    Fill(bmp, src);
    bmp.SetTransparentColor(TColor(30 | 20 << 8 | 10 << 16));
    op(bmp);
    const Image got = Read(bmp);
    EXPECT_EQ(got.at(2, 1), src.at(2, 1));
    EXPECT_EQ(got.at(0, 0), src.at(0, 0));
    EXPECT_NE(got.at(1, 1), src.at(1, 1));

    TBmp opaque(false);
    Fill(opaque, src);
    opaque.SetTransparentColor(TColor(30 | 20 << 8 | 10 << 16));
    op(opaque);
    EXPECT_NE(Read(opaque).at(2, 1), src.at(2, 1));
  }
  // The others do not look at it.
  TBmp neg(true);
  Fill(neg, src);
  neg.SetTransparentColor(TColor(30 | 20 << 8 | 10 << 16));
  neg.Negative(0, 0, &neg);
  EXPECT_EQ(Read(neg).at(2, 1), (Pixel{245, 235, 225, 0}));
}

TEST(EmptyBitmap, EveryEffectLeavesItAlone) {
  for (auto [w, h] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
    TBmp b(false);
    b.SetWidth(w);
    b.SetHeight(h);
    b.BlackAndWhite(0, 0, &b, 100);
    b.AdjustLumCont(0, 0, &b, 10, 10);
    b.AdjustRGB(0, 0, &b, 10, 10, 10);
    b.Negative(0, 0, &b);
    b.ColorLevel(0x123456);
    b.Colorize(10, 10);
    b.HueShift(10);
    b.MirrorV();
    b.MirrorH();
    EXPECT_EQ(b.Width(), w);
    EXPECT_EQ(b.Height(), h);
  }
}

}  // namespace
