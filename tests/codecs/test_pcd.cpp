// The Photo-CD reader: packs of a generator written from the format's
// description in every orientation, and packs ImageMagick writes, against a
// model of the base image's conversion; packs that start inside a stream;
// damaged packs, which raise and answer -2 through OrvixGIOLoad.
#include <gtest/gtest.h>

#include <cmath>

#include "codecs/ImageFormats.h"
#include "tests/codecs/ReaderTestKit.h"

using namespace readertest;

namespace {

Fixtures& Files() {
  static Fixtures f("pcd");
  return f;
}

struct PackCase {
  const char* Name;
  int Width, Height;
};
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.Name; }

// Orientation 1 and 3 turn the image by a quarter (to the left) and three
// quarters; 2 by half a turn.
const PackCase kPacks[] = {{"gen_o0", 768, 512}, {"gen_o1", 512, 768}, {"gen_o2", 768, 512},
                           {"gen_o3", 512, 768}, {"im", 768, 512}};

class PcdPacks : public testing::TestWithParam<PackCase> {};

TEST_P(PcdPacks, GiveTheModelsPixels) {
  const PackCase& c = GetParam();
  auto img = Load<TPCDGraphic>(Files().Read(std::string(c.Name) + ".pcd"));
  EXPECT_EQ(img->PixelFormat(), pf24bit);
  EXPECT_EQ(img->Width(), c.Width);
  EXPECT_EQ(img->Height(), c.Height);
  EXPECT_EQ(CountDifferences(*img, Files().Expected(c.Name)), 0);
}

INSTANTIATE_TEST_SUITE_P(GeneratedAndImageMagick, PcdPacks, testing::ValuesIn(kPacks),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PcdPack, NeutralChromaGivesWhiteAndBlack) {
  auto img = Load<TPCDGraphic>(Files().Read("gen_o0.pcd"));
  const auto* top = static_cast<const uint8_t*>(img->ScanLine(0));
  EXPECT_EQ(Bytes(top, top + 3), (Bytes{255, 255, 255}));
  const auto* third = static_cast<const uint8_t*>(img->ScanLine(2));
  EXPECT_EQ(Bytes(third, third + 3), (Bytes{0, 0, 0}));
}

TEST(PcdPack, IsReadFromWhereTheStreamStands) {
  auto img = Load<TPCDGraphic>(Files().Read("gen_o1.pcd"), 1000);
  EXPECT_EQ(CountDifferences(*img, Files().Expected("gen_o1")), 0);
}

TEST(PcdPack, ImageMagicksPackIsItsPicture) {
  // ImageMagick's writer stores luma without the PhotoYCC scale, so its
  // colours come back brighter; the picture itself, rows and columns in
  // place, must correlate with what it was made from (a pack read upside
  // down or a group off does not).
  auto img = Load<TPCDGraphic>(Files().Read("im.pcd"));
  const RgbaImage ours = orvix::test::BitmapToRgba(*img);
  const RgbaImage source = orvix::test::ReadImageWithPillow(Files().File("im_src.png"));
  ASSERT_EQ(ours.Pixels.size(), source.Pixels.size());
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  const double n = double(ours.Pixels.size() / 4);
  for (size_t i = 0; i < ours.Pixels.size(); i += 4) {
    const double a = ours.Pixels[i] + ours.Pixels[i + 1] + ours.Pixels[i + 2];
    const double b = source.Pixels[i] + source.Pixels[i + 1] + source.Pixels[i + 2];
    sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
  }
  const double corr = (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
  EXPECT_GT(corr, 0.8);
}

TEST(PcdPack, LoadsThroughTheHostAndSavesNothing) {
  ASSERT_TRUE(Files().MakeAll({"gen_o3", "gen_o0"}));
  HostLoader host;
  EXPECT_EQ(host.Load(Files().File("gen_o3.pcd")), 0);
  auto stored = host.Member()->ImageBitmap();
  ASSERT_TRUE(stored);
  EXPECT_EQ(CountDifferences(*stored, Files().Expected("gen_o3")), 0);
  TMemoryStream out;
  TPCDGraphic().SaveToStream(out);
  Load<TPCDGraphic>(Files().Read("gen_o0.pcd"))->SaveToStream(out);
  EXPECT_EQ(out.Size(), 0);
}

// --- damage ----------------------------------------------------------------------

const char* const kWrongFormat = "PCD: wrong image format.";
const char* const kReadError = "Stream read error";

struct DamageCase {
  std::string Name;
  size_t CutAt;  // 0: whole
  size_t PatchAt;
  Bytes Patch;
  std::string Error;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.Name; }

const DamageCase kDamage[] = {
    {"Empty", 1, 0, {}, kReadError},  // cut to one byte
    {"CutBeforeTheTag", 2050, 0, {}, kReadError},
    {"CutBeforeTheOrientation", 194635, 0, {}, kReadError},
    {"CutBeforeTheImage", 196608, 0, {}, kReadError},
    {"CutInTheFirstGroup", 196608 + 1000, 0, {}, kReadError},
    {"CutInTheLastGroup", 786432 - 1, 0, {}, kReadError},
    {"LowerCaseTag", 0, 2048, Text("pcd_ipi"), kWrongFormat},
    {"OneLetterOff", 0, 2054, Text("J"), kWrongFormat},
    {"NoTagAtAll", 0, 2048, Bytes(7, 0), kWrongFormat},
};

class PcdDamagedPacks : public testing::TestWithParam<DamageCase> {};

TEST_P(PcdDamagedPacks, RaiseAndLeaveTheMember) {
  const DamageCase& c = GetParam();
  Bytes data = Files().Read("gen_o0.pcd");
  if (c.CutAt) data = Cut(data, c.CutAt);
  if (!c.Patch.empty()) data = Patched(data, c.PatchAt, c.Patch);
  EXPECT_EQ(LoadError<TPCDGraphic>(data), c.Error);
  EXPECT_TRUE(RefusedThroughHost(data, "pcd"));
}

INSTANTIATE_TEST_SUITE_P(Table, PcdDamagedPacks, testing::ValuesIn(kDamage),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
