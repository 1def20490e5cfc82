// The Autodesk reader: files of a generator written from the format's
// description against a model of their pixels; the palette's 6-bit
// components; damaged files, which raise and answer -2 through OrvixGIOLoad.
#include <gtest/gtest.h>

#include "codecs/ImageFormats.h"
#include "tests/codecs/ReaderTestKit.h"

using namespace readertest;

namespace {

Fixtures& Files() { return FixturesOf("autodesk"); }

struct FileCase {
  const char* Name;
  const char* Ext;
  int Width, Height;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.Name; }

const FileCase kFiles[] = {
    {"pic_23x13", "pic", 23, 13}, {"cel_1x1", "cel", 1, 1}, {"pic_320x200", "pic", 320, 200}, {"cel_7x40", "cel", 7, 40}};

class AutodeskFiles : public testing::TestWithParam<FileCase> {};

TEST_P(AutodeskFiles, GiveTheModelsPixels) {
  const FileCase& c = GetParam();
  const Bytes data = Files().Read(std::string(c.Name) + "." + c.Ext);
  ASSERT_EQ(data.size(), 800u + size_t(c.Width * c.Height));
  auto img = Load<TAutodeskGraphic>(data);
  EXPECT_EQ(img->PixelFormat(), pf8bit);
  EXPECT_EQ(img->Width(), c.Width);
  EXPECT_EQ(img->Height(), c.Height);
  EXPECT_EQ(CountDifferences(*img, Files().Expected(c.Name)), 0);
}

INSTANTIATE_TEST_SUITE_P(Generated, AutodeskFiles, testing::ValuesIn(kFiles), CaseName<FileCase>);

TEST(AutodeskPalette, SixBitComponentsMoveToTheTopOfTheByte) {
  auto img = Load<TAutodeskGraphic>(Files().Read("pic_23x13.pic"));
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(img->Palette(), 0, 256, e), 256u);
  EXPECT_EQ(e[0].peRed, 252);
  EXPECT_EQ(e[0].peGreen, 128);
  EXPECT_EQ(e[0].peBlue, 0);
  // Above 63 the top bits are lost: 64, 65, 255 become 0, 4, 252.
  EXPECT_EQ(e[1].peRed, 0);
  EXPECT_EQ(e[1].peGreen, 4);
  EXPECT_EQ(e[1].peBlue, 252);
}

TEST(AutodeskPalette, LoadsThroughTheHostUnderBothExtensions) {
  ASSERT_TRUE(Files().MakeAll({"pic_23x13", "cel_7x40"}));
  for (const char* name : {"pic_23x13.pic", "cel_7x40.cel"}) {
    HostLoader host;
    EXPECT_EQ(host.Load(Files().File(name)), 0) << name;
    auto stored = host.Member()->ImageBitmap();
    ASSERT_TRUE(stored);
    const std::string base(name);
    EXPECT_EQ(CountDifferences(*stored, Files().Expected(base.substr(0, base.find('.')))), 0);
  }
}

// --- damage ----------------------------------------------------------------------

const char* const kOldStyle = "Cannot load image. Only old style Autodesk images are supported.";
const char* const kReadError = "Stream read error";
const char* const kTooLarge = "Bitmap image is too large";

// 5 by 3: header, palette, 15 pixels.
Bytes Small() {
  Bytes b(800 + 15, 0);
  b[0] = 0x19, b[1] = 0x91, b[2] = 5, b[4] = 3;
  for (size_t i = 0; i < 15; ++i) b[800 + i] = uint8_t(i);
  return b;
}

std::vector<DamagedFile> DamageCases() {
  const Bytes s = Small();
  std::vector<DamagedFile> c = {
      {"Empty", {}, kReadError},
      {"SwappedMagic", Patched(s, 0, {0x91, 0x19}), kOldStyle},
      {"OtherMagic", Patched(s, 0, {0x19, 0x92}), kOldStyle},
      {"ZeroWidth", Patched(s, 2, {0, 0}), kOldStyle},
      {"ZeroHeight", Patched(s, 4, {0, 0}), kOldStyle},
      {"AbsurdSize", Patched(s, 2, {0xFF, 0xFF, 0xFF, 0xFF}), kTooLarge},
      {"MoreRowsThanData", Patched(s, 2, {0x10, 0x27, 0x10, 0x27}), kReadError},
  };
  for (size_t n : {1, 2, 20, 32, 500, 800, 807, 814}) c.push_back({"CutAt" + std::to_string(n), Cut(s, n), kReadError});
  return c;
}

class AutodeskDamagedFiles : public testing::TestWithParam<DamagedFile> {};

TEST_P(AutodeskDamagedFiles, RaiseAndLeaveTheMember) { ExpectRefused<TAutodeskGraphic>(GetParam(), "pic"); }

INSTANTIATE_TEST_SUITE_P(Table, AutodeskDamagedFiles, testing::ValuesIn(DamageCases()), CaseName<DamagedFile>);

TEST(AutodeskDamagedFiles, TheUndamagedOneLoads) {
  auto img = Load<TAutodeskGraphic>(Small());
  ASSERT_EQ(img->Width(), 5);
  const auto* row = static_cast<const uint8_t*>(img->ScanLine(2));
  EXPECT_EQ(row[0], 10);
  EXPECT_EQ(row[4], 14);
}

}  // namespace
