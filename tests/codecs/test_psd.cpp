// The Photoshop reader against files ImageMagick writes (RGB, greyscale,
// indexed, CMYK and bitmap, 8 and 16 bits, raw and PackBits, with layers and
// alpha), judged by Pillow where it reads them and by ImageMagick where it
// does not; and files written by psd_fixture.py from the format's
// description for what ImageMagick does not write (duotone, L*a*b*, a short
// colour table, extra channels), judged by that script's model.
#include <gtest/gtest.h>

#include <sstream>

#include "graphicio/GenericGraphic.h"
#include "tests/codecs/ReaderKit.h"

using namespace readerkit;
using namespace orvix::test;

namespace {

std::string Script() { return SupportDir() + "/../codecs/psd_fixture.py"; }

class Fixtures {
 public:
  static Fixtures& Get() {
    static Fixtures f;
    return f;
  }
  std::string File(const std::string& name) const { return FDir.File(name + ".psd"); }

 private:
  Fixtures() {
    RunPython(
        "import sys\n"
        "from PIL import Image\n"
        "W, H = 37, 23\n"
        "im = Image.new('RGB', (W, H))\n"
        "for y in range(H):\n"
        "    for x in range(W):\n"
        "        im.putpixel((x, y), ((x * 7 + y * 3) % 256, (y * 11) % 256, (x * y * 5 + 60) % 256))\n"
        "im.save(sys.argv[1] + '/src.png')\n",
        {FDir.Path().string()});
    const std::string src = ShellQuote(FDir.File("src.png"));
    for (const auto& [name, args] : kMagick)
      RunChecked("convert " + src + " " + args + " " + ShellQuote(File(name)));
  }
  static inline const std::vector<std::pair<std::string, std::string>> kMagick = {
      {"im_rgb8_rle", "-depth 8 -type TrueColor"},
      {"im_rgb8_raw", "-depth 8 -type TrueColor -compress None"},
      {"im_rgba8", "-depth 8 -type TrueColorAlpha -channel A -fx 'i/w' +channel"},
      {"im_rgb16_rle", "-depth 16 -type TrueColor -evaluate multiply 1.003"},
      {"im_rgb16_raw", "-depth 16 -type TrueColor -evaluate multiply 1.003 -compress None"},
      {"im_grey8", "-depth 8 -type Grayscale"},
      {"im_grey16", "-depth 16 -type Grayscale -evaluate multiply 1.003"},
      {"im_palette", "-depth 8 -type Palette -colors 20"},
      {"im_cmyk8", "-depth 8 -colorspace CMYK"},
      {"im_cmyk16", "-depth 16 -colorspace CMYK -evaluate multiply 1.003"},
      {"im_bitmap", "-monochrome -depth 1"},
      {"im_bitmap_raw", "-monochrome -depth 1 -compress None"},
  };
  TempDir FDir;
};

// ImageMagick's 16-bit decode with each sample cut to its high byte.
RgbaImage MagickHighBytes(const std::string& path) {
  const std::string size = RunChecked("identify -format '%w %h' " + ShellQuote(path + "[0]"));
  const std::string data = RunChecked("convert " + ShellQuote(path + "[0]") + " -colorspace sRGB -endian MSB -depth 16 rgb:-");
  RgbaImage out;
  std::istringstream(size) >> out.Width >> out.Height;
  for (size_t i = 0; i + 5 < data.size(); i += 6)
    out.Pixels.insert(out.Pixels.end(), {uint8_t(data[i]), uint8_t(data[i + 2]), uint8_t(data[i + 4]), 255});
  return out;
}

enum class Oracle { Pillow, Magick, MagickHighBytes };

struct ToolCase {
  const char* Name;
  TPixelFormat Format;
  Oracle Judge;
  int Tolerance;  // CMYK: ImageMagick rounds (1 - C)(1 - K), we cut 16-bit products to their high byte
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.Name; }

const ToolCase kToolFiles[] = {
    {"im_rgb8_rle", pf24bit, Oracle::Pillow, 0},
    {"im_rgb8_raw", pf24bit, Oracle::Pillow, 0},
    {"im_rgba8", pf24bit, Oracle::Pillow, 0},
    {"im_rgb16_rle", pf24bit, Oracle::MagickHighBytes, 0},
    {"im_rgb16_raw", pf24bit, Oracle::MagickHighBytes, 0},
    {"im_grey8", pf8bit, Oracle::Pillow, 0},
    {"im_grey16", pf8bit, Oracle::MagickHighBytes, 0},
    {"im_palette", pf8bit, Oracle::Pillow, 0},
    {"im_cmyk8", pf24bit, Oracle::Magick, 1},
    {"im_cmyk16", pf24bit, Oracle::Magick, 2},
    // Pillow shows the bits of bitmap-mode files inverted.
    {"im_bitmap", pf1bit, Oracle::Magick, 0},
    {"im_bitmap_raw", pf1bit, Oracle::Magick, 0},
};

class PsdToolFiles : public testing::TestWithParam<ToolCase> {};

TEST_P(PsdToolFiles, PixelsAreThoseTheToolsSee) {
  const ToolCase& c = GetParam();
  const std::string file = Fixtures::Get().File(c.Name);
  auto psd = Load<TPSDGraphic>(ReadFileBytes(file));
  EXPECT_EQ(psd->PixelFormat(), c.Format);
  const RgbaImage expected = c.Judge == Oracle::Pillow   ? ReadImageWithPillow(file)
                             : c.Judge == Oracle::Magick ? ReadImageWithMagick(file)
                                                         : MagickHighBytes(file);
  EXPECT_LE(MaxDifference(BitmapToRgba(*psd), expected, false), c.Tolerance);
}

INSTANTIATE_TEST_SUITE_P(Psd, PsdToolFiles, testing::ValuesIn(kToolFiles),
                         [](const testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.Name); });

// --- files from the format's description, against the model --------------------------

Bytes MakePsd(const std::string& args) {
  TempDir dir;
  RunChecked(std::string(kPython) + " " + ShellQuote(Script()) + " make " + ShellQuote(dir.File("a.psd")) + " " +
             args);
  return ReadFileBytes(dir.File("a.psd"));
}

// The model's planes, channel after channel.
std::vector<Bytes> ModelPlanes(const std::string& args) {
  std::istringstream out(RunChecked(std::string(kPython) + " " + ShellQuote(Script()) + " model " + args));
  std::vector<Bytes> planes;
  std::string hex;
  while (out >> hex) {
    Bytes p;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) p.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    planes.push_back(p);
  }
  return planes;
}

// Rows of one byte a sample from a plane of 8- or 16-bit samples.
std::vector<Bytes> PlaneRows(const Bytes& plane, int width, int height, int depth) {
  const size_t step = depth == 16 ? 2 : 1;
  std::vector<Bytes> rows;
  for (int y = 0; y < height; ++y) {
    Bytes row;
    for (int x = 0; x < width; ++x) row.push_back(plane[(size_t(y) * size_t(width) + size_t(x)) * step]);
    rows.push_back(row);
  }
  return rows;
}

struct ModelCase {
  const char* Name;
  int Mode, Depth, Width, Height;
  const char* Extra;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.Name; }

std::string Args(const ModelCase& c, bool withExtra = true) {
  return std::to_string(c.Mode) + " " + std::to_string(c.Depth) + " " + std::to_string(c.Width) + " " +
         std::to_string(c.Height) + (withExtra ? std::string(" ") + c.Extra : "");
}

const ModelCase kOneChannel[] = {
    {"grey8_raw", 1, 8, 7, 3, ""},
    {"grey8_rle_layers", 1, 8, 9, 4, "rle layers"},
    {"grey16_raw", 1, 16, 6, 5, ""},
    {"grey16_rle_alpha", 1, 16, 6, 5, "rle channels=2"},
    {"duotone8", 8, 8, 10, 3, "rle"},
    {"duotone16", 8, 16, 4, 2, ""},
    {"indexed_alpha", 2, 8, 8, 2, "rle channels=3"},
    {"bitmap_raw", 0, 1, 13, 3, ""},
    {"bitmap_rle", 0, 1, 21, 2, "rle"},
};

class PsdOneChannel : public testing::TestWithParam<ModelCase> {};

TEST_P(PsdOneChannel, RowsAreChannelZeroAtOneByteASample) {
  const ModelCase& c = GetParam();
  auto psd = Load<TPSDGraphic>(MakePsd(Args(c)));
  const auto planes = ModelPlanes(Args(c, false));
  ASSERT_FALSE(planes.empty());
  if (c.Mode == 0) {
    EXPECT_EQ(psd->PixelFormat(), pf1bit);
    std::vector<Bytes> rows;
    const size_t rb = size_t(c.Width + 7) / 8;
    for (int y = 0; y < c.Height; ++y) rows.emplace_back(planes[0].begin() + long(y * rb), planes[0].begin() + long((y + 1) * rb));
    EXPECT_EQ(Rows(*psd), rows);
  } else {
    EXPECT_EQ(psd->PixelFormat(), pf8bit);
    EXPECT_EQ(Rows(*psd), PlaneRows(planes[0], c.Width, c.Height, c.Depth));
  }
  const auto pal = PaletteOf(*psd);
  if (c.Mode == 0) {
    ASSERT_EQ(pal.size(), 2u);
    EXPECT_EQ(pal[0].peRed, 255);  // 0 bits are white
    EXPECT_EQ(pal[1].peRed, 0);
  } else if (c.Mode == 2) {
    ASSERT_EQ(pal.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(pal[size_t(i)].peRed, (i * 5 + 1) % 256);
      EXPECT_EQ(pal[size_t(i)].peGreen, 255 - i);
      EXPECT_EQ(pal[size_t(i)].peBlue, (i * 3) % 256);
    }
  } else {
    ASSERT_EQ(pal.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(pal[size_t(i)].peBlue, i);
  }
}

INSTANTIATE_TEST_SUITE_P(Psd, PsdOneChannel, testing::ValuesIn(kOneChannel),
                         [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.Name); });

TEST(Psd, AShortColourTableLeavesZerosBehindIt) {
  auto psd = Load<TPSDGraphic>(MakePsd("2 8 4 4 table=30"));
  const auto pal = PaletteOf(*psd);
  ASSERT_EQ(pal.size(), 256u);
  // 30 bytes: the first 30 reds; greens and blues all zero.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(pal[size_t(i)].peRed, i < 30 ? (i * 5 + 1) % 256 : 0) << i;
    EXPECT_EQ(pal[size_t(i)].peGreen, 0) << i;
  }
}

TEST(Psd, ALongerColourTableIsCutAt768Bytes) {
  auto psd = Load<TPSDGraphic>(MakePsd("2 8 4 4 table=1000"));
  const auto pal = PaletteOf(*psd);
  ASSERT_EQ(pal.size(), 256u);
  EXPECT_EQ(pal[255].peBlue, (255 * 3) % 256);
}

// The planes given to the converter: RGB as they are, at 16 bits their high
// bytes; L*a*b* with a and b made signed, 16-bit L*a*b* first cut to 8 bits.
TEST(Psd, RgbAndLabPlanesReachTheConverters) {
  struct Case {
    const char* Args;
    int Mode, Depth;
  };
  for (const Case& c : {Case{"3 8 6 4 rle", 3, 8}, Case{"3 16 6 4", 3, 16}, Case{"3 8 6 4 rle channels=5", 3, 8},
                        Case{"9 8 5 3", 9, 8}, Case{"9 16 5 3 rle", 9, 16}, Case{"9 8 5 3 channels=4", 9, 8}}) {
    SCOPED_TRACE(c.Args);
    auto psd = Load<TPSDGraphic>(MakePsd(c.Args));
    ASSERT_EQ(psd->PixelFormat(), pf24bit);
    const auto planes = ModelPlanes(std::to_string(c.Mode) + " " + std::to_string(c.Depth) + " " +
                                    std::to_string(psd->Width()) + " " + std::to_string(psd->Height()));
    ASSERT_EQ(planes.size(), 3u);
    std::vector<Bytes> rows[3];
    for (int k = 0; k < 3; ++k) rows[k] = PlaneRows(planes[size_t(k)], psd->Width(), psd->Height(), c.Depth);
    std::vector<Bytes> want;
    for (int y = 0; y < psd->Height(); ++y) {
      Bytes row(size_t(psd->Width()) * 3);
      if (c.Mode == 3) {
        for (int x = 0; x < psd->Width(); ++x)
          for (int k = 0; k < 3; ++k) row[size_t(x) * 3 + size_t(2 - k)] = rows[k][size_t(y)][size_t(x)];
      } else {
        Bytes a = rows[1][size_t(y)], b = rows[2][size_t(y)];
        for (auto& v : a) v = uint8_t(v - 128);
        for (auto& v : b) v = uint8_t(v - 128);
        CIELabPlanarToBGR(rows[0][size_t(y)].data(), a.data(), b.data(), row.data(), 8, uint32_t(psd->Width()));
      }
      want.push_back(row);
    }
    EXPECT_EQ(Rows(*psd), want);
  }
}

// ImageMagick's own L*a*b* conversion agrees with ours to a few levels.
TEST(Psd, LabLooksAsImageMagickShowsIt) {
  TempDir dir;
  const Bytes data = MakePsd("9 8 16 8");
  WriteFileBytes(dir.File("lab.psd"), data);
  auto psd = Load<TPSDGraphic>(data);
  EXPECT_LE(MeanDifference(BitmapToRgba(*psd), ReadImageWithMagick(dir.File("lab.psd"))), 3.0);
}

TEST(Psd, CmykWithoutInkIsWhite) {
  // Every sample stored as 255: no ink.
  Bytes data = MakePsd("4 8 3 2");
  for (size_t i = data.size() - 4 * 6; i < data.size(); ++i) data[i] = 255;
  auto psd = Load<TPSDGraphic>(data);
  for (const Bytes& row : Rows(*psd))
    for (uint8_t v : row) EXPECT_EQ(v, 255);
}

TEST(Psd, TheFormatDispatchLoadsBothExtensions) {
  const std::string file = Fixtures::Get().File("im_rgb8_rle");
  TempDir dir;
  for (const char* name : {"a.psd", "a.pdd"}) {
    WriteFileBytes(dir.File(name), ReadFileBytes(file));
    TGenericGraphic g;
    g.LoadFromFile(dir.File(name));
    EXPECT_EQ(MaxDifference(BitmapToRgba(g), ReadImageWithPillow(file), false), 0) << name;
  }
}

TEST(Psd, SavingWritesBmpData) {
  auto psd = Load<TPSDGraphic>(MakePsd("1 8 3 2"));
  TMemoryStream out;
  psd->SaveToStream(out);
  ASSERT_GT(out.Size(), 2);
  EXPECT_EQ(out.Memory()[0], 'B');
}

// --- damage --------------------------------------------------------------------

TEST(Psd, DamagedFilesRaiseThroughTheClassAndTheScript) {
  const Bytes good = MakePsd("3 8 20 6 rle");
  const std::string invalid = "Not a valid psd file.";
  // 26-byte header, empty colour mode data (4), the resources (4 + 12), no
  // layers (4): the compression word at 50, the byte counts at 52.
  const size_t counts = 52, data = counts + 2 * 3 * 6;
  ASSERT_EQ(good[51], 1);
  const std::vector<Damage> table = {
      {"empty", [](const Bytes&) { return Bytes{}; }, kReadError},
      {"cut in the header", [](const Bytes& b) { return Cut(b, 20); }, kReadError},
      {"only the header", [](const Bytes& b) { return Cut(b, 26); }, kReadError},
      {"cut in the resources", [](const Bytes& b) { return Cut(b, 36); }, kReadError},
      {"cut in the byte counts", [=](const Bytes& b) { return Cut(b, counts + 5); }, kReadError},
      {"cut in the image data", [=](const Bytes& b) { return Cut(b, data + 10); }, kReadError},
      {"cut at the last byte", [](const Bytes& b) { return Cut(b, b.size() - 1); }, kReadError},
      {"raw data missing", [=](const Bytes& b) { return Cut(Put(b, 51, {0}), counts + 100); }, kReadError},
      {"not 8BPS", [](const Bytes& b) { return Put(b, 0, {'8', 'B', 'P', 'T'}); }, invalid},
      {"version 2", [](const Bytes& b) { return PutBE16(b, 4, 2); }, invalid},
      {"multichannel mode", [](const Bytes& b) { return PutBE16(b, 24, 7); }, invalid},
      {"mode 5", [](const Bytes& b) { return PutBE16(b, 24, 5); }, invalid},
      {"mode 10", [](const Bytes& b) { return PutBE16(b, 24, 10); }, invalid},
      {"depth 32", [](const Bytes& b) { return PutBE16(b, 22, 32); }, invalid},
      {"depth 4", [](const Bytes& b) { return PutBE16(b, 22, 4); }, invalid},
      {"RGB with two channels", [](const Bytes& b) { return PutBE16(b, 12, 2); }, invalid},
      {"CMYK with three channels", [](const Bytes& b) { return PutBE16(b, 24, 4); }, invalid},
      {"no channels", [](const Bytes& b) { return PutBE16(PutBE16(b, 12, 0), 24, 1); }, invalid},
      {"width 0", [](const Bytes& b) { return PutBE32(b, 18, 0); }, invalid},
      {"absurd size", [](const Bytes& b) { return PutBE32(PutBE32(b, 14, 0x40000000), 18, 0x40000000); }, kTooLarge},
      {"colour data longer than the file", [](const Bytes& b) { return PutBE32(b, 26, 0xFFFFFFF0); }, kReadError},
      {"layers longer than the file", [](const Bytes& b) { return PutBE32(b, 46, 0x7FFFFFFF); }, kReadError},
      {"more rows than the counts", [](const Bytes& b) { return PutBE32(b, 14, 60000); }, kReadError},
      {"a byte count of 0", [=](const Bytes& b) { return PutBE16(b, counts, 0); }, invalid},
      {"a row that decodes short",
       [=](const Bytes& b) {
         // The first row's first packet made a two-byte run, then nothing.
         Bytes out = PutBE16(b, counts, 2);
         return Put(out, data, {0xFF, 0x07});
       },
       kReadError},
  };
  RunDamageTable<TPSDGraphic>(good, table, "psd");
}

}  // namespace
