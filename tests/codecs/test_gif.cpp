// The GIF reader against files of Pillow, netpbm and ImageMagick: the first
// image's palette indices as Pillow decodes them, its colours, and the
// palette size of the table that applies; damaged files through the class
// and through OrvixGIOLoad.
#include <gtest/gtest.h>

#include <sstream>

#include "graphicio/GenericGraphic.h"
#include "tests/codecs/ReaderKit.h"

using namespace readerkit;
using namespace orvix::test;

namespace {

class Fixtures {
 public:
  static Fixtures& Get() {
    static Fixtures f;
    return f;
  }
  std::string File(const std::string& name) const { return FDir.File(name); }
  Bytes Read(const std::string& name) const { return ReadFileBytes(File(name)); }

 private:
  Fixtures() { RunChecked(std::string(kPython) + " " + ShellQuote(Script()) + " make " + ShellQuote(FDir.Path())); }
  static std::string Script() { return SupportDir() + "/../codecs/gif_fixtures.py"; }
  TempDir FDir;
  friend std::vector<Bytes> PillowIndices(const std::string&);
};

// Pillow's palette indices of the first image, row by row.
std::vector<Bytes> PillowIndices(const std::string& file) {
  std::istringstream out(RunChecked(std::string(kPython) + " " + ShellQuote(Fixtures::Script()) + " dump " +
                                    ShellQuote(file)));
  int w = 0, h = 0;
  out >> w >> h;
  std::vector<Bytes> rows;
  std::string hex;
  while (out >> hex) {
    Bytes row;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) row.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    rows.push_back(row);
  }
  EXPECT_EQ(int(rows.size()), h);
  return rows;
}

struct FileCase {
  const char* Name;
  size_t PaletteEntries;
  bool Patched;  // made from another file; NAME.ref.gif holds the same pixels for Pillow
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.Name; }

const FileCase kFiles[] = {
    {"pil_plain", 256, false},         {"pil_interlaced", 256, false},   {"pil_2colours", 256, false},
    {"pil_16colours", 256, false},     {"pil_transparent", 256, false}, {"pil_comment", 256, false},
    {"pil_animated", 256, false},      {"netpbm_pamtogif", 256, false},  {"netpbm_interlace", 256, false},
    {"netpbm_ppmtogif", 256, false},   {"netpbm_16colours", 16, false},  {"netpbm_2colours", 2, false},
    {"im_200colours", 256, false},     {"im_interlace", 256, false},     {"im_gif87", 128, false},
    {"im_transparent", 64, false},     {"im_1colour", 2, false},         {"local_table", 256, true},
    {"local_table_16", 16, true},      {"screen_size", 256, true},       {"lower_case", 256, true},
    {"transparent_44", 256, true},
};

class GifFiles : public testing::TestWithParam<FileCase> {};

TEST_P(GifFiles, IndicesAndColoursAreThoseOfPillow) {
  const FileCase& c = GetParam();
  Fixtures& f = Fixtures::Get();
  const std::string ref = f.File(std::string(c.Name) + (c.Patched ? ".ref.gif" : ".gif"));
  auto gif = Load<TGIFGraphic>(f.Read(std::string(c.Name) + ".gif"));
  EXPECT_EQ(gif->PixelFormat(), pf8bit);
  EXPECT_EQ(PaletteOf(*gif).size(), c.PaletteEntries);
  const auto expected = PillowIndices(ref);
  ASSERT_EQ(gif->Height(), int(expected.size()));
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(gif->Width(), int(expected[0].size()));
  EXPECT_EQ(Rows(*gif), expected);
  EXPECT_EQ(MaxDifference(BitmapToRgba(*gif), ReadImageWithPillow(ref), false), 0);
}

INSTANTIATE_TEST_SUITE_P(Gif, GifFiles, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.Name); });

TEST(Gif, InterlacedRowsComeOutInPictureOrder) {
  Fixtures& f = Fixtures::Get();
  auto plain = Load<TGIFGraphic>(f.Read("pil_plain.gif"));
  auto interlaced = Load<TGIFGraphic>(f.Read("pil_interlaced.gif"));
  EXPECT_EQ(Rows(*plain), Rows(*interlaced));
  auto im = Load<TGIFGraphic>(f.Read("netpbm_interlace.gif"));
  auto imPlain = Load<TGIFGraphic>(f.Read("netpbm_pamtogif.gif"));
  EXPECT_EQ(Rows(*im), Rows(*imPlain));
}

TEST(Gif, WithoutColourTableKeepsTheHalftonePalette) {
  Fixtures& f = Fixtures::Get();
  // The same object read a file with a 16-entry table before.
  auto gif = Load<TGIFGraphic>(f.Read("netpbm_16colours.gif"));
  {
    TMemoryStream stream;
    const Bytes data = f.Read("no_table.gif");
    stream.WriteBuffer(data.data(), int64_t(data.size()));
    stream.SetPosition(0);
    gif->LoadFromStream(stream);
  }
  EXPECT_EQ(Rows(*gif), PillowIndices(f.File("no_table.ref.gif")));
  UniquePalette halftone(CreateHalftonePalette(nullptr));
  std::vector<PALETTEENTRY> want(256);
  ASSERT_EQ(GetPaletteEntries(halftone.get(), 0, 256, want.data()), 256u);
  const auto got = PaletteOf(*gif);
  ASSERT_EQ(got.size(), 256u);
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(got[i].peRed, want[i].peRed) << i;
    EXPECT_EQ(got[i].peGreen, want[i].peGreen) << i;
    EXPECT_EQ(got[i].peBlue, want[i].peBlue) << i;
  }
}

// Header, a two-entry global table and the trailer: no image, no error.
TEST(Gif, OnlyATrailerGivesAnEmptyBitmap) {
  const Bytes data = {'G', 'I', 'F', '8', '9', 'a', 5, 0, 3, 0, 0x80, 0, 0, 10, 20, 30, 40, 50, 60, 0x3B};
  auto gif = Load<TGIFGraphic>(data);
  EXPECT_EQ(gif->Width(), 0);
  EXPECT_EQ(gif->Height(), 0);
  EXPECT_EQ(gif->PixelFormat(), pf8bit);
  const auto pal = PaletteOf(*gif);
  ASSERT_EQ(pal.size(), 2u);
  EXPECT_EQ(pal[1].peRed, 40);
  EXPECT_EQ(pal[1].peBlue, 60);
}

TEST(Gif, SavingWritesBmpData) {
  auto gif = Load<TGIFGraphic>(Fixtures::Get().Read("pil_plain.gif"));
  TMemoryStream out;
  gif->SaveToStream(out);
  ASSERT_GT(out.Size(), 54);
  EXPECT_EQ(out.Memory()[0], 'B');
  EXPECT_EQ(out.Memory()[1], 'M');
}

TEST(Gif, TheFormatDispatchLoadsGif) {
  TGenericGraphic g;
  g.LoadFromFile(Fixtures::Get().File("im_200colours.gif"));
  EXPECT_EQ(MaxDifference(BitmapToRgba(g), ReadImageWithPillow(Fixtures::Get().File("im_200colours.gif")), false),
            0);
}

// --- a file cut inside its image data shows what arrived ------------------------

TEST(Gif, ACutOffImageShowsWhatArrivedAndIndexZeroAfter) {
  const Bytes good = Fixtures::Get().Read("pil_plain.gif");
  auto whole = Load<TGIFGraphic>(good);
  const auto full = Rows(*whole);
  // The image data runs from 792 (after the descriptor at 781 and the code
  // size) to the trailer; cut it early, in the middle and before its end.
  for (size_t cut : {size_t(1000), size_t(1300), good.size() - 2}) {
    SCOPED_TRACE(cut);
    auto part = Load<TGIFGraphic>(Cut(good, cut));
    const auto rows = Rows(*part);
    ASSERT_EQ(rows.size(), full.size());
    size_t same = 0, y = 0, x = 0;
    bool diverged = false;
    for (y = 0; y < rows.size(); ++y)
      for (x = 0; x < rows[y].size(); ++x) {
        if (!diverged && rows[y][x] == full[y][x]) {
          ++same;
          continue;
        }
        diverged = true;
        EXPECT_EQ(rows[y][x], 0) << "row " << y << " column " << x;
      }
    EXPECT_GT(same, full.size() * full[0].size() / 5) << "the decoded part is kept";
  }
}

// --- damage --------------------------------------------------------------------

TEST(Gif, DamagedFilesRaiseThroughTheClassAndTheScript) {
  const Bytes good = Fixtures::Get().Read("pil_plain.gif");
  // pil_plain: 13-byte header and screen, a 768-byte table, the image
  // descriptor at 781, the code size at 791, the first sub-block at 792.
  ASSERT_EQ(good[781], 0x2C);
  ASSERT_EQ(good[791], 8);
  const size_t image = 781;
  const std::vector<Damage> table = {
      {"empty", [](const Bytes&) { return Bytes{}; }, kReadError},
      {"cut in the signature", [](const Bytes& b) { return Cut(b, 3); }, kReadError},
      {"cut in the screen descriptor", [](const Bytes& b) { return Cut(b, 10); }, kReadError},
      {"cut in the colour table", [](const Bytes& b) { return Cut(b, 400); }, kReadError},
      {"cut before any block", [](const Bytes& b) { return Cut(b, image); }, kReadError},
      {"cut in the image descriptor", [=](const Bytes& b) { return Cut(b, image + 5); }, kReadError},
      {"cut before the code size", [=](const Bytes& b) { return Cut(b, image + 10); }, kReadError},
      {"cut in the image data", [](const Bytes& b) { return Cut(b, 1200); }, kLoads},
      {"not a GIF", [](const Bytes& b) { return Put(b, 0, {'G', 'I', 'X'}); }, "Not a valid GIF file."},
      {"a PNG", [](const Bytes& b) { return Put(b, 0, {0x89, 'P', 'N', 'G'}); }, "Not a valid GIF file."},
      {"a code past the table",
       [=](const Bytes& b) { return Put(b, image + 12, {0xFF, 0xFF, 0xFF, 0xFF}); }, "GIF LZW: invalid opcode."},
      {"code size 12", [=](const Bytes& b) { return Put(b, image + 10, {12}); }, "GIF LZW: invalid opcode."},
      {"size 0 on a screen of 0",
       [=](const Bytes& b) { return Put(Put(b, 6, {0, 0, 0, 0}), image + 5, {0, 0, 0, 0}); },
       "Not a valid GIF file."},
      {"absurd size", [=](const Bytes& b) { return Put(b, image + 5, {0xFF, 0xFF, 0xFF, 0xFF}); }, kTooLarge},
      {"extension running off the end",
       [=](const Bytes& b) {
         Bytes out(b.begin(), b.begin() + long(image));
         for (uint8_t v : {0x21, 0xFE, 0x40, 0x61, 0x62}) out.push_back(v);
         return out;
       },
       kReadError},
      {"stray bytes and no image", [=](const Bytes& b) { return Put(Cut(b, image + 4), image, {7, 7, 7, 7}); },
       kReadError},
  };
  RunDamageTable<TGIFGraphic>(good, table, "gif");
}

}  // namespace
