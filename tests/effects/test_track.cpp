// The sorted value set, the colour census (against Pillow's getcolors and
// ImageMagick's -unique-colors) and colour tracking (against a Python model
// and the pinned results), directly and through the kit.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "EffectsTestUtil.h"
#include "effects/Bmp_.h"
#include "effects/ListEnt.h"
#include "effects/OrvixGraphicEffectUnit.h"
#include "platform/dxlib/DXLib.h"
#include "tests/platform/dxlib/FakeHost.h"
#include "tests/support/TestSupport.h"

ORVIX_XTRA_EXPORT int OrvixXtraLoad(moa::IHost* host, const char* ownPath);
ORVIX_XTRA_EXPORT void OrvixXtraUnload();
ORVIX_XTRA_EXPORT moa::IObject* OrvixXtraCreate(const uint8_t id[16]);
ORVIX_XTRA_EXPORT void OrvixXtraDestroy(moa::IObject* obj);

using namespace efftest;

namespace {

constexpr Pixel kWhite{255, 255, 255, 0}, kBlack{0, 0, 0, 0};

using orvix::test::CommandText;

void Box(Image& im, int x0, int y0, int x1, int y1, Pixel p) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) im.at(x, y) = p;
}

std::string Track(const Image& im, uint32_t color, int range, int padding, bool match) {
  TBmp b(false);
  Fill(b, im);
  std::string text;
  TOrvixGraphicEffect::TrackColorBounds(b, color, range, padding, match, text);
  return text;
}

std::string Census(const Image& im, int* count = nullptr) {
  TBmp b(false);
  Fill(b, im);
  TListEnt set;
  ColorCensus(b, set);
  if (count) *count = set.Count();
  return ColorListText(set);
}

// ---- the value set -----------------------------------------------------------

TEST(ListEnt, KeepsDistinctValuesInSignedOrder) {
  TListEnt set;
  for (int32_t v : {5, -3, 5, INT32_MAX, 0, INT32_MIN, -3, 7, 0}) set.Add(v);
  ASSERT_EQ(set.Count(), 6);
  const int32_t want[] = {INT32_MIN, -3, 0, 5, 7, INT32_MAX};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(set.Value(i), want[i]);
  EXPECT_EQ(set.IndexOf(7), 4);
  EXPECT_EQ(set.IndexOf(6), -1);
  int index = -1;
  EXPECT_FALSE(set.Find(6, index));
  EXPECT_EQ(index, 4);  // where it would go
  EXPECT_FALSE(set.Find(INT32_MIN + 1, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(set.Find(-100, index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(set.Find(INT32_MAX, index));
  EXPECT_EQ(index, 5);
  set.Clear();
  EXPECT_EQ(set.Count(), 0);
  EXPECT_FALSE(set.Find(1, index));
  EXPECT_EQ(index, 0);
  set.Add(1);  // still usable after clearing; the destructor frees the cell
  EXPECT_EQ(set.IndexOf(1), 0);
}

TEST(ListEnt, FreesItsCellsThroughThePlatformList) {
  // Cleared and destroyed as a plain list, the set still frees its cells
  // (the leak checker of the sanitizer build would see them otherwise).
  std::unique_ptr<TList> list = std::make_unique<TListEnt>();
  auto& set = static_cast<TListEnt&>(*list);
  for (int32_t v : {3, 1, 2}) set.Add(v);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  for (int32_t v : {9, 8}) set.Add(v);
  EXPECT_EQ(set.Value(0), 8);
  list.reset();
}

TEST(ListEnt, ManyValuesStaySorted) {
  TListEnt set;
  uint32_t v = 1;
  for (int i = 0; i < 3000; ++i) {
    v = v * 1664525u + 1013904223u;
    set.Add(int32_t(v >> 20) - 2048);  // repeats on purpose
  }
  for (int i = 1; i < set.Count(); ++i) ASSERT_LT(set.Value(i - 1), set.Value(i));
  for (int i = 0; i < set.Count(); ++i) ASSERT_EQ(set.IndexOf(set.Value(i)), i);
}

// ---- census ------------------------------------------------------------------

TEST(Census, PinnedLists) {
  Image rgb = Uniform(3, 1, kBlack);
  rgb.at(0, 0) = {0, 0, 255, 0};
  rgb.at(1, 0) = {0, 255, 0, 0};
  rgb.at(2, 0) = {255, 0, 0, 0};
  int count = 0;
  EXPECT_EQ(Census(rgb, &count), "[[#R:0,#G:0,#B:255],[#R:0,#G:255,#B:0],[#R:255,#G:0,#B:0]]");
  EXPECT_EQ(count, 3);

  Image two = Uniform(2, 1, kBlack);
  two.at(0, 0) = {255, 0, 0, 0};
  two.at(1, 0) = {0, 0, 255, 0};
  EXPECT_EQ(Census(two), "[[#R:0,#G:0,#B:255],[#R:255,#G:0,#B:0]]");

  // Alpha counts, and values of alpha 128 or more sort first.
  Image alpha = Uniform(3, 1, Pixel{0, 0, 255, 0});
  alpha.at(1, 0) = {0, 0, 255, 255};
  alpha.at(2, 0) = {0, 255, 0, 127};
  EXPECT_EQ(Census(alpha, &count),
            "[[#R:255,#G:0,#B:0],[#R:255,#G:0,#B:0],[#R:0,#G:255,#B:0]]");
  EXPECT_EQ(count, 3);
}

TEST(Census, EmptyImageGivesNothing) {
  TBmp b(false);
  TListEnt set;
  ColorCensus(b, set);
  EXPECT_EQ(set.Count(), 0);
  EXPECT_EQ(ColorListText(set), "[]");
  std::string text;
  TOrvixGraphicEffect::TrackColorBounds(b, 0, 255, 1, true, text);
  EXPECT_EQ(text, "[]");
}

// A picture of a few colours (and alphas), so that values repeat.
Image FewColours(int w, int h, uint32_t seed, bool withAlpha) {
  Image im = Uniform(w, h, kBlack);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = Hash(uint32_t(y * w + x) + seed);
      const uint8_t c = uint8_t((v % 6) * 51);
      im.at(x, y) = {c, uint8_t((v >> 8) % 3 * 127), uint8_t(255 - c),
                     withAlpha ? uint8_t((v >> 16) % 4 * 85) : uint8_t(0)};
    }
  return im;
}

TEST(Census, MatchesPillowGetcolors) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    const Image im = FewColours(41, 29, seed, seed != 3);
    TempDir dir;
    // Raw RGBA bytes: this Pillow reads no P7 files.
    {
      std::ofstream f(dir.File("in.rgba"), std::ios::binary);
      for (const Pixel& p : im.pixels) {
        const char rgba[4] = {char(p.r), char(p.g), char(p.b), char(p.a)};
        f.write(rgba, 4);
      }
    }
    // Pillow's own census; the order and the text made from it here.
    const std::string want = CommandText(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "im = Image.frombytes('RGBA', (int(sys.argv[2]), int(sys.argv[3])), "
        "open(sys.argv[1], 'rb').read()); c = im.getcolors(1 << 24); "
        "key = lambda p: (p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2]) - ((p[3] >> 7) << 32); "
        "vs = sorted((p for n, p in c), key=key); "
        "print(len(vs)); print('[' + ','.join('[#R:%d,#G:%d,#B:%d]' % p[:3] for p in vs) + ']')\" " +
        ShellQuote(dir.File("in.rgba")) + " " + std::to_string(im.width) + " " +
        std::to_string(im.height));
    int count = 0;
    const std::string text = Census(im, &count);
    EXPECT_EQ(std::to_string(count) + "\n" + text, want) << "seed " << seed;
  }
}

TEST(Census, CountMatchesImageMagickUniqueColors) {
  if (!ToolInstalled("convert")) GTEST_SKIP() << "no ImageMagick";
  const Image im = FewColours(37, 23, 9, false);
  TempDir dir;
  WritePPM(dir.File("in.ppm"), im);
  const std::string want = CommandText("convert " + ShellQuote(dir.File("in.ppm")) +
                                   " -unique-colors -format %w info:");
  int count = 0;
  Census(im, &count);
  EXPECT_EQ(std::to_string(count), want);
}

// ---- colour tracking ---------------------------------------------------------

TEST(ColorMatch, LargestChannelDifferenceAgainstRange) {
  const struct {
    uint32_t color, pixel;
    int range;
    bool want;
  } cases[] = {
      {0x000000, 0x000000, 0, true},    {0x000000, 0x000001, 0, false},
      {0x102030, 0x0F2131, 1, true},    {0x102030, 0x0E2030, 1, false},
      {0xFFFFFF, 0x000000, 255, true},  {0xFFFFFF, 0x000000, 254, false},
      {0x000000, 0xFF000000, 0, true},  // alpha plays no part
      {0x123456, 0x123456, -1, false},  // a negative range matches nothing
      {0x00FF00, 0x000000, INT_MAX, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TOrvixGraphicEffect::ColorMatch(c.color, c.pixel, c.range), c.want)
        << std::hex << c.color << " " << c.pixel << " " << std::dec << c.range;
}

TEST(Track, PinnedResults) {
  Image half = Uniform(20, 20, kBlack);
  Box(half, 0, 0, 10, 20, kWhite);
  EXPECT_EQ(Track(half, 0xFFFFFF, 0, 10, true), "[rect(0,0,10,19)]");
  EXPECT_EQ(Track(half, 0xFFFFFF, 0, 10, false), "[rect(10,0,19,19)]");
  // Range 255 matches everything, a negative range nothing.
  EXPECT_EQ(Track(half, 0xFFFFFF, 255, 10, true), "[rect(0,0,19,19)]");
  EXPECT_EQ(Track(half, 0xFFFFFF, 255, 10, false), "[]");
  EXPECT_EQ(Track(half, 0xFFFFFF, -1, 10, true), "[]");
  EXPECT_EQ(Track(half, 0xFFFFFF, -1, 10, false), "[rect(0,0,19,19)]");

  // Two hit cells in a row with a miss between them.
  Image gaps = Uniform(30, 10, kBlack);
  Box(gaps, 0, 0, 10, 10, kWhite);
  Box(gaps, 25, 3, 26, 4, kWhite);
  EXPECT_EQ(Track(gaps, 0xFFFFFF, 0, 10, true), "[rect(0,0,10,9),rect(20,0,29,9)]");

  // Rectangles above one another: centres exactly P apart stay apart, a
  // smaller distance merges.
  Image apart = Uniform(40, 20, kBlack);
  Box(apart, 0, 0, 10, 10, kWhite);
  Box(apart, 10, 10, 20, 20, kWhite);
  EXPECT_EQ(Track(apart, 0xFFFFFF, 0, 10, true), "[rect(0,0,10,10),rect(10,10,20,19)]");
  Image near = Uniform(40, 20, kBlack);
  Box(near, 0, 0, 10, 10, kWhite);
  Box(near, 0, 10, 20, 20, kWhite);
  EXPECT_EQ(Track(near, 0xFFFFFF, 0, 10, true), "[rect(0,0,20,19)]");

  // The last cell row of a picture that matches everywhere holds cells of
  // height 0: joined, they are absorbed and removed, not answered.
  EXPECT_EQ(Track(Uniform(4, 3, kBlack), 0x000000, 0, 1, true), "[rect(0,0,3,2)]");
  EXPECT_EQ(Track(Uniform(4, 3, kWhite), 0x000000, 0, 1, false), "[rect(0,0,3,2)]");
  EXPECT_EQ(Track(Uniform(6, 2, kBlack), 0x000000, 0, 1, true), "[rect(0,0,5,1)]");

  // A one-pixel-wide image: its rectangles have Left = Right = 0.
  EXPECT_EQ(Track(Uniform(1, 17, kWhite), 0xFFFFFF, 0, 4, true), "[]");
  EXPECT_EQ(Track(Uniform(1, 1, kWhite), 0xFFFFFF, 0, 1, true), "[]");
}

TEST(Track, OnlyPixelsInsideTheImageAreTested) {
  // The cells of the right and bottom edges reach beyond a 25 by 25 white
  // image; the area there is not black.
  const Image white = Uniform(25, 25, kWhite);
  EXPECT_EQ(Track(white, 0x000000, 0, 10, true), "[]");
  EXPECT_EQ(Track(white, 0xFFFFFF, 0, 10, false), "[]");
  EXPECT_EQ(Track(white, 0xFFFFFF, 0, 10, true), "[rect(0,0,24,24)]");
}

TEST(Track, AnyPaddingEnds) {
  Image im = Uniform(7, 5, kBlack);
  Box(im, 2, 1, 4, 3, kWhite);
  const std::string one = Track(im, 0xFFFFFF, 0, 1, true);
  EXPECT_EQ(one, "[rect(2,1,4,3)]");
  for (int p : {0, -1, -1000, INT_MIN}) EXPECT_EQ(Track(im, 0xFFFFFF, 0, p, true), one) << p;
  // One cell as large as can be: cut to the image, no overflow.
  for (int p : {7, 100, INT_MAX - 1, INT_MAX}) {
    EXPECT_EQ(Track(im, 0xFFFFFF, 0, p, true), "[rect(0,0,6,4)]") << p;
    EXPECT_EQ(Track(Uniform(7, 5, kBlack), 0xFFFFFF, 0, p, true), "[]") << p;
  }
}

TEST(Track, MatchesTheModel) {
  const std::string model = "/usr/bin/python3 " + ShellQuote(SourceDir() + "/tests/effects/track_model.py");
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    // Blobs of a few colours on a noisy ground.
    Image im = FewColours(53, 37, seed, true);
    for (int n = 0; n < 6; ++n) {
      const uint32_t v = Hash(seed * 100 + uint32_t(n));
      const int x = int(v % 45), y = int((v >> 8) % 30);
      Box(im, x, y, std::min(53, x + 4 + int(v >> 16) % 12), std::min(37, y + 3 + int(v >> 24) % 9),
          n % 2 ? Pixel{10, 200, 30, 9} : kWhite);
    }
    TempDir dir;
    WritePAM(dir.File("in.pam"), im);
    // Every case in one run of the model, one answer a line.
    std::string args, got;
    std::vector<std::string> names;
    for (uint32_t color : {0xFFFFFFu, 0x1EC80Au, 0x00FF00u})
      for (int range : {0, 20, 130})
        for (int padding : {1, 2, 3, 5, 8, 16, 60})
          for (bool match : {true, false}) {
            const std::string p = std::to_string(color) + " " + std::to_string(range) + " " +
                                  std::to_string(padding) + " " + (match ? "1" : "0");
            args += " " + p;
            names.push_back(p);
            got += (got.empty() ? "" : "\n") + Track(im, color, range, padding, match);
          }
    const std::string want = CommandText(model + " " + ShellQuote(dir.File("in.pam")) + args);
    std::istringstream w(want), g(got);
    std::string wl, gl;
    for (const std::string& name : names) {
      std::getline(w, wl);
      std::getline(g, gl);
      ASSERT_EQ(gl, wl) << "seed " << seed << " colour, range, padding, match: " << name;
    }
  }
}

// ---- through the kit -----------------------------------------------------------

class ReportingMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    fakehost::FakeCast& cast = host.Movie().AddCast("Internal");
    Image im = Uniform(20, 20, kBlack);
    Box(im, 0, 0, 10, 20, kWhite);
    im.at(19, 19) = {0, 0, 255, 200};
    TBmp bmp(false);
    Fill(bmp, im);
    cast.AddImageMember("pic", bmp);
    ASSERT_EQ(OrvixXtraLoad(&host, "/tmp/OrvixGraphicEffect.x32"), 0);
    const TDXClassID id = ParseClassID("{B2A45AA0-EB29-4D37-A09E-512C1D37BFCF}");
    object = OrvixXtraCreate(id.data());
    ASSERT_NE(object, nullptr);
  }
  void TearDown() override {
    if (object) OrvixXtraDestroy(object);
    OrvixXtraUnload();
  }
  moa::Value Call(int method, std::vector<moa::Value> args) {
    moa::Value r;
    object->AsScript()->Call(method, args, r);
    return r;
  }
  std::vector<moa::Value> Args(std::vector<moa::Value> extra) {
    std::vector<moa::Value> a = {fakehost::StringValue("pic"), fakehost::IntValue(1)};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  fakehost::FakeHost host;
  moa::IObject* object = nullptr;
};

TEST_F(ReportingMethods, AnswerTextsAndCountsAndLeaveTheMemberAlone) {
  const size_t calls = host.Movie().Member(1, 1)->SetMediaCalls().size();
  moa::Value r = Call(18, Args({fakehost::ColorValue(0xFFFFFF), fakehost::IntValue(0),
                                fakehost::IntValue(10)}));
  EXPECT_EQ(r.kind, moa::kString);
  EXPECT_EQ(r.text, "[rect(0,0,10,19)]");
  r = Call(19, Args({fakehost::ColorValue(0xFFFFFF), fakehost::IntValue(0), fakehost::IntValue(10)}));
  EXPECT_EQ(r.text, "[rect(10,0,19,19)]");
  // The colour's red is in the low byte: the one red pixel.
  r = Call(18, Args({fakehost::ColorValue(0x0000FF), fakehost::IntValue(0), fakehost::IntValue(1)}));
  EXPECT_EQ(r.text, "[rect(19,19,19,19)]");
  r = Call(21, Args({}));
  EXPECT_EQ(r.kind, moa::kInteger);
  EXPECT_EQ(r.integer, 3);
  r = Call(25, Args({}));
  EXPECT_EQ(r.text, "[[#R:255,#G:0,#B:0],[#R:0,#G:0,#B:0],[#R:255,#G:255,#B:255]]");
  EXPECT_EQ(host.Movie().Member(1, 1)->SetMediaCalls().size(), calls);
}

TEST_F(ReportingMethods, TooFewArgumentsAnswerNothing) {
  moa::Value r = Call(18, Args({fakehost::ColorValue(0xFFFFFF), fakehost::IntValue(0)}));
  EXPECT_EQ(r.kind, moa::kVoid);
  r = Call(21, {fakehost::StringValue("pic")});
  EXPECT_EQ(r.kind, moa::kVoid);
}

}  // namespace
