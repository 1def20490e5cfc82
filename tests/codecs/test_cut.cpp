// The Dr. Halo CUT reader. No common tool writes CUT files, so they are made
// at test time by cut_fixture.py, written from the format's description;
// the indices are that generator's model, the colours ImageMagick's decode
// of the same files (with their ".pal" companion, or without it: greys).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>

#include "graphicio/GenericGraphic.h"
#include "tests/codecs/ReaderKit.h"
#include "tests/support/MessageOf.h"

using namespace readerkit;
using namespace orvix::test;

namespace {

std::string Script() { return SupportDir() + "/../codecs/cut_fixture.py"; }

void MakeCut(const std::string& file, int w, int h, const std::string& pattern, int colours) {
  RunChecked(std::string(kPython) + " " + ShellQuote(Script()) + " make " + ShellQuote(file) + " " +
             std::to_string(w) + " " + std::to_string(h) + " " + pattern + " " + std::to_string(colours));
}

std::vector<Bytes> ModelIndices(int w, int h, const std::string& pattern) {
  std::istringstream out(RunChecked(std::string(kPython) + " " + ShellQuote(Script()) + " indices " +
                                    std::to_string(w) + " " + std::to_string(h) + " " + pattern));
  std::vector<Bytes> rows;
  std::string hex;
  while (out >> hex) {
    Bytes row;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) row.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    rows.push_back(row);
  }
  return rows;
}

struct FileCase {
  const char* Name;
  int Width, Height;
  const char* Pattern;
  int Colours;  // entries of the ".pal" file; 0: none
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.Name; }

const FileCase kFiles[] = {
    {"runs_256", 40, 9, "runs", 256},    {"noise_256", 13, 7, "noise", 256},
    {"wide_100", 300, 3, "ramp100", 100}, {"small_16", 5, 4, "small", 16},
    {"one_pixel", 1, 1, "ramp2", 2},      {"no_palette", 29, 6, "noise", 0},
    {"long_runs", 1000, 2, "ramp79", 79}, {"two_blocks", 500, 4, "ramp200", 200},
};

class CutFiles : public testing::TestWithParam<FileCase> {};

// LoadFromFile finds the companion palette; the format dispatch, which reads
// only the stream, shows 256 greys for the same file.
TEST_P(CutFiles, IndicesOfTheModelColoursOfImageMagick) {
  const FileCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.File(std::string(c.Name) + ".cut");
  MakeCut(file, c.Width, c.Height, c.Pattern, c.Colours);
  const auto model = ModelIndices(c.Width, c.Height, c.Pattern);

  TCUTGraphic withFile;
  withFile.LoadFromFile(file);
  EXPECT_EQ(withFile.PaletteFileName(), dir.File(std::string(c.Name) + ".pal"));
  EXPECT_EQ(withFile.PixelFormat(), pf8bit);
  EXPECT_EQ(Rows(withFile), model);
  EXPECT_EQ(PaletteOf(withFile).size(), size_t(c.Colours ? c.Colours : 256));
  EXPECT_EQ(MaxDifference(BitmapToRgba(withFile), ReadImageWithMagick("CUT:" + file), false), 0);

  TGenericGraphic dispatched;
  dispatched.LoadFromFile(file);
  EXPECT_EQ(Rows(dispatched), model);
  const auto greys = PaletteOf(dispatched);
  ASSERT_EQ(greys.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(greys[size_t(i)].peGreen, i);
  std::filesystem::remove(dir.File(std::string(c.Name) + ".pal"));
  EXPECT_EQ(MaxDifference(BitmapToRgba(dispatched), ReadImageWithMagick("CUT:" + file), false), 0);
}

INSTANTIATE_TEST_SUITE_P(Cut, CutFiles, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.Name); });

// --- small cases by hand ---------------------------------------------------------

Bytes CutHeader(uint16_t w, uint16_t h) { return {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0}; }

TEST(Cut, ARunPacketRepeatsItsByte) {
  Bytes data = CutHeader(5, 1);
  for (uint8_t b : {3, 0, 0x85, 7, 0}) data.push_back(b);
  auto cut = Load<TCUTGraphic>(data);
  EXPECT_EQ(Rows(*cut), (std::vector<Bytes>{{7, 7, 7, 7, 7}}));
}

TEST(Cut, PacketsPastTheWidthAreCutThere) {
  Bytes data = CutHeader(3, 2);
  for (uint8_t b : {5, 0, 0x82, 1, 2, 9, 9, 0}) data.push_back(b);  // 2 + 2 literals: one too many
  for (uint8_t b : {3, 0, 0xFF, 4, 0}) data.push_back(b);           // a run of 127
  auto cut = Load<TCUTGraphic>(data);
  EXPECT_EQ(Rows(*cut), (std::vector<Bytes>{{1, 1, 9}, {4, 4, 4}}));
}

// A palette file of the given entries (red, green, blue words) and highest
// index, laid out in 512-byte blocks; blocks holds how many to write.
Bytes PalFile(const std::vector<std::array<uint16_t, 3>>& entries, uint16_t highest, size_t blocks) {
  Bytes b(blocks * 512, 0);
  b[0] = 'A', b[1] = 'H';
  b[12] = uint8_t(highest), b[13] = uint8_t(highest >> 8);
  size_t at = 40;
  for (const auto& e : entries) {
    if (at % 512 > 506) at = (at / 512 + 1) * 512;
    for (int k = 0; k < 3; ++k) {
      if (at + 2 * k + 1 < b.size()) b[at + 2 * k] = uint8_t(e[size_t(k)]), b[at + 2 * k + 1] = uint8_t(e[size_t(k)] >> 8);
    }
    at += 6;
  }
  return b;
}

std::unique_ptr<TCUTGraphic> LoadWithPalette(const Bytes& pal) {
  TempDir dir;
  Bytes image = CutHeader(2, 1);
  for (uint8_t b : {4, 0, 2, 0, 1, 0}) image.push_back(b);
  WriteFileBytes(dir.File("p.cut"), image);
  WriteFileBytes(dir.File("p.pal"), pal);
  auto cut = std::make_unique<TCUTGraphic>();
  cut->LoadFromFile(dir.File("p.cut"));
  return cut;
}

TEST(Cut, PaletteComponentsAreTheLowBytesOfTheirWords) {
  auto cut = LoadWithPalette(PalFile({{0x00FF, 0x0080, 0x0000}, {0x0100, 0x01FE, 0xFF07}}, 15, 1));
  const auto pal = PaletteOf(*cut);
  ASSERT_EQ(pal.size(), 16u);
  EXPECT_EQ((std::array<int, 3>{pal[0].peRed, pal[0].peGreen, pal[0].peBlue}), (std::array<int, 3>{255, 128, 0}));
  EXPECT_EQ((std::array<int, 3>{pal[1].peRed, pal[1].peGreen, pal[1].peBlue}), (std::array<int, 3>{0, 254, 7}));
}

TEST(Cut, EntriesNeverStraddleTwoBlocks) {
  std::vector<std::array<uint16_t, 3>> entries;
  for (uint16_t i = 0; i < 200; ++i) entries.push_back({i, uint16_t(255 - i), uint16_t(i / 2)});
  auto cut = LoadWithPalette(PalFile(entries, 199, 3));
  const auto pal = PaletteOf(*cut);
  ASSERT_EQ(pal.size(), 200u);
  // 78 entries in the first block (offsets 40 to 502), 85 in the second
  // (0 to 504), the rest in the third.
  for (int i : {0, 77, 78, 162, 163, 199}) {
    EXPECT_EQ(pal[size_t(i)].peRed, i) << i;
    EXPECT_EQ(pal[size_t(i)].peGreen, 255 - i) << i;
  }
}

TEST(Cut, APaletteOfMoreThan256EntriesKeeps256) {
  std::vector<std::array<uint16_t, 3>> entries;
  for (uint16_t i = 0; i < 256; ++i) entries.push_back({i, i, i});
  auto cut = LoadWithPalette(PalFile(entries, 0xFFFF, 4));
  EXPECT_EQ(PaletteOf(*cut).size(), 256u);
}

TEST(Cut, APaletteFileShorterThanItsEntriesIsAReadError) {
  std::vector<std::array<uint16_t, 3>> entries(100, {1, 2, 3});
  EXPECT_EQ(MessageOf([&] { LoadWithPalette(PalFile(entries, 99, 1)); }), kReadError);
  EXPECT_EQ(MessageOf([&] { LoadWithPalette(Bytes(100, 0)); }), kReadError);
}

TEST(Cut, SavingWritesBmpData) {
  Bytes data = CutHeader(1, 1);
  for (uint8_t b : {3, 0, 0x81, 7, 0}) data.push_back(b);
  auto cut = Load<TCUTGraphic>(data);
  TMemoryStream out;
  cut->SaveToStream(out);
  ASSERT_GT(out.Size(), 2);
  EXPECT_EQ(out.Memory()[0], 'B');
}

// --- damage --------------------------------------------------------------------

TEST(Cut, DamagedFilesRaiseThroughTheClassAndTheScript) {
  TempDir dir;
  MakeCut(dir.File("good.cut"), 40, 9, "runs", 0);
  const Bytes good = ReadFileBytes(dir.File("good.cut"));
  ASSERT_GT(good.size(), 60u);
  const size_t rows = 6;
  const uint8_t first = good[rows + 2];  // the first packet's count
  ASSERT_NE(first, 0);
  const std::vector<Damage> table = {
      {"empty", [](const Bytes&) { return Bytes{}; }, kReadError},
      {"cut in the header", [](const Bytes& b) { return Cut(b, 3); }, kReadError},
      {"only the header", [](const Bytes& b) { return Cut(b, 6); }, kReadError},
      {"cut in the first row", [](const Bytes& b) { return Cut(b, 12); }, kReadError},
      {"cut in the middle", [](const Bytes& b) { return Cut(b, b.size() / 2); }, kReadError},
      {"cut in the last packet", [](const Bytes& b) { return Cut(b, b.size() - 2); }, kReadError},
      // Every pixel is there; only the last row's closing zero is missing.
      {"cut before the last zero", [](const Bytes& b) { return Cut(b, b.size() - 1); }, kLoads},
      {"a row short of the width", [=](const Bytes& b) { return Put(b, rows + 2, {0}); }, kReadError},
      {"width 0", [](const Bytes& b) { return Put(b, 0, {0, 0}); }, kReadError},
      {"height 0", [](const Bytes& b) { return Put(b, 2, {0, 0}); }, kReadError},
      {"more rows than the data", [](const Bytes& b) { return Put(b, 2, {0xFF, 0x00}); }, kReadError},
      {"absurd size", [](const Bytes& b) { return Put(b, 0, {0xFF, 0xFF, 0xFF, 0xFF}); }, kTooLarge},
  };
  RunDamageTable<TCUTGraphic>(good, table, "cut");
}

}  // namespace
