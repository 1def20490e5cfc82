// The Wavefront RLA reader. No tool at hand writes RLA (ImageMagick only
// reads it, and refuses these files), so they are made at test time by
// rla_fixture.py, written from the format's description, and the expected
// pixels are that script's model of the picture.
#include <gtest/gtest.h>

#include <sstream>

#include "graphicio/GenericGraphic.h"
#include "tests/codecs/ReaderKit.h"

using namespace readerkit;
using namespace orvix::test;

namespace {

std::string Script() { return SupportDir() + "/../codecs/rla_fixture.py"; }

Bytes MakeRla(int w, int h, const std::string& options) {
  TempDir dir;
  RunChecked(std::string(kPython) + " " + ShellQuote(Script()) + " make " + ShellQuote(dir.File("a.rla")) + " " +
             std::to_string(w) + " " + std::to_string(h) + " " + options);
  return ReadFileBytes(dir.File("a.rla"));
}

// The model's pixels as B, G, R (and A) bytes of each row, top row first.
std::vector<Bytes> ModelRows(int w, int h, const std::string& options, bool alpha) {
  std::istringstream out(RunChecked(std::string(kPython) + " " + ShellQuote(Script()) + " model " +
                                    std::to_string(w) + " " + std::to_string(h) + " " + options));
  std::vector<Bytes> rows;
  std::string line;
  while (std::getline(out, line)) {
    std::istringstream pixels(line);
    Bytes row;
    std::string px;
    while (pixels >> px) {
      auto v = [&](int i) { return uint8_t(std::stoi(px.substr(size_t(2 * i), 2), nullptr, 16)); };
      row.insert(row.end(), {v(2), v(1), v(0)});
      if (alpha) row.push_back(v(3));
    }
    rows.push_back(row);
  }
  return rows;
}

struct FileCase {
  const char* Name;
  int Width, Height;
  const char* Options;
  TPixelFormat Format;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.Name; }

const FileCase kFiles[] = {
    {"rgb", 12, 5, "", pf24bit},
    {"rgb_matte", 12, 5, "matte", pf32bit},
    {"top_row_first", 12, 5, "topfirst", pf24bit},
    {"top_row_first_matte", 7, 9, "topfirst matte", pf32bit},
    {"four_colours", 10, 4, "colour=4", pf24bit},
    // The fourth colour channel, not the matte behind it, becomes the alpha.
    {"four_colours_matte", 10, 4, "colour=4 matte", pf32bit},
    {"literals_only", 33, 3, "literal", pf24bit},
    {"window_100_by_50", 100, 50, "", pf24bit},
    {"wide", 700, 2, "", pf24bit},
    {"one_pixel", 1, 1, "matte", pf32bit},
};

class RlaFiles : public testing::TestWithParam<FileCase> {};

TEST_P(RlaFiles, PixelsOfTheModel) {
  const FileCase& c = GetParam();
  auto rla = Load<TRLAGraphic>(MakeRla(c.Width, c.Height, c.Options));
  EXPECT_EQ(rla->PixelFormat(), c.Format);
  EXPECT_EQ(rla->Width(), c.Width);
  EXPECT_EQ(rla->Height(), c.Height);
  EXPECT_EQ(Rows(*rla), ModelRows(c.Width, c.Height, c.Options, c.Format == pf32bit));
}

INSTANTIATE_TEST_SUITE_P(Rla, RlaFiles, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.Name); });

TEST(Rla, TheFormatDispatchLoadsBothExtensions) {
  TempDir dir;
  const Bytes data = MakeRla(12, 5, "matte");
  for (const char* name : {"a.rla", "a.rpf"}) {
    WriteFileBytes(dir.File(name), data);
    TGenericGraphic g;
    g.LoadFromFile(dir.File(name));
    EXPECT_EQ(g.PixelFormat(), pf32bit);
    EXPECT_EQ(Rows(g), ModelRows(12, 5, "matte", true)) << name;
  }
}

TEST(Rla, SavingWritesBmpData) {
  auto rla = Load<TRLAGraphic>(MakeRla(3, 2, ""));
  TMemoryStream out;
  rla->SaveToStream(out);
  ASSERT_GT(out.Size(), 2);
  EXPECT_EQ(out.Memory()[0], 'B');
}

TEST(Rla, UnsetSampleSizesReadAsEightBits) {
  // Writers that leave the channel and matte sizes at 0 mean 8 bits.
  const Bytes good = MakeRla(12, 5, "matte");
  const struct {
    const char* Name;
    Bytes File;
  } cases[] = {
      {"channel bits 0", PutBE16(good, 658, 0)},
      {"matte bits 0", PutBE16(good, 662, 0)},
      {"both 0", PutBE16(PutBE16(good, 658, 0), 662, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto rla = Load<TRLAGraphic>(c.File);
    EXPECT_EQ(rla->PixelFormat(), pf32bit);
    EXPECT_EQ(Rows(*rla), ModelRows(12, 5, "matte", true));
  }
}

// --- damage --------------------------------------------------------------------

TEST(Rla, DamagedFilesRaiseThroughTheClassAndTheScript) {
  const Bytes good = MakeRla(12, 5, "matte");
  const std::string notRGB = "RLA: image must be RGB(A).";
  const size_t offsets = 740, firstRow = 740 + 5 * 4;
  const std::vector<Damage> table = {
      {"empty", [](const Bytes&) { return Bytes{}; }, kReadError},
      {"cut in the header", [](const Bytes& b) { return Cut(b, 100); }, kReadError},
      {"only the header", [=](const Bytes& b) { return Cut(b, offsets); }, kReadError},
      {"cut in the offsets", [=](const Bytes& b) { return Cut(b, offsets + 6); }, kReadError},
      {"cut in the first row", [=](const Bytes& b) { return Cut(b, firstRow + 5); }, kReadError},
      {"cut in the last row", [](const Bytes& b) { return Cut(b, b.size() - 1); }, kReadError},
      {"an offset past the end", [=](const Bytes& b) { return PutBE32(b, offsets + 8, 0x7FFFFFF0); }, kReadError},
      {"a byte count past the end", [=](const Bytes& b) { return PutBE16(b, firstRow, 0xFFFF); }, kReadError},
      {"a channel short of the width", [=](const Bytes& b) { return PutBE16(b, firstRow, 0); }, kReadError},
      {"one colour channel", [](const Bytes& b) { return PutBE16(b, 20, 1); }, notRGB},
      {"five colour channels", [](const Bytes& b) { return PutBE16(b, 20, 5); }, notRGB},
      {"16-bit channels", [](const Bytes& b) { return PutBE16(b, 658, 16); }, notRGB},
      {"16-bit matte", [](const Bytes& b) { return PutBE16(b, 662, 16); }, notRGB},
      {"1-bit channels", [](const Bytes& b) { return PutBE16(b, 658, 1); }, notRGB},
      {"right before left", [](const Bytes& b) { return PutBE16(PutBE16(b, 8, 10), 10, 2); }, notRGB},
      {"a row wider than its data", [](const Bytes& b) { return PutBE16(PutBE16(b, 8, 0x8000), 10, 0x7FFF); },
       kReadError},
      {"absurd size",
       [](const Bytes& b) { return PutBE16(PutBE16(PutBE16(PutBE16(b, 8, 0x8000), 10, 0x7FFF), 12, 0x8000), 14, 0x7FFF); },
       kTooLarge},
      {"more rows than offsets", [](const Bytes& b) { return PutBE16(PutBE16(b, 12, 0x8000), 14, 0x7FFF); },
       kReadError},
  };
  RunDamageTable<TRLAGraphic>(good, table, "rla");
}

}  // namespace
