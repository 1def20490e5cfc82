// The SGI reader: files of netpbm's, ImageMagick's and Pillow's writers,
// coded and verbatim, 8 and 16 bits, against their sources (or the samples
// netpbm wrote), and files of a generator written from the format's
// description (channel counts, dimensions and row orders no tool writes)
// against a model; damaged files, which raise and answer -2 through
// OrvixGIOLoad.
#include <gtest/gtest.h>

#include "codecs/ImageFormats.h"
#include "tests/codecs/ReaderTestKit.h"

using namespace readertest;

namespace {

Fixtures& Files() { return FixturesOf("sgi"); }

const FixtureFile kFiles[] = {
    {"np_rle_rgb", pf24bit},     {"np_verb_rgb", pf24bit},    {"np_rle_grey", pf8bit},
    {"np_verb_grey", pf8bit},    {"np_rle16_rgb", pf24bit},   {"np_verb16_grey", pf8bit},
    {"im_rgb", pf24bit},         {"im_rle_rgb", pf24bit},     {"im_rgba", pf32bit},
    {"im_rle_rgba", pf32bit},    {"im_grey", pf8bit},         {"im_16_rgb", pf24bit},
    {"pil_l", pf8bit},           {"pil_rgb", pf24bit},        {"pil_rgba", pf32bit},
    {"gen_grey_alpha", pf8bit},  {"gen_five", pf8bit},        {"gen_z0", pf8bit},
    {"gen_dim2", pf8bit},        {"gen_dim1", pf8bit},        {"gen_storage2", pf24bit},
    {"gen_reversed", pf32bit},   {"gen_rle16_rgba", pf32bit}, {"gen_verb16_bw", pf8bit, "bw"},
    {"gen_rgba_ext", pf32bit, "rgba"}, {"gen_rgb_ext", pf24bit, "rgb"},
};

class SgiFiles : public testing::TestWithParam<FixtureFile> {};

TEST_P(SgiFiles, GiveTheReferencePixels) {
  const FixtureFile& c = GetParam();
  ASSERT_TRUE(Files().Make(c.Name)) << "no such fixture";
  auto img = Load<TSGIGraphic>(Files().Read(c));
  EXPECT_EQ(img->PixelFormat(), c.Format);
  EXPECT_EQ(CountDifferences(*img, Files().Expected(c.Name), c.Format == pf32bit), 0);
}

INSTANTIATE_TEST_SUITE_P(ToolsAndGenerator, SgiFiles, testing::ValuesIn(kFiles), CaseName<FixtureFile>);

TEST(SgiFile, GreyImagesHaveTheGreyRamp) {
  auto img = Load<TSGIGraphic>(Files().Read("np_rle_grey.sgi"));
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(img->Palette(), 0, 256, e), 256u);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(e[i].peRed == i && e[i].peGreen == i && e[i].peBlue == i) << i;
}

TEST(SgiFile, IsReadFromWhereTheStreamStands) {
  auto img = Load<TSGIGraphic>(Files().Read("gen_reversed.sgi"), 333);
  EXPECT_EQ(CountDifferences(*img, Files().Expected("gen_reversed"), true), 0);
}

TEST(SgiFile, LoadsThroughTheHostUnderEveryExtension) {
  ASSERT_TRUE(Files().MakeAll({"np_rle_rgb", "gen_verb16_bw", "gen_rgba_ext", "gen_rgb_ext"}));
  for (const char* name : {"np_rle_rgb.sgi", "gen_verb16_bw.bw", "gen_rgba_ext.rgba", "gen_rgb_ext.rgb"}) {
    HostLoader host;
    EXPECT_EQ(host.Load(Files().File(name)), 0) << name;
    auto stored = host.Member()->ImageBitmap();
    ASSERT_TRUE(stored);
    const std::string base(name);
    EXPECT_EQ(CountDifferences(*stored, Files().Expected(base.substr(0, base.find('.')))), 0) << name;
  }
}

// --- hand-made files ----------------------------------------------------------

Bytes Header(int storage, int bpc, int dimension, int x, int y, int z) {
  Bytes h(512, 0);
  h[0] = 0x01, h[1] = 0xDA, h[2] = uint8_t(storage), h[3] = uint8_t(bpc);
  h[5] = uint8_t(dimension);
  h[6] = uint8_t(x >> 8), h[7] = uint8_t(x), h[8] = uint8_t(y >> 8), h[9] = uint8_t(y);
  h[10] = uint8_t(z >> 8), h[11] = uint8_t(z);
  return h;
}
Bytes BE32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// 4 by 2, one channel, coded: each row's start and size, then the rows.
Bytes Coded(const Bytes& row0, const Bytes& row1) {
  const uint32_t at = 512 + 16;
  return Header(1, 1, 2, 4, 2, 1) + BE32(at) + BE32(at + uint32_t(row0.size())) + BE32(uint32_t(row0.size())) +
         BE32(uint32_t(row1.size())) + row0 + row1;
}

Bytes Row(TBitmap& b, int y) {
  const auto* p = static_cast<const uint8_t*>(b.ScanLine(y));
  return Bytes(p, p + b.Width());
}

TEST(SgiCoded, RowsStopAtTheWidthAndAtTheirEnd) {
  // Row 0 (the bottom): a run of 9 cut to the width, no end needed. Row 1:
  // two literal samples, then the end: the rest of the row stays black.
  auto img = Load<TSGIGraphic>(Coded({0x09, 7}, {0x82, 1, 2, 0}));
  EXPECT_EQ(Row(*img, 1), (Bytes{7, 7, 7, 7}));
  EXPECT_EQ(Row(*img, 0), (Bytes{1, 2, 0, 0}));
}

TEST(SgiCoded, SixteenBitSamplesKeepTheirHighByte) {
  const uint32_t at = 512 + 8;
  const Bytes row = {0x00, 0x81, 0x12, 0x34, 0x00, 0x03, 0xAB, 0xCD, 0, 0};
  auto img = Load<TSGIGraphic>(Header(1, 2, 2, 4, 1, 1) + BE32(at) + BE32(uint32_t(row.size())) + row);
  EXPECT_EQ(Row(*img, 0), (Bytes{0x12, 0xAB, 0xAB, 0xAB}));
  // Verbatim: 0x1234 becomes 0x12.
  img = Load<TSGIGraphic>(Header(0, 2, 2, 2, 1, 1) + Bytes{0x12, 0x34, 0xFE, 0x01});
  EXPECT_EQ(Row(*img, 0), (Bytes{0x12, 0xFE}));
}

// --- damage ----------------------------------------------------------------------

const char* const kNotSGI = "Not a valid sgi, bw or rgb(a) image.";
const char* const kReadError = "Stream read error";
const char* const kTooLarge = "Bitmap image is too large";

std::vector<DamagedFile> DamageCases() {
  const Bytes coded = Coded({0x84, 1, 2, 3, 4, 0}, {0x04, 9, 0});
  const Bytes verbatim = Header(0, 1, 3, 3, 2, 3) + Bytes(18, 5);
  std::vector<DamagedFile> c = {
      {"Empty", {}, kReadError},
      {"ShortHeader", Cut(verbatim, 100), kReadError},
      {"HeaderWithoutItsEnd", Cut(verbatim, 511), kReadError},
      {"OtherMagic", Patched(verbatim, 1, {0xDB}), kNotSGI},
      {"ZeroWidth", Patched(verbatim, 6, {0, 0}), kNotSGI},
      {"ZeroHeight", Patched(verbatim, 8, {0, 0}), kNotSGI},
      {"VerbatimCut", Cut(verbatim, verbatim.size() - 1), kReadError},
      {"VerbatimWithoutPixels", Cut(verbatim, 512), kReadError},
      {"AbsurdSize", Header(0, 1, 3, 65535, 65535, 4), kTooLarge},
      {"MoreRowsThanData", Header(0, 2, 3, 9000, 9000, 1) + Bytes(4000, 1), kReadError},
      {"AbsurdTables", Header(1, 1, 3, 1000, 65535, 65535) + Bytes(100, 0), kReadError},
      {"TablesCut", Cut(coded, 520), kReadError},
      {"RowStartOutside", Patched(coded, 512, BE32(5000)), kReadError},
      {"RowStartFarOutside", Patched(coded, 516, BE32(0xFFFFFFF0)), kReadError},
      {"RowSizeOutside", Patched(coded, 520, BE32(100)), kReadError},
      {"RowSizeHuge", Patched(coded, 524, BE32(0xFFFFFFFF)), kReadError},
      {"CodedRowWithoutItsEnd", Coded({0x82, 1, 2}, {0x04, 9, 0}), kReadError},
      {"LiteralPastTheData", Coded({0xFF, 1, 2}, {0x04, 9, 0}), kReadError},
      {"CodedRowsCut", Cut(coded, coded.size() - 2), kReadError},
  };
  return c;
}

class SgiDamagedFiles : public testing::TestWithParam<DamagedFile> {};

TEST_P(SgiDamagedFiles, RaiseAndLeaveTheMember) { ExpectRefused<TSGIGraphic>(GetParam(), "sgi"); }

INSTANTIATE_TEST_SUITE_P(Table, SgiDamagedFiles, testing::ValuesIn(DamageCases()), CaseName<DamagedFile>);

TEST(SgiDamagedFiles, TheUndamagedOnesLoad) {
  EXPECT_EQ(LoadError<TSGIGraphic>(Coded({0x84, 1, 2, 3, 4, 0}, {0x04, 9, 0})), "(loaded)");
  EXPECT_EQ(LoadError<TSGIGraphic>(Header(0, 1, 3, 3, 2, 3) + Bytes(18, 5)), "(loaded)");
}

}  // namespace
