// The portable pixmap reader: files of Pillow's and netpbm's raw and plain
// writers at several maxima, against Pillow's decode or the samples netpbm
// wrote; the header's corner cases; and damaged files, which raise the
// reader's error and answer -2 through OrvixGIOLoad.
#include <gtest/gtest.h>

#include "codecs/ImageFormats.h"
#include "tests/codecs/ReaderTestKit.h"

using namespace readertest;

namespace {

Fixtures& Files() { return FixturesOf("ppm"); }

const FixtureFile kToolCases[] = {
    {"pil_p6", pf24bit, "ppm"},       {"pil_p5", pf8bit, "pgm"},         {"pil_p4", pf1bit, "pbm"},
    {"np_p6", pf24bit, "ppm"},        {"np_p5", pf8bit, "pgm"},          {"np_p4", pf1bit, "pbm"},
    {"plain_p3", pf24bit, "ppm"},     {"plain_p2", pf8bit, "pgm"},       {"plain_p1", pf1bit, "pbm"},
    {"plain_np_p1", pf1bit, "pbm"},   {"max15_p5", pf8bit, "pgm"},       {"max15_p5_plain", pf8bit, "pgm"},
    {"max1000_p6", pf24bit, "ppm"},   {"max1000_p6_plain", pf24bit, "ppm"},
    {"max40000_p5", pf8bit, "pgm"},   {"max40000_p5_plain", pf8bit, "pgm"},
};

class PpmToolFiles : public testing::TestWithParam<FixtureFile> {};

TEST_P(PpmToolFiles, GiveTheirSamplesUnscaled) {
  const FixtureFile& c = GetParam();
  ASSERT_TRUE(Files().Make(c.Name)) << "no such fixture";
  auto img = Load<TPPMGraphic>(Files().Read(c));
  EXPECT_EQ(img->PixelFormat(), c.Format);
  EXPECT_EQ(CountDifferences(*img, Files().Expected(c.Name)), 0);
}

INSTANTIATE_TEST_SUITE_P(PillowAndNetpbm, PpmToolFiles, testing::ValuesIn(kToolCases), CaseName<FixtureFile>);

TEST(PpmToolFiles, TheSameFileLoadsThroughTheHost) {
  HostLoader host;
  EXPECT_EQ(host.Load(Files().File("np_p6.ppm")), 0);
  auto stored = host.Member()->ImageBitmap();
  ASSERT_TRUE(stored);
  EXPECT_EQ(CountDifferences(*stored, Files().Expected("np_p6")), 0);
}

// --- the header ----------------------------------------------------------------

// B, G, R of the pixels of a 24-bit row.
Bytes Row24(TBitmap& b, int y) {
  const auto* p = static_cast<const uint8_t*>(b.ScanLine(y));
  return Bytes(p, p + 3 * b.Width());
}
Bytes Row(TBitmap& b, int y, size_t n) {
  const auto* p = static_cast<const uint8_t*>(b.ScanLine(y));
  return Bytes(p, p + n);
}

const Bytes kSixPixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

TEST(PpmHeader, CommentsOnLinesOfTheirOwnAreSkipped) {
  auto img = Load<TPPMGraphic>(Text("P6\n# made by hand\n# and again\n3 2\n255\n") + kSixPixels);
  ASSERT_EQ(img->Width(), 3);
  ASSERT_EQ(img->Height(), 2);
  EXPECT_EQ(img->PixelFormat(), pf24bit);
  EXPECT_EQ(Row24(*img, 0), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7}));
  EXPECT_EQ(Row24(*img, 1), (Bytes{12, 11, 10, 15, 14, 13, 18, 17, 16}));
}

TEST(PpmHeader, NumbersOnTheMagicsLineAreRead) {
  auto img = Load<TPPMGraphic>(Text("P6 3 2 255\n") + kSixPixels);
  ASSERT_EQ(img->Width(), 3);
  ASSERT_EQ(img->Height(), 2);
  EXPECT_EQ(Row24(*img, 1), (Bytes{12, 11, 10, 15, 14, 13, 18, 17, 16}));
  // A comment straight after the magic, and one closing a number.
  img = Load<TPPMGraphic>(Text("P5# grey\n3#three\n2 255\n") + Bytes{9, 8, 7, 6, 5, 4});
  EXPECT_EQ(Row(*img, 1, 3), (Bytes{6, 5, 4}));
}

TEST(PpmHeader, OnlyOneByteAfterTheMaximumIsConsumed) {
  // CR LF after the maximum: the LF is the first sample.
  auto img = Load<TPPMGraphic>(Text("P5\r\n2 1\r\n255\r\n") + Bytes{7});
  EXPECT_EQ(Row(*img, 0, 2), (Bytes{10, 7}));
}

TEST(PpmHeader, PlainBitmapDigitsArePixelsWithOrWithoutBlanks) {
  auto img = Load<TPPMGraphic>(Text("P1\n10 2\n0101100111\n1 0 0 0 0 0 0 0 1 1\n"));
  EXPECT_EQ(img->PixelFormat(), pf1bit);
  EXPECT_EQ(Row(*img, 0, 2), (Bytes{0x59, 0xC0}));
  EXPECT_EQ(Row(*img, 1, 2), (Bytes{0x80, 0xC0}));
  PALETTEENTRY e[2];
  ASSERT_EQ(GetPaletteEntries(img->Palette(), 0, 2, e), 2u);
  EXPECT_EQ(e[0].peRed, 255);  // 0 is white
  EXPECT_EQ(e[1].peRed, 0);
}

TEST(PpmHeader, RawBitmapRowsEndInsideAByte) {
  auto img = Load<TPPMGraphic>(Text("P4\n10 2\n") + Bytes{0x59, 0xC0, 0x80, 0xFF});
  EXPECT_EQ(Row(*img, 0, 2), (Bytes{0x59, 0xC0}));
  EXPECT_EQ(Row(*img, 1, 2)[0], 0x80);
}

TEST(PpmHeader, TheEndOfTheDataEndsTheLastNumber) {
  auto img = Load<TPPMGraphic>(Text("P2\n2 1\n255\n7 9"));
  EXPECT_EQ(Row(*img, 0, 2), (Bytes{7, 9}));
  img = Load<TPPMGraphic>(Text("P2\n2 1\n255\n7 9# a comment closes the file"));
  EXPECT_EQ(Row(*img, 0, 2), (Bytes{7, 9}));
  // Text samples keep their low 8 bits, however long the number.
  img = Load<TPPMGraphic>(Text("P3 1 1 255 99999999999999999999 256 513"));
  EXPECT_EQ(Row24(*img, 0), (Bytes{1, 0, 255}));
}

TEST(PpmHeader, GreyImagesHaveTheGreyRamp) {
  auto img = Load<TPPMGraphic>(Text("P5 1 1 255 ") + Bytes{1});
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(img->Palette(), 0, 256, e), 256u);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(e[i].peRed == i && e[i].peGreen == i && e[i].peBlue == i) << i;
}

// --- damage ----------------------------------------------------------------------

const char* const kReadError = "PPM: Stream read error.";
const char* const kInvalid = "Not a valid ppm file.";
const char* const kTooLarge = "Bitmap image is too large";

const Bytes kP6 = Text("P6\n3 2\n255\n") + kSixPixels;
const Bytes kP3 = Text("P3\n2 1\n255\n1 2 3 4 5 6\n");
const Bytes kP1 = Text("P1\n3 2\n0 1 0\n1 0 1\n");
const Bytes kP4 = Text("P4\n9 2\n") + Bytes{1, 2, 3, 4};
const Bytes kP5Wide = Text("P5\n2 2\n1000\n") + Bytes{1, 2, 3, 4, 5, 6, 7, 8};

std::vector<DamagedFile> DamageCases() {
  std::vector<DamagedFile> c = {
      {"Empty", {}, kReadError},
      {"OnlyP", Text("P"), kReadError},
      {"NotP", Text("Q6\n1 1\n255\n123"), kInvalid},
      {"EmptyFirstLine", Text("\nP6\n1 1\n255\n123"), kInvalid},
      {"CommentFirst", Text("#P6\n1 1\n255\n123"), kInvalid},
      {"P0", Text("P0\n1 1\n255\n123"), kInvalid},
      {"P7", Text("P7\nWIDTH 1\n"), kInvalid},
      {"P8", Text("P8\n1 1\n255\n123"), kInvalid},
      {"P9", Text("P9\n1 1\n255\n123"), kInvalid},
      {"PLetter", Text("Px\n1 1\n255\n123"), "'x' is not a valid integer value"},
      {"PLineEnds", Text("P\n1 1\n255\n123"), "'' is not a valid integer value"},
      {"NoHeight", Text("P6\n3\n"), kReadError},
      {"NoMaximum", Text("P6\n3 2\n# only a comment\n"), kReadError},
      {"CommentToTheEnd", Text("P6 3 # and nothing after"), kReadError},
      {"ZeroWidth", Text("P6\n0 2\n255\n123"), kInvalid},
      {"ZeroHeight", Text("P5\n2 0\n255\n12"), kInvalid},
      {"AbsurdWidth", Text("P6\n99999999999999999999999 2\n255\n123"), kTooLarge},
      {"AbsurdArea", Text("P5\n1000000 1000000\n255\n123"), kTooLarge},
      {"MoreRowsThanData", Text("P5\n1000 1000\n255\n") + Bytes(5000, 7), kReadError},
      {"PlainMoreThanData", Text("P2\n1000 1000\n255\n1 2 3"), kReadError},
      {"PlainBitmapShort", Text("P1\n3 2\n0 1 0\n1 0"), kReadError},
      {"WideSampleCut", Cut(kP5Wide, kP5Wide.size() - 1), kReadError},
  };
  // Cut at several points: in the header, at its end, inside the pixels.
  for (const auto& [name, file] : {std::pair{"P6", kP6}, {"P3", kP3}, {"P1", kP1}, {"P4", kP4}, {"P5Wide", kP5Wide}})
    for (size_t n : {size_t(1), size_t(2), size_t(4), file.size() / 2, file.size() - 2})
      c.push_back({std::string(name) + "CutAt" + std::to_string(n), Cut(file, n), kReadError});
  return c;
}

class PpmDamagedFiles : public testing::TestWithParam<DamagedFile> {};

TEST_P(PpmDamagedFiles, RaiseTheReadersErrorAndLeaveTheMember) { ExpectRefused<TPPMGraphic>(GetParam(), "ppm"); }

INSTANTIATE_TEST_SUITE_P(Table, PpmDamagedFiles, testing::ValuesIn(DamageCases()), CaseName<DamagedFile>);

TEST(PpmDamagedFiles, TheUndamagedOnesLoad) {
  for (const Bytes& b : {kP6, kP3, kP1, kP4, kP5Wide}) EXPECT_EQ(LoadError<TPPMGraphic>(b), "(loaded)");
  // The high byte of each two-byte sample.
  auto img = Load<TPPMGraphic>(kP5Wide);
  EXPECT_EQ(Row(*img, 0, 2), (Bytes{1, 3}));
  EXPECT_EQ(Row(*img, 1, 2), (Bytes{5, 7}));
}

}  // namespace
