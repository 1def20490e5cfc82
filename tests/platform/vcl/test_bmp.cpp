// BMP reading and writing, judged by Pillow and ImageMagick: files those tools
// write (and hand-made variants with lossless PNG references) must load with
// the pixels the tools see, our files must decode in the tools to the pixels
// we wrote, and damaged files must raise without touching memory they do not
// own.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/BmpCodec.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/TestSupport.h"

using namespace orvix::test;

namespace {

// --- fixtures made once per run by the tools --------------------------------------

const char* kMakeSource =
    "import sys\n"
    "from PIL import Image\n"
    "W, H = 29, 13\n"
    "im = Image.new('RGBA', (W, H))\n"
    "for y in range(H):\n"
    "    for x in range(W):\n"
    "        im.putpixel((x, y), ((x * 9 + y * 3) & 255, (y * 19 + x) & 255,\n"
    "                             (x * y * 3 + 40) & 255, (x * 8 + y * 12) & 255))\n"
    "d = sys.argv[1]\n"
    "im.save(d + '/src.png')\n"
    "rgb = im.convert('RGB')\n"
    "rgb.save(d + '/pil_rgb.bmp')\n"
    "im.save(d + '/pil_rgba.bmp')\n"
    "rgb.convert('1').save(d + '/pil_1.bmp')\n"
    "rgb.convert('L').save(d + '/pil_L.bmp')\n"
    "rgb.quantize(64).save(d + '/pil_P.bmp')\n";

const ConvertRecipe kMagickFixtures[] = {
    {"im_mono", "-monochrome", "BMP3"},
    {"im_16c", "-alpha off -colors 16", "BMP3"},
    {"im_8c", "-alpha off -colors 8", "BMP3"},
    {"im_100c", "-alpha off -colors 100 -compress None", "BMP3"},
    {"im_100v5", "-alpha off -colors 100 -compress None", "BMP"},
    {"im_rle8", "-alpha off -colors 100 -compress RLE", "BMP3"},
    {"im_555v5", "-alpha off -define bmp:subtype=RGB555", "BMP"},
    {"im_565v5", "-alpha off -define bmp:subtype=RGB565", "BMP"},
    {"im_24", "-alpha off -type TrueColor", "BMP3"},
    {"im_24core", "-alpha off -type TrueColor", "BMP2"},
    {"im_8core", "-alpha off -colors 50", "BMP2"},
    {"im_24v5", "-alpha off -type TrueColor", "BMP"},
    {"im_32v5", "", "BMP"},
    {"im_4444", "-define bmp:subtype=ARGB4444", "BMP"},
    {"im_1555", "-define bmp:subtype=ARGB1555", "BMP"},
};

// Pillow's and ImageMagick's files, and the hand-made ones of bmpgen.py.
class Fixtures {
 public:
  static const ToolFixtureFolder& Get() {
    static const ToolFixtureFolder fixtures(kMakeSource, kMagickFixtures, "src.png", ".bmp",
                                            {SupportDir() + "/bmpgen.py"});
    return fixtures;
  }
};

void LoadFile(const std::string& path, TBitmap& bitmap) {
  TMemoryStream stream;
  stream.LoadFromFile(path);
  ReadBMP(stream, bitmap);
}

std::vector<uint8_t> SaveBytes(TBitmap& bitmap) {
  TMemoryStream stream;
  WriteBMP(stream, bitmap);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// --- reading what the tools wrote ----------------------------------------------------

enum class Oracle {
  PillowOfFile,     // Pillow's decode of the BMP itself
  MagickOfFile,     // ImageMagick's decode of the BMP (Pillow does not read it)
  Reference,        // Pillow's decode of NAME.png, the same pixels written losslessly
  Source,           // src.png, which the file stores losslessly alpha included
};

struct ReadCase {
  const char* Name;
  Oracle Judge;
  TPixelFormat Format;
  bool Alpha;                            // compare alpha too
  std::array<int, 3> Bits = {8, 8, 8};   // significant bits per channel
  bool Packed = true;                    // pixels follow the colour table directly
  int AlphaBits = 8;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }

constexpr std::array<int, 3> k555 = {5, 5, 5};
constexpr std::array<int, 3> k565 = {5, 6, 5};

const ReadCase kReadCases[] = {
    {"pil_1", Oracle::PillowOfFile, pf1bit, false},
    {"pil_L", Oracle::PillowOfFile, pf8bit, false},
    {"pil_P", Oracle::PillowOfFile, pf8bit, false},
    {"pil_rgb", Oracle::PillowOfFile, pf24bit, false},
    {"pil_rgba", Oracle::Source, pf32bit, true},
    {"im_mono", Oracle::PillowOfFile, pf1bit, false},
    {"im_16c", Oracle::PillowOfFile, pf4bit, false},
    {"im_8c", Oracle::PillowOfFile, pf4bit, false},
    {"im_100c", Oracle::PillowOfFile, pf8bit, false},
    {"im_100v5", Oracle::PillowOfFile, pf8bit, false},
    {"im_rle8", Oracle::PillowOfFile, pf8bit, false},
    {"im_555v5", Oracle::PillowOfFile, pf15bit, false, k555},
    {"im_565v5", Oracle::PillowOfFile, pf16bit, false, k565},
    {"im_24", Oracle::PillowOfFile, pf24bit, false},
    {"im_24core", Oracle::PillowOfFile, pf24bit, false},
    {"im_8core", Oracle::PillowOfFile, pf8bit, false},
    {"im_24v5", Oracle::PillowOfFile, pf24bit, false},
    {"im_32v5", Oracle::PillowOfFile, pf32bit, true},
    // ImageMagick widens 4-bit channels as v << 4, we as v * 17.
    {"im_4444", Oracle::MagickOfFile, pf32bit, true, {4, 4, 4}, true, 4},
    {"im_1555", Oracle::MagickOfFile, pf32bit, true, k555},
    {"hand_rle4", Oracle::Reference, pf4bit, false},
    {"hand_rle4_short", Oracle::Reference, pf4bit, false},
    {"hand_rle8", Oracle::Reference, pf8bit, false},
    {"hand_1bit_core", Oracle::Reference, pf1bit, false},
    {"hand_4bit_core", Oracle::Reference, pf4bit, false},
    {"hand_8bit_topdown", Oracle::Reference, pf8bit, false},
    {"hand_4bit_topdown", Oracle::Reference, pf4bit, false},
    {"hand_8bit_short", Oracle::Reference, pf8bit, false},
    {"hand_1bit_gap", Oracle::Reference, pf1bit, false, {8, 8, 8}, false},
    {"hand_24_topdown", Oracle::Reference, pf24bit, false},
    {"hand_32_topdown", Oracle::Reference, pf32bit, true},
    {"hand_24_core", Oracle::Reference, pf24bit, false},
    {"hand_24_gap", Oracle::Reference, pf24bit, false, {8, 8, 8}, false},
    {"hand_24_v5", Oracle::Reference, pf24bit, false},
    {"hand_555_fields", Oracle::Reference, pf15bit, false, k555},
    {"hand_565_v2", Oracle::Reference, pf16bit, false, k565},
    {"hand_565_topdown", Oracle::Reference, pf16bit, false, k565},
    {"hand_4444_v3", Oracle::Reference, pf32bit, true},
    {"hand_664_fields", Oracle::Reference, pf24bit, false},
    {"hand_32_alpha_v3", Oracle::Reference, pf32bit, true},
    {"hand_32_rgba_order", Oracle::Reference, pf32bit, true},
    {"hand_32_alphafields", Oracle::Reference, pf32bit, true},
    {"hand_32_101010", Oracle::Reference, pf32bit, true},
};

// The cases of a table that a test applies to.
template <class T, size_t N, class Predicate>
std::vector<T> Where(const T (&cases)[N], Predicate applies) {
  std::vector<T> out;
  for (const T& c : cases)
    if (applies(c)) out.push_back(c);
  return out;
}

RgbaImage Expected(const ReadCase& c) {
  const ToolFixtureFolder& f = Fixtures::Get();
  std::string bmp = f.File(std::string(c.Name) + ".bmp");
  switch (c.Judge) {
    case Oracle::PillowOfFile: return ReadImageWithPillow(bmp);
    case Oracle::MagickOfFile: return ReadImageWithMagick(bmp);
    case Oracle::Reference: return ReadImageWithPillow(f.File(std::string(c.Name) + ".png"));
    case Oracle::Source: return ReadImageWithPillow(f.File("src.png"));
  }
  return {};
}

class ReadToolFiles : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadToolFiles, GivesThePixelsTheToolsSee) {
  const ReadCase& c = GetParam();
  TBitmap bitmap;
  LoadFile(Fixtures::Get().File(std::string(c.Name) + ".bmp"), bitmap);
  EXPECT_EQ(bitmap.PixelFormat(), c.Format);
  RgbaImage expected = Expected(c);
  RgbaImage ours = BitmapToRgba(bitmap);
  ASSERT_EQ(ours.Width, expected.Width);
  ASSERT_EQ(ours.Height, expected.Height);
  EXPECT_EQ(MaxDifference(ours, expected, c.Alpha, c.Bits, c.AlphaBits), 0);
}

INSTANTIATE_TEST_SUITE_P(Bmp, ReadToolFiles, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.Name); });

// The same data as a packed DIB (what member media carry): only of files
// whose pixels follow the colour table, since a packed DIB has no offset to
// place them elsewhere.
class ReadToolFilesAsPackedDib : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadToolFilesAsPackedDib, GivesTheSamePixels) {
  const ReadCase& c = GetParam();
  auto bytes = ReadFileBytes(Fixtures::Get().File(std::string(c.Name) + ".bmp"));
  TBitmap fromFile, fromDib;
  LoadFile(Fixtures::Get().File(std::string(c.Name) + ".bmp"), fromFile);
  ReadDIB(std::span(bytes).subspan(14), fromDib);
  EXPECT_EQ(fromDib.PixelFormat(), fromFile.PixelFormat());
  EXPECT_EQ(MaxDifference(BitmapToRgba(fromDib), BitmapToRgba(fromFile), true), 0);
}

INSTANTIATE_TEST_SUITE_P(Bmp, ReadToolFilesAsPackedDib,
                         testing::ValuesIn(Where(kReadCases, [](const ReadCase& c) { return c.Packed; })),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.Name); });

// --- writing, read back by the tools ------------------------------------------------------

HPALETTE MakePalette(int count, int seed) {
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + size_t(count) * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(count);
  for (int i = 0; i < count; ++i)
    lp->palPalEntry[i] = PALETTEENTRY{uint8_t(i * 37 + seed), uint8_t(i * 91 + 7), uint8_t(255 - i * 13), 0};
  return CreatePalette(lp);
}

// A bitmap of the format with every byte of every row set by a pattern, so
// every bit of the pixel data is exercised.
void FillPattern(TBitmap& bitmap, TPixelFormat pf, int width, int height, int paletteSize = -1) {
  bitmap.SetPixelFormat(pf);
  bitmap.SetSize(width, height);
  int bits = PixelFormatBits(pf);
  if (bits <= 8) bitmap.SetPalette(MakePalette(paletteSize < 0 ? 1 << bits : paletteSize, bits));
  int rowBytes = (width * bits + 7) / 8;
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (int i = 0; i < rowBytes; ++i) row[i] = uint8_t(i * 29 + y * 71 + (i * y) % 13);
    if (paletteSize > 0 && bits == 8)
      for (int i = 0; i < rowBytes; ++i) row[i] = uint8_t(row[i] % paletteSize);
  }
}

struct WriteCase {
  TPixelFormat Format;
  const char* Name;
  unsigned Bits;
  uint32_t Compression;
  std::array<int, 3> Channels;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.Name; }

const WriteCase kWriteCases[] = {
    {pf1bit, "pf1bit", 1, BI_RGB, {8, 8, 8}},       {pf4bit, "pf4bit", 4, BI_RGB, {8, 8, 8}},
    {pf8bit, "pf8bit", 8, BI_RGB, {8, 8, 8}},       {pf15bit, "pf15bit", 16, BI_RGB, k555},
    {pf16bit, "pf16bit", 16, BI_BITFIELDS, k565},   {pf24bit, "pf24bit", 24, BI_RGB, {8, 8, 8}},
    {pf32bit, "pf32bit", 32, BI_RGB, {8, 8, 8}},
};

class WriteFormats : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteFormats, ToolsReadOurPixels) {
  const WriteCase& c = GetParam();
  TBitmap bitmap;
  FillPattern(bitmap, c.Format, 37, 11);
  RgbaImage ours = BitmapToRgba(bitmap);
  TempDir dir;
  std::string path = dir.File("ours.bmp");
  WriteFileBytes(path, SaveBytes(bitmap));
  // Neither tool takes the alpha of a BI_RGB 32-bit file; our own reader
  // checks it below.
  EXPECT_EQ(MaxDifference(ReadImageWithPillow(path), ours, false, c.Channels), 0) << "Pillow";
  EXPECT_EQ(MaxDifference(ReadImageWithMagick(path), ours, false, c.Channels), 0) << "ImageMagick";
}

TEST_P(WriteFormats, HeaderFieldsAreExact) {
  const WriteCase& c = GetParam();
  TBitmap bitmap;
  FillPattern(bitmap, c.Format, 13, 5);
  auto b = SaveBytes(bitmap);
  ASSERT_GE(b.size(), 54u);
  uint32_t rowBytes = (13 * c.Bits + 31) / 32 * 4;
  uint32_t table = c.Bits <= 8 ? (1u << c.Bits) * 4 : 0;
  uint32_t masks = c.Compression == BI_BITFIELDS ? 12 : 0;
  EXPECT_EQ(Le16(b, 0), 0x4D42);
  EXPECT_EQ(Le32(b, 2), b.size());                     // bfSize
  EXPECT_EQ(Le32(b, 10), 54 + masks + table);          // bfOffBits
  EXPECT_EQ(Le32(b, 14), 40u);                         // biSize
  EXPECT_EQ(int32_t(Le32(b, 18)), 13);
  EXPECT_EQ(int32_t(Le32(b, 22)), 5);                  // bottom-up
  EXPECT_EQ(Le16(b, 26), 1);
  EXPECT_EQ(Le16(b, 28), c.Bits);
  EXPECT_EQ(Le32(b, 30), c.Compression);
  EXPECT_EQ(Le32(b, 34), rowBytes * 5);                // biSizeImage
  EXPECT_EQ(Le32(b, 38), 5000u);
  EXPECT_EQ(Le32(b, 42), 5000u);
  EXPECT_EQ(b.size(), 54 + masks + table + rowBytes * 5);
  if (masks) {
    EXPECT_EQ(Le32(b, 54), 0xF800u);
    EXPECT_EQ(Le32(b, 58), 0x07E0u);
    EXPECT_EQ(Le32(b, 62), 0x001Fu);
  }
  // The packed DIB is the file without its file header.
  auto dib = WriteDIB(bitmap);
  EXPECT_EQ(dib, std::vector<uint8_t>(b.begin() + 14, b.end()));
}

TEST_P(WriteFormats, OurReaderGetsBackEveryByte) {
  const WriteCase& c = GetParam();
  TBitmap bitmap, back;
  FillPattern(bitmap, c.Format, 21, 6);
  auto bytes = SaveBytes(bitmap);
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  ReadBMP(stream, back);
  EXPECT_EQ(back.PixelFormat(), c.Format);
  EXPECT_EQ(stream.Position(), int64_t(bytes.size()));
  EXPECT_EQ(MaxDifference(BitmapToRgba(back), BitmapToRgba(bitmap), true), 0);
}

INSTANTIATE_TEST_SUITE_P(Bmp, WriteFormats, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.Name); });

TEST(BmpWrite, ShortPaletteFillsTheTableWithZeros) {
  TBitmap bitmap;
  FillPattern(bitmap, pf8bit, 6, 3, 16);
  auto b = SaveBytes(bitmap);
  ASSERT_EQ(Le32(b, 10), 54u + 1024u);
  PALETTEENTRY pal[16];
  ASSERT_EQ(GetPaletteEntries(bitmap.Palette(), 0, 16, pal), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(b[54 + 4 * i], pal[i].peBlue);
    EXPECT_EQ(b[54 + 4 * i + 1], pal[i].peGreen);
    EXPECT_EQ(b[54 + 4 * i + 2], pal[i].peRed);
  }
  for (size_t i = 54 + 64; i < 54 + 1024; ++i) EXPECT_EQ(b[i], 0) << i;
  TempDir dir;
  WriteFileBytes(dir.File("short.bmp"), b);
  EXPECT_EQ(MaxDifference(ReadImageWithPillow(dir.File("short.bmp")), BitmapToRgba(bitmap), false), 0);
}

TEST(BmpWrite, EmptyBitmapWritesNothing) {
  TBitmap bitmap;
  EXPECT_TRUE(WriteDIB(bitmap).empty());
  EXPECT_TRUE(SaveBytes(bitmap).empty());
}

TEST(BmpWrite, RowsAreStoredBottomUp) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(1, 2);
  auto* top = static_cast<uint8_t*>(bitmap.ScanLine(0));
  auto* bottom = static_cast<uint8_t*>(bitmap.ScanLine(1));
  top[0] = 1, top[1] = 2, top[2] = 3;
  bottom[0] = 4, bottom[1] = 5, bottom[2] = 6;
  auto b = SaveBytes(bitmap);
  ASSERT_EQ(b.size(), 54u + 8u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.end()), (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));
}

TEST(BmpWrite, WidenedFormsHoldTheBytesOfTheConvertedImage) {
  // An odd width, so that the 24-bit rows carry padding the 32-bit ones
  // lack; the padding is not zero in the bitmap.
  TBitmap narrow;
  narrow.SetPixelFormat(pf24bit);
  narrow.SetSize(5, 3);
  for (int y = 0; y < 3; ++y) {
    auto* row = static_cast<uint8_t*>(narrow.ScanLine(y));
    for (int i = 0; i < narrow.RowBytes(); ++i) row[i] = uint8_t(y * 61 + i * 7 + 1);
  }
  TBitmap wide;
  wide.Assign(&narrow);
  wide.SetPixelFormat(pf32bit);
  EXPECT_EQ(WriteDIB(narrow, true), WriteDIB(wide));
  TMemoryStream widened;
  WriteBMP(widened, narrow, true);
  EXPECT_EQ(std::vector<uint8_t>(widened.Memory(), widened.Memory() + widened.Size()), SaveBytes(wide));
  // Only a 24-bit bitmap widens.
  EXPECT_EQ(WriteDIB(wide, true), WriteDIB(wide));
  EXPECT_EQ(narrow.PixelFormat(), pf24bit);
}

// --- hand-built files: run-length edge cases and damage ----------------------------------

struct Spec {
  uint32_t HeaderSize = 40;
  int32_t Width = 4;
  int32_t Height = 2;
  uint16_t Bits = 8;
  uint32_t Compression = BI_RGB;
  uint32_t SizeImage = 0;
  uint32_t ClrUsed = 0;
  int TableEntries = -1;  // -1: as the header implies
  std::vector<uint8_t> Masks;
  std::vector<uint8_t> Pixels;
  int64_t OffBits = -1;   // -1: right after the table
  int64_t FileSize = -1;  // -1: exact
};

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, uint16_t(v));
  Put16(b, uint16_t(v >> 16));
}

std::vector<uint8_t> Dib(const Spec& s) {
  std::vector<uint8_t> b;
  Put32(b, s.HeaderSize);
  Put32(b, uint32_t(s.Width));
  Put32(b, uint32_t(s.Height));
  Put16(b, 1);
  Put16(b, s.Bits);
  Put32(b, s.Compression);
  Put32(b, s.SizeImage);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, s.ClrUsed);
  Put32(b, 0);
  b.resize(s.HeaderSize, 0);
  b.insert(b.end(), s.Masks.begin(), s.Masks.end());
  int entries = s.TableEntries >= 0 ? s.TableEntries
                : s.Bits <= 8       ? (s.ClrUsed ? int(s.ClrUsed) : 1 << s.Bits)
                                    : 0;
  for (int i = 0; i < entries; ++i) Put32(b, uint32_t(i * 0x010203));
  b.insert(b.end(), s.Pixels.begin(), s.Pixels.end());
  return b;
}

std::vector<uint8_t> File(const Spec& s) {
  std::vector<uint8_t> dib = Dib(s);
  uint32_t natural = 14 + uint32_t(dib.size() - s.Pixels.size());
  std::vector<uint8_t> b;
  Put16(b, 0x4D42);
  Put32(b, uint32_t(s.FileSize >= 0 ? s.FileSize : int64_t(14 + dib.size())));
  Put32(b, 0);
  Put32(b, uint32_t(s.OffBits >= 0 ? s.OffBits : natural));
  b.insert(b.end(), dib.begin(), dib.end());
  return b;
}

void ReadBytes(const std::vector<uint8_t>& bytes, TBitmap& bitmap) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  ReadBMP(stream, bitmap);
}

// Colour indexes of a paletted bitmap, top row first.
std::vector<std::vector<int>> Indexes(TBitmap& bitmap) {
  int bits = PixelFormatBits(bitmap.PixelFormat());
  std::vector<std::vector<int>> out;
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    std::vector<int> r;
    for (int x = 0; x < bitmap.Width(); ++x)
      r.push_back(bits == 8 ? row[x] : (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F);
    out.push_back(r);
  }
  return out;
}

using Rows = std::vector<std::vector<int>>;

struct RleCase {
  const char* Name;
  uint16_t Bits;
  int32_t Width, Height;
  std::vector<uint8_t> Data;
  Rows Expected;  // top row first
};

void PrintTo(const RleCase& c, std::ostream* os) { *os << c.Name; }

const RleCase kRleCases[] = {
    // Rows are stored bottom first: the first row of data is the last row of the image.
    {"Rle8RunsAndEndOfLine", 8, 4, 2, {2, 5, 2, 6, 0, 0, 4, 9, 0, 1}, {{9, 9, 9, 9}, {5, 5, 6, 6}}},
    {"Rle8RunPastRowEndIsCutNotWrapped", 8, 4, 2, {7, 3, 0, 0, 1, 8, 0, 1}, {{8, 0, 0, 0}, {3, 3, 3, 3}}},
    {"Rle8AbsoluteRunWithPadding", 8, 4, 2, {0, 3, 1, 2, 3, 0, 1, 4, 0, 0, 0, 4, 5, 6, 7, 8, 0, 1},
     {{5, 6, 7, 8}, {1, 2, 3, 4}}},
    {"Rle8AbsoluteRunPastRowEndIsCut", 8, 3, 1, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, {{1, 2, 3}}},
    {"Rle8DeltaSkipsPixelsAsIndexZero", 8, 4, 3, {0, 2, 1, 1, 2, 7, 0, 1}, {{0, 0, 0, 0}, {0, 7, 7, 0}, {0, 0, 0, 0}}},
    {"Rle8EarlyEndOfBitmapLeavesIndexZero", 8, 3, 2, {1, 4, 0, 1}, {{0, 0, 0}, {4, 0, 0}}},
    {"Rle8DeltaPastBitmapEndStops", 8, 2, 2, {2, 1, 0, 2, 0, 9, 4, 4, 4, 4}, {{0, 0}, {1, 1}}},
    {"Rle8DataAfterLastRowIsIgnored", 8, 2, 1, {2, 3, 0, 0, 9, 9, 9}, {{3, 3}}},
    {"Rle4AlternatingRun", 4, 5, 1, {5, 0x12, 0, 1}, {{1, 2, 1, 2, 1}}},
    {"Rle4RunPastRowEndIsCut", 4, 3, 2, {9, 0x34, 0, 0, 2, 0x55, 0, 1}, {{5, 5, 0}, {3, 4, 3}}},
    {"Rle4AbsoluteOddRunWithPadding", 4, 5, 2,
     {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 3, 0x67, 0x80, 0, 0},  // 3 bytes + pad, 2 bytes, no pad
     {{6, 7, 8, 0, 0}, {1, 2, 3, 4, 5}}},
    {"Rle4DeltaAndEndOfBitmap", 4, 4, 2, {0, 2, 2, 1, 2, 0xAB, 0, 1}, {{0, 0, 10, 11}, {0, 0, 0, 0}}},
};

class RleEdges : public testing::TestWithParam<RleCase> {};

TEST_P(RleEdges, DecodeAsTheFormatSays) {
  const RleCase& c = GetParam();
  Spec s;
  s.Bits = c.Bits;
  s.Width = c.Width;
  s.Height = c.Height;
  s.Compression = c.Bits == 8 ? BI_RLE8 : BI_RLE4;
  s.Pixels = c.Data;
  TBitmap bitmap;
  ReadBytes(File(s), bitmap);
  EXPECT_EQ(bitmap.PixelFormat(), c.Bits == 8 ? pf8bit : pf4bit);
  EXPECT_EQ(Indexes(bitmap), c.Expected);
  // The packed form decodes the same.
  TBitmap fromDib;
  ReadDIB(Dib(s), fromDib);
  EXPECT_EQ(Indexes(fromDib), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Bmp, RleEdges, testing::ValuesIn(kRleCases),
                         [](const testing::TestParamInfo<RleCase>& info) { return std::string(info.param.Name); });

TEST(BmpRead, RleSizeImageLimitsTheData) {
  Spec s;
  s.Width = 2;
  s.Height = 2;
  s.Compression = BI_RLE8;
  s.Pixels = {2, 1, 0, 0, 2, 2, 0, 1};
  s.SizeImage = 4;  // the second row lies outside the declared data
  TBitmap bitmap;
  EXPECT_THROW(ReadBytes(File(s), bitmap), EReadError);
  s.SizeImage = 8;
  ReadBytes(File(s), bitmap);
  EXPECT_EQ(Indexes(bitmap), (Rows{{2, 2}, {1, 1}}));
}

TEST(BmpRead, StreamStopsAtTheImageEnd) {
  Spec s;
  s.Bits = 24;
  s.Width = 2;
  s.Height = 2;
  s.Pixels.assign(16, 7);
  auto bytes = File(s);
  size_t imageEnd = bytes.size();
  bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'});
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  TBitmap bitmap;
  ReadBMP(stream, bitmap);
  EXPECT_EQ(stream.Position(), int64_t(imageEnd));
}

TEST(BmpRead, DeclaredFileSizeIsNotTrusted) {
  for (int64_t declared : {int64_t(0), int64_t(20), int64_t(0xFFFFFFF0)}) {
    Spec s;
    s.Bits = 24;
    s.Width = 1;
    s.Height = 1;
    s.Pixels = {1, 2, 3, 0};
    s.FileSize = declared;
    TBitmap bitmap;
    ReadBytes(File(s), bitmap);
    EXPECT_EQ(BitmapToRgba(bitmap).Pixels, (std::vector<uint8_t>{3, 2, 1, 255})) << declared;
  }
}

TEST(BmpRead, PaletteShorterThanTheDepthNamesEveryIndex) {
  Spec s;
  s.Width = 3;
  s.Height = 1;
  s.ClrUsed = 2;
  s.Pixels = {0, 1, 200, 0};  // index 200 has no colour in the file
  TBitmap bitmap;
  ReadBytes(File(s), bitmap);
  auto px = BitmapToRgba(bitmap).Pixels;
  EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 255, 1, 2, 3, 255}));
  EXPECT_EQ(std::vector<uint8_t>(px.begin() + 8, px.end()), (std::vector<uint8_t>{0, 0, 0, 255}));
}

// Empty masks stand for the plain layout, as Pillow reads them too.
TEST(BmpRead, EmptyBitFieldsMeanThePlainLayout) {
  Spec s;
  s.Bits = 32;
  s.Width = 2;
  s.Height = 1;
  s.Compression = BI_BITFIELDS;
  s.Masks.assign(12, 0);
  s.Pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  auto bytes = File(s);
  TBitmap bitmap;
  ReadBytes(bytes, bitmap);
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  EXPECT_EQ(BitmapToRgba(bitmap).Pixels, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
  TempDir dir;
  WriteFileBytes(dir.File("empty_masks.bmp"), bytes);
  EXPECT_EQ(ReadImageWithPillow(dir.File("empty_masks.bmp")).Pixels, BitmapToRgba(bitmap).Pixels);

  s.Bits = 16;
  s.Pixels = {0x1F, 0x7C, 0xE0, 0x03};  // 5-5-5 magenta, then green
  TBitmap sixteen;
  ReadBytes(File(s), sixteen);
  EXPECT_EQ(sixteen.PixelFormat(), pf15bit);
  EXPECT_EQ(BitmapToRgba(sixteen).Pixels, (std::vector<uint8_t>{255, 0, 255, 255, 0, 255, 0, 255}));
}

// A complete one-pixel 24-bit file, to be damaged below.
const std::vector<uint8_t> kOnePixel = {
    'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,               // file header
    40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,  // info header
    4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x10, 0x20, 0x30, 0};                                          // one pixel, padded

enum class Raises { Invalid, Read, TooLarge };

struct DamageCase {
  const char* Name;
  std::function<std::vector<uint8_t>()> Make;
  Raises Expect;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.Name; }

std::vector<uint8_t> Patched(std::vector<uint8_t> b, size_t at, std::vector<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
  return b;
}

// The file of a spec after a change to it.
std::vector<uint8_t> FileWith(const std::function<void(Spec&)>& change, Spec s = {}) {
  change(s);
  return File(s);
}

Spec Rle8(std::vector<uint8_t> data) {
  Spec s;
  s.Compression = BI_RLE8;
  s.Pixels = std::move(data);
  return s;
}

// A 16-bit file of bit fields with these mask bytes, and its pixels unless
// the masks are cut short.
std::vector<uint8_t> BitFields16(std::vector<uint8_t> masks, bool pixels = true) {
  return FileWith([&](Spec& s) {
    s.Bits = 16;
    s.Compression = BI_BITFIELDS;
    s.Masks = std::move(masks);
    if (pixels) s.Pixels.assign(16, 0);
  });
}

// A file of a 12-byte core header, one row high, and no pixels.
std::vector<uint8_t> CoreHeader(uint8_t width, uint8_t bits) {
  return {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, width, 0, 1, 0, 1, 0, bits, 0, 0, 0, 0, 0};
}

const DamageCase kDamage[] = {
    {"Empty", [] { return std::vector<uint8_t>{}; }, Raises::Read},
    {"OnlyFileHeader", [] { return std::vector<uint8_t>(kOnePixel.begin(), kOnePixel.begin() + 14); }, Raises::Read},
    {"CutInTheInfoHeader", [] { return std::vector<uint8_t>(kOnePixel.begin(), kOnePixel.begin() + 30); }, Raises::Read},
    {"TruncatedPixels", [] { return std::vector<uint8_t>(kOnePixel.begin(), kOnePixel.end() - 2); }, Raises::Read},
    {"TruncatedRows",
     [] { return FileWith([](Spec& s) { s.Bits = 24; s.Width = 5; s.Height = 5; s.Pixels.assign(16 * 4 + 3, 1); }); },
     Raises::Read},
    {"NotBM", [] { return Patched(kOnePixel, 0, {'B', 'A'}); }, Raises::Invalid},
    {"OffBitsBeyondTheFile", [] { return Patched(kOnePixel, 10, {0x00, 0x10, 0, 0}); }, Raises::Read},
    {"OffBitsHuge", [] { return Patched(kOnePixel, 10, {0xFF, 0xFF, 0xFF, 0xFF}); }, Raises::Read},
    {"OffBitsInsideTheHeader", [] { return Patched(kOnePixel, 10, {20, 0, 0, 0}); }, Raises::Invalid},
    {"OffBitsInsideTheColourTable",
     [] { return FileWith([](Spec& s) { s.Pixels.assign(8, 0); s.OffBits = 14 + 40 + 10; }); }, Raises::Invalid},
    {"UnknownHeaderSize", [] { return Patched(kOnePixel, 14, {20, 0, 0, 0}); }, Raises::Invalid},
    {"HugeHeaderSize", [] { return Patched(kOnePixel, 14, {0xFF, 0xFF, 0xFF, 0x7F}); }, Raises::Invalid},
    {"ZeroWidth", [] { return Patched(kOnePixel, 18, {0, 0, 0, 0}); }, Raises::Invalid},
    {"NegativeWidth", [] { return Patched(kOnePixel, 18, {0xFF, 0xFF, 0xFF, 0xFF}); }, Raises::Invalid},
    {"ZeroHeight", [] { return Patched(kOnePixel, 22, {0, 0, 0, 0}); }, Raises::Invalid},
    {"AbsurdWidth", [] { return Patched(kOnePixel, 18, {0xFF, 0xFF, 0xFF, 0x7F}); }, Raises::TooLarge},
    {"AbsurdHeight", [] { return Patched(kOnePixel, 22, {0xFF, 0xFF, 0xFF, 0x7F}); }, Raises::TooLarge},
    {"MostNegativeHeight", [] { return Patched(kOnePixel, 22, {0, 0, 0, 0x80}); }, Raises::TooLarge},
    {"AbsurdArea", [] { return Patched(kOnePixel, 18, {0, 0, 1, 0, 0, 0, 1, 0}); }, Raises::TooLarge},
    {"BitCount7", [] { return Patched(kOnePixel, 28, {7, 0}); }, Raises::Invalid},
    {"BitCount0", [] { return Patched(kOnePixel, 28, {0, 0}); }, Raises::Invalid},
    {"JpegCompression", [] { return Patched(kOnePixel, 30, {4, 0, 0, 0}); }, Raises::Invalid},
    {"UnknownCompression", [] { return Patched(kOnePixel, 30, {9, 0, 0, 0}); }, Raises::Invalid},
    {"BitFieldsAt24Bits", [] { return Patched(kOnePixel, 30, {3, 0, 0, 0}); }, Raises::Invalid},
    {"ColourCountOver256", [] { return FileWith([](Spec& s) { s.ClrUsed = 257; s.Pixels.assign(8, 0); }); },
     Raises::Invalid},
    {"ColourCountHuge",
     [] { return FileWith([](Spec& s) { s.ClrUsed = 0xFFFFFFFF; s.TableEntries = 2; s.Pixels.assign(8, 0); }); },
     Raises::Invalid},
    {"TruncatedColourTable", [] { return FileWith([](Spec& s) { s.TableEntries = 10; }); }, Raises::Read},
    {"Rle8WithFourBits", [] { return FileWith([](Spec& s) { s.Bits = 4; }, Rle8({0, 1})); }, Raises::Invalid},
    {"Rle4WithEightBits", [] { return FileWith([](Spec& s) { s.Compression = BI_RLE4; }, Rle8({0, 1})); },
     Raises::Invalid},
    {"RleTopDown", [] { return FileWith([](Spec& s) { s.Height = -2; }, Rle8({0, 1})); }, Raises::Invalid},
    {"RleAbsoluteRunPastTheData", [] { return File(Rle8({0, 200, 1, 2, 3})); }, Raises::Read},
    {"RleEncodedRunCutInHalf", [] { return File(Rle8({4, 1, 0, 0, 4})); }, Raises::Read},
    {"RleDeltaCutShort", [] { return File(Rle8({0, 2, 1})); }, Raises::Read},
    {"RleWithoutEnd", [] { return File(Rle8({4, 1, 0, 0})); }, Raises::Read},
    {"RleNoData", [] { return File(Rle8({})); }, Raises::Read},
    {"BitFieldsMasksMissing", [] { return BitFields16({0x00, 0xF8, 0, 0}, false); }, Raises::Read},
    {"BitFieldsZeroMask", [] { return BitFields16({0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0, 0, 0, 0}); }, Raises::Invalid},
    {"BitFieldsOverlappingMasks", [] { return BitFields16({0, 0xF8, 0, 0, 0xE0, 0x0F, 0, 0, 0x1F, 0, 0, 0}); },
     Raises::Invalid},
    {"BitFieldsSplitMask", [] { return BitFields16({0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x15, 0, 0, 0}); },
     Raises::Invalid},
    {"BitFieldsMaskWiderThanThePixel", [] { return BitFields16({0, 0, 0x0F, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}); },
     Raises::Invalid},
    {"CoreHeaderSixteenBits", [] { return CoreHeader(1, 16); }, Raises::Invalid},
    {"CoreHeaderZeroWidth", [] { return CoreHeader(0, 24); }, Raises::Invalid},
};

class DamagedFiles : public testing::TestWithParam<DamageCase> {};

// The read raises exception class E with the text.
template <class E>
void ExpectRaisesAs(const std::function<void()>& read, const char* text) {
  try {
    read();
    ADD_FAILURE() << "no exception";
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), text);
  }
}

void ExpectRaises(Raises expect, const std::function<void()>& read) {
  switch (expect) {
    case Raises::Invalid: return ExpectRaisesAs<EInvalidGraphic>(read, "Bitmap image is not valid");
    case Raises::Read: return ExpectRaisesAs<EReadError>(read, "Stream read error");
    case Raises::TooLarge: return ExpectRaisesAs<EOutOfResources>(read, "Bitmap image is too large");
  }
}

TEST_P(DamagedFiles, RaiseTheirError) {
  const DamageCase& c = GetParam();
  auto bytes = c.Make();
  TBitmap bitmap;
  ExpectRaises(c.Expect, [&] { ReadBytes(bytes, bitmap); });
}

INSTANTIATE_TEST_SUITE_P(Bmp, DamagedFiles, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.Name); });

// The packed form of the same damage, of the files that have a DIB inside
// and whose damage is not in the file header's pixel offset (a packed DIB
// has none).
bool HasDamagedPackedDib(const DamageCase& c) {
  const auto bytes = c.Make();
  return bytes.size() >= 18 && bytes[0] == 'B' && bytes[1] == 'M' && !std::string(c.Name).starts_with("OffBits");
}

class DamagedPackedDibs : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPackedDibs, RaiseTheirError) {
  const DamageCase& c = GetParam();
  auto bytes = c.Make();
  TBitmap bitmap;
  ExpectRaises(c.Expect, [&] { ReadDIB(std::span(bytes).subspan(14), bitmap); });
}

INSTANTIATE_TEST_SUITE_P(Bmp, DamagedPackedDibs, testing::ValuesIn(Where(kDamage, HasDamagedPackedDib)),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.Name); });

TEST(BmpRead, UndamagedBaseLoads) {
  TBitmap bitmap;
  ReadBytes(kOnePixel, bitmap);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  EXPECT_EQ(BitmapToRgba(bitmap).Pixels, (std::vector<uint8_t>{0x30, 0x20, 0x10, 255}));
}

}  // namespace
