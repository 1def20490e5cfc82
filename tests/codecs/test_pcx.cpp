// The PCX reader: files of netpbm's, ImageMagick's and Pillow's writers
// against pcxtoppm's decode, and files of a generator written from the
// format's description (the layouts and palettes no tool writes) against a
// model; damaged files, which raise and answer -2 through OrvixGIOLoad.
#include <gtest/gtest.h>

#include "codecs/ImageFormats.h"
#include "tests/codecs/ReaderTestKit.h"

using namespace readertest;

namespace {

Fixtures& Files() { return FixturesOf("pcx"); }

const FixtureFile kFiles[] = {
    {"np_24", pf24bit},         {"np_8", pf8bit},           {"np_4plane", pf4bit},       {"np_1", pf1bit},
    {"im_24", pf24bit},         {"im_8", pf8bit},           {"im_mono", pf24bit},        {"pil_rgb", pf24bit},
    {"pil_p", pf8bit},          {"pil_l", pf8bit},          {"pil_1", pf1bit},           {"gen_4plane", pf4bit},
    {"gen_4plane_grey", pf4bit}, {"gen_4plane_v3", pf4bit}, {"gen_8_v3", pf8bit},        {"gen_8_greymark", pf8bit},
    {"gen_8_raw", pf8bit},      {"gen_8_raw_grey", pf8bit}, {"gen_8_freeruns", pf8bit},  {"gen_24_raw", pf24bit},
    {"gen_1_raw", pf1bit},      {"gen_1_wide_bpl", pf1bit}, {"gen_scr_offset", pf8bit, "scr"},
};

class PcxFiles : public testing::TestWithParam<FixtureFile> {};

TEST_P(PcxFiles, GiveTheReferencePixels) {
  const FixtureFile& c = GetParam();
  ASSERT_TRUE(Files().Make(c.Name)) << "no such fixture";
  auto img = Load<TPCXGraphic>(Files().Read(c));
  EXPECT_EQ(img->PixelFormat(), c.Format);
  EXPECT_EQ(CountDifferences(*img, Files().Expected(c.Name)), 0);
}

INSTANTIATE_TEST_SUITE_P(ToolsAndGenerator, PcxFiles, testing::ValuesIn(kFiles), CaseName<FixtureFile>);

std::vector<PALETTEENTRY> PaletteOf(TBitmap& b) {
  PALETTEENTRY e[256];
  const UINT n = GetPaletteEntries(b.Palette(), 0, 256, e);
  return std::vector<PALETTEENTRY>(e, e + n);
}

TEST(PcxPalette, VersionThreeShowsTheStandardSixteenColoursAtEveryDepth) {
  ASSERT_TRUE(Files().MakeAll({"gen_4plane_v3", "gen_8_v3"}));
  for (const char* name : {"gen_4plane_v3.pcx", "gen_8_v3.pcx"}) {
    auto img = Load<TPCXGraphic>(Files().Read(name));
    const auto e = PaletteOf(*img);
    ASSERT_EQ(e.size(), 16u) << name;
    EXPECT_EQ(e[1].peRed, 128);
    EXPECT_EQ(e[1].peGreen, 0);
    EXPECT_EQ(e[15].peBlue, 255);
  }
}

TEST(PcxPalette, TrueColourHasNone) {
  auto img = Load<TPCXGraphic>(Files().Read("np_24.pcx"));
  EXPECT_EQ(img->Palette(), nullptr);
}

TEST(PcxPalette, LoadsThroughTheHostAndSavesNothing) {
  ASSERT_TRUE(Files().MakeAll({"np_4plane", "np_8"}));
  HostLoader host;
  EXPECT_EQ(host.Load(Files().File("np_4plane.pcx")), 0);
  auto stored = host.Member()->ImageBitmap();
  ASSERT_TRUE(stored);
  EXPECT_EQ(CountDifferences(*stored, Files().Expected("np_4plane")), 0);
  TMemoryStream out;
  Load<TPCXGraphic>(Files().Read("np_8.pcx"))->SaveToStream(out);
  EXPECT_EQ(out.Size(), 0);
}

// --- damage ----------------------------------------------------------------------

const char* const kNotPCX = "Not a PCX or SCR file.";
const char* const kWrongFormat = "PCX: wrong pixel format";
const char* const kReadError = "Stream read error";
const char* const kTooLarge = "Bitmap image is too large";

// A header of the layout and size; pixels and palette follow as the case
// wants.
Bytes Header(int bits, int planes, int width, int height, int bpl, int encoding = 1) {
  Bytes h(128, 0);
  h[0] = 10, h[1] = 5, h[2] = uint8_t(encoding), h[3] = uint8_t(bits);
  h[8] = uint8_t(width - 1), h[9] = uint8_t((width - 1) >> 8);
  h[10] = uint8_t(height - 1), h[11] = uint8_t((height - 1) >> 8);
  h[65] = uint8_t(planes);
  h[66] = uint8_t(bpl), h[67] = uint8_t(bpl >> 8);
  h[68] = 1;
  return h;
}
Bytes Palette256() {
  Bytes p(769, 0x40);
  p[0] = 12;
  return p;
}
// 4 by 3, 256 colours, coded: a run of 4 per row, then the palette.
Bytes Small() { return Header(8, 1, 4, 3, 4) + Bytes{0xC4, 1, 0xC4, 2, 0xC4, 3} + Palette256(); }

std::vector<DamagedFile> DamageCases() {
  const Bytes s = Small();
  std::vector<DamagedFile> c = {
      {"Empty", {}, kReadError},
      {"HeaderOnly", Cut(s, 128), kReadError},
      {"OtherIdentification", Patched(s, 0, {11}), kNotPCX},
      {"TwoBitsOnePlane", Patched(s, 3, {2}), kWrongFormat},
      {"PackedFourBits", Patched(s, 3, {4}), kWrongFormat},
      {"EightBitsFourPlanes", Patched(s, 65, {4}), kWrongFormat},
      {"OneBitThreePlanes", Patched(Patched(s, 3, {1}), 65, {3}), kWrongFormat},
      {"MaximumBelowMinimum", Patched(s, 4, {5, 0}), kNotPCX},
      {"NoRows", Patched(s, 6, {3, 0}), kNotPCX},
      {"LineShorterThanTheWidth", Patched(s, 66, {3, 0}), kNotPCX},
      {"OneBitLineTooShort", Header(1, 1, 17, 1, 2, 0) + Bytes(4, 0), kNotPCX},
      {"AbsurdSize", Header(8, 1, 65535, 65535, 65535) + Bytes(100, 0), kTooLarge},
      {"MoreRowsThanRawData", Header(8, 1, 8000, 8000, 8000, 0) + Bytes(5000, 0), kReadError},
      {"MoreRowsThanCodedData", Header(8, 1, 1000, 1000, 1000) + Bytes(100, 0xFF), kReadError},
      // Literal bytes one pixel each: the data ends before the image does.
      {"CodedDataEndsEarly", Header(8, 1, 20, 20, 20) + Bytes(300, 5), kReadError},
      {"RawTrueColourCut", Header(8, 3, 5, 2, 6, 0) + Bytes(35, 9), kReadError},
      {"RawOneBitCut", Header(1, 1, 9, 4, 2, 0) + Bytes(7, 9), kReadError},
      {"CodedFourPlanesCut", Header(1, 4, 16, 2, 2) + Bytes{0xC8, 0, 0xC7}, kReadError},
      {"RunCutAfterItsCount", Cut(s, 128 + 5), kReadError},
  };
  for (size_t n : {1, 60, 127, 129, 131}) c.push_back({"CutAt" + std::to_string(n), Cut(s, n), kReadError});
  return c;
}

class PcxDamagedFiles : public testing::TestWithParam<DamagedFile> {};

TEST_P(PcxDamagedFiles, RaiseAndLeaveTheMember) { ExpectRefused<TPCXGraphic>(GetParam(), "pcx"); }

INSTANTIATE_TEST_SUITE_P(Table, PcxDamagedFiles, testing::ValuesIn(DamageCases()), CaseName<DamagedFile>);

TEST(PcxDamagedFiles, TheUndamagedOneLoadsItsPalette) {
  auto img = Load<TPCXGraphic>(Small());
  ASSERT_EQ(img->Width(), 4);
  ASSERT_EQ(img->Height(), 3);
  EXPECT_EQ(static_cast<const uint8_t*>(img->ScanLine(2))[3], 3);
  EXPECT_EQ(PaletteOf(*img)[0].peRed, 0x40);
}

TEST(PcxDamagedFiles, WithoutTheMarkerTheLastBytesAreImageData) {
  // Raw 256 colours with the grey mark and no palette: 769 bytes of
  // pixels exactly, every one of them a pixel of the image.
  Bytes h = Header(8, 1, 769, 1, 769, 0);
  h[68] = 2;
  Bytes pixels(769);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 11 == 0 ? 13 : i);
  auto img = Load<TPCXGraphic>(h + pixels);
  const auto* row = static_cast<const uint8_t*>(img->ScanLine(0));
  EXPECT_EQ(Bytes(row, row + 769), pixels);
  EXPECT_EQ(PaletteOf(*img)[200].peRed, 200);
}

}  // namespace
