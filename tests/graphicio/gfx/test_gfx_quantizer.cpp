// The octree quantiser against the reference model and the cases its rules
// pin down.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "gfx_test_util.h"
#include "graphicio/gfx/gfx_colorquantizer.h"
#include "graphicio/gfx/gfx_dib.h"
#include "graphicio/gfx/gfx_errors.h"

using namespace gfxtest;

namespace {

std::vector<RGBQUAD> TableOf(TColorQuantizer& q) {
  std::vector<RGBQUAD> t(size_t(q.ColorLimit()));
  q.BuildColorTable(t);
  t.resize(size_t(q.LeafTotal()));
  return t;
}

std::vector<RGBQUAD> Quantize(const Image& img, int limit, int depth) {
  auto bmp = MakeBitmap(img);
  TDIBReader reader(bmp.get(), pf24bit);
  TColorQuantizer q(limit, depth);
  EXPECT_TRUE(q.AddImage(reader));
  EXPECT_LE(q.LeafTotal(), limit);
  return TableOf(q);
}

std::string Text(const std::vector<RGBQUAD>& t) {
  std::ostringstream out;
  for (const RGBQUAD& e : t) out << int(e.rgbRed) << " " << int(e.rgbGreen) << " " << int(e.rgbBlue) << "\n";
  out << "leaves " << t.size() << "\n";
  return out.str();
}

std::string ModelText(const Image& img, int limit, int depth, const std::string& name) {
  auto dir = TempDir("quant-" + name);
  WritePPM(dir / "in.ppm", img);
  std::string out;
  for (const std::string& line :
       RunModel("quantize " + Quote(dir / "in.ppm") + " " + std::to_string(limit) + " " + std::to_string(depth)))
    out += line + "\n";
  return out;
}

// A row of pixels from a list of colours.
Image Row(const std::vector<Rgb>& colours) {
  Image img = Uniform(int(colours.size()), 1, {0, 0, 0});
  img.Pixels = colours;
  return img;
}

}  // namespace

TEST(ColorQuantizer, OneColourGivesOneEntry) {
  auto t = Quantize(Uniform(7, 5, {12, 200, 99}), 256, 8);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].rgbRed, 12);
  EXPECT_EQ(t[0].rgbGreen, 200);
  EXPECT_EQ(t[0].rgbBlue, 99);
  EXPECT_EQ(t[0].rgbReserved, 0);
}

TEST(ColorQuantizer, TwoColoursOneBitApartMergeToTheirTruncatedMean) {
  auto t = Quantize(Row({{10, 20, 30}, {10, 20, 31}}), 1, 8);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].rgbBlue, 30);  // (30 + 31) / 2, remainder dropped
  EXPECT_EQ(t[0].rgbRed, 10);
  EXPECT_EQ(Text(t), ModelText(Row({{10, 20, 30}, {10, 20, 31}}), 1, 8, "two"));
}

TEST(ColorQuantizer, LeavesComeInPathOrderAsBlueGreenRedZero) {
  auto t = Quantize(Row({{255, 0, 0}, {0, 0, 255}}), 256, 8);
  ASSERT_EQ(t.size(), 2u);
  // Blue's path starts with child 1, red's with child 4.
  EXPECT_EQ(t[0].rgbBlue, 255);
  EXPECT_EQ(t[0].rgbRed, 0);
  EXPECT_EQ(t[1].rgbRed, 255);
  EXPECT_EQ(t[1].rgbReserved, 0);
}

TEST(ColorQuantizer, NeverMoreLeavesThanTheLimit) {
  TColorQuantizer q(256, 8);
  for (int i = 0; i < 300; ++i) {
    q.AddColor(uint8_t(i * 37), uint8_t(i * 11 + 3), uint8_t(i));
    ASSERT_LE(q.LeafTotal(), 256) << i;
  }
  EXPECT_GT(q.LeafTotal(), 0);
}

TEST(ColorQuantizer, FewerColoursThanTheLimitEachKeepALeaf) {
  std::vector<Rgb> colours;
  for (int i = 0; i < 40; ++i) colours.push_back({uint8_t(i * 6), uint8_t(255 - i * 5), uint8_t(i * i % 256)});
  auto t = Quantize(Row(colours), 256, 8);
  ASSERT_EQ(t.size(), 40u);
  std::set<uint32_t> want, got;
  for (const Rgb& c : colours) want.insert(uint32_t(c.R) << 16 | c.G << 8 | c.B);
  for (const RGBQUAD& e : t) got.insert(uint32_t(e.rgbRed) << 16 | e.rgbGreen << 8 | e.rgbBlue);
  EXPECT_EQ(got, want);
}

// The merge order (deepest level first, the node made last first) decides
// which colours survive; the model keeps its own lists and must agree.
TEST(ColorQuantizer, MergeOrderMatchesTheModel) {
  struct Case { const char* name; Image img; int limit; int depth; };
  const Case cases[] = {
      {"photo16", PhotoLike(37, 23), 16, 8},
      {"photo5", PhotoLike(37, 23), 5, 8},
      {"photo1", PhotoLike(11, 7), 1, 8},
      {"photo256", PhotoLike(40, 30), 256, 8},
      {"flat3", FlatGraphic(20, 16), 3, 8},
      {"gradient-depth3", Gradient(25, 19), 12, 3},
      {"gradient-depth1", Gradient(25, 19), 4, 1},
      {"gradient-depth0", Gradient(9, 9), 2, 0},
      {"photo-depth5", PhotoLike(33, 21), 64, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(Quantize(c.img, c.limit, c.depth)), ModelText(c.img, c.limit, c.depth, c.name)) << c.name;
}

TEST(ColorQuantizer, AddImageAddsToTheSameTree) {
  auto a = MakeBitmap(Uniform(3, 3, {200, 0, 0}));
  auto b = MakeBitmap(Uniform(2, 2, {0, 0, 200}));
  TDIBReader ra(a.get(), pf24bit), rb(b.get(), pf24bit);
  TColorQuantizer q(256, 8);
  q.AddImage(ra);
  q.AddImage(rb);
  EXPECT_EQ(q.LeafTotal(), 2);
}

// 9,000,000 pixels in one leaf: channel totals pass 2^31 and must not wrap.
TEST(ColorQuantizer, HugeLeavesKeepTheirMean) {
  TColorQuantizer q(256, 8);
  for (int i = 0; i < 3000 * 3000; ++i) q.AddColor(255, 255, 255);
  auto t = TableOf(q);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].rgbRed, 255);
  EXPECT_EQ(t[0].rgbGreen, 255);
  EXPECT_EQ(t[0].rgbBlue, 255);

  // Merged leaves sum their children's totals in the same width.
  TColorQuantizer m(1, 8);
  for (int i = 0; i < 3000 * 3000; ++i) m.AddColor(254 + (i & 1), 255, 255);
  auto tm = TableOf(m);
  ASSERT_EQ(tm.size(), 1u);
  EXPECT_EQ(tm[0].rgbRed, 254);  // (254 + 255) / 2 truncated
  EXPECT_EQ(tm[0].rgbGreen, 255);
}

TEST(ColorQuantizer, RefusesDepthsAndLimitsItCannotHold) {
  for (int depth : {9, 100, -1}) EXPECT_THROW(TColorQuantizer(256, depth), GFXException) << depth;
  for (int limit : {0, -5}) EXPECT_THROW(TColorQuantizer(limit, 8), GFXException) << limit;
  EXPECT_NO_THROW(TColorQuantizer(1, 8));
}

TEST(ColorQuantizer, ATableTooShortIsRefused) {
  TColorQuantizer q(8, 8);
  for (int i = 0; i < 5; ++i) q.AddColor(uint8_t(i * 50), 0, 0);
  std::vector<RGBQUAD> small(3);
  EXPECT_THROW(q.BuildColorTable(small), GFXException);
}

TEST(ColorQuantizer, AnEmptyTreeWritesNothing) {
  TColorQuantizer q(16, 8);
  std::vector<RGBQUAD> t(16);
  q.BuildColorTable(t);
  EXPECT_EQ(q.LeafTotal(), 0);
}
