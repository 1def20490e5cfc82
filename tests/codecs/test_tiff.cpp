// The TIFF reader and writer.
//
// Reader: files made at test time by Pillow, ImageMagick and tiffcp (every
// photometric we read, none/LZW/PackBits, the predictor, both byte orders,
// several strip sizes) against libtiff's own decode (tiff2rgba), Pillow's,
// or a Python model where our conversion is not libtiff's; hand-built files
// for the layouts no tool writes; a damage and truncation table.
// Writer: the fixed layouts byte for byte, and our files read back by
// tiffinfo/tiffdump, libtiff and Pillow with the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "codecs/Bmp2Tiff.h"
#include "codecs/ImageFormats.h"
#include "tests/support/BitmapPixels.h"

using orvix::test::BitmapToRgba;
using orvix::test::MaxDifference;
using orvix::test::ReadFileBytes;
using orvix::test::ReadImageWithPillow;
using orvix::test::RgbaImage;
using orvix::test::RunChecked;
using orvix::test::RunCommand;
using orvix::test::ShellQuote;
using orvix::test::TempDir;
using orvix::test::ToolInstalled;
using orvix::test::WriteFileBytes;

namespace {

using Bytes = std::vector<uint8_t>;

std::string FixtureScript() { return orvix::test::SupportDir() + "/../codecs/tiff_fixture.py"; }

std::string Python() { return std::string(orvix::test::kPython) + " " + ShellQuote(FixtureScript()); }

std::unique_ptr<TTIFFGraphic> LoadTiff(const Bytes& data, int64_t prefix = 0) {
  TMemoryStream s;
  Bytes pad(size_t(prefix), 0xAB);
  if (prefix) s.WriteBuffer(pad.data(), prefix);
  if (!data.empty()) s.WriteBuffer(data.data(), int64_t(data.size()));
  s.SetPosition(prefix);
  auto img = std::make_unique<TTIFFGraphic>();
  img->LoadFromStream(s);
  return img;
}

Bytes SaveTiff(TBitmap& bmp) {
  TMemoryStream s;
  WriteTiffToStream(s, bmp);
  return Bytes(static_cast<const uint8_t*>(s.Memory()), static_cast<const uint8_t*>(s.Memory()) + s.Size());
}

// --- a builder of TIFF files for the layouts no tool makes ------------------

struct Field {
  uint16_t Tag, Type;
  std::vector<uint32_t> Values;
};

// Builds a one-directory TIFF: the header, the pixel data at offset 8, the
// values that need room, then the directory (entries sorted by tag).
class TiffBuilder {
 public:
  explicit TiffBuilder(bool bigEndian = false) : FBig(bigEndian) {}
  TiffBuilder& Set(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
    FFields[tag] = {tag, type, std::move(values)};
    return *this;
  }
  TiffBuilder& Short(uint16_t tag, std::vector<uint32_t> v) { return Set(tag, 3, std::move(v)); }
  TiffBuilder& Long(uint16_t tag, std::vector<uint32_t> v) { return Set(tag, 4, std::move(v)); }
  TiffBuilder& Erase(uint16_t tag) {
    FFields.erase(tag);
    FErased.insert(tag);
    return *this;
  }
  // The strips, one after another at offset 8; StripOffsets and
  // StripByteCounts are filled in (LONG unless asked otherwise).
  TiffBuilder& Strips(std::vector<Bytes> strips, uint16_t type = 4) {
    FStrips = std::move(strips);
    FStripType = type;
    return *this;
  }
  Bytes Build() const {
    Bytes out(8, 0);
    std::vector<uint32_t> offsets, counts;
    for (const Bytes& s : FStrips) {
      offsets.push_back(uint32_t(out.size()));
      counts.push_back(uint32_t(s.size()));
      out.insert(out.end(), s.begin(), s.end());
    }
    auto fields = FFields;
    if (!FStrips.empty()) {
      if (!fields.count(273) && !FErased.count(273)) fields[273] = {273, FStripType, offsets};
      if (!fields.count(279) && !FErased.count(279)) fields[279] = {279, FStripType, counts};
    }
    if (out.size() & 1) out.push_back(0);
    // Values that do not fit in an entry go before the directory.
    std::map<uint16_t, uint32_t> placed;
    for (auto& [tag, f] : fields) {
      const size_t n = TypeSize(f.Type) * f.Values.size();
      if (n <= 4) continue;
      placed[tag] = uint32_t(out.size());
      for (uint32_t v : f.Values) Put(out, v, TypeSize(f.Type));
      if (out.size() & 1) out.push_back(0);
    }
    const uint32_t dir = uint32_t(out.size());
    Put(out, uint32_t(fields.size()), 2);
    for (auto& [tag, f] : fields) {
      Put(out, tag, 2);
      Put(out, f.Type, 2);
      Put(out, uint32_t(f.Values.size()), 4);
      if (placed.count(tag)) {
        Put(out, placed[tag], 4);
      } else {
        Bytes v;
        for (uint32_t x : f.Values) Put(v, x, TypeSize(f.Type));
        v.resize(4, 0);
        out.insert(out.end(), v.begin(), v.end());
      }
    }
    Put(out, 0, 4);
    out[0] = out[1] = FBig ? 'M' : 'I';
    Bytes head;
    Put(head, 42, 2);
    Put(head, dir, 4);
    std::copy(head.begin(), head.end(), out.begin() + 2);
    return out;
  }
  bool BigEndian() const { return FBig; }

 private:
  static size_t TypeSize(uint16_t type) { return type == 3 || type == 8 ? 2 : type == 4 || type == 9 ? 4 : 1; }
  void Put(Bytes& out, uint32_t v, size_t n) const {
    for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(FBig ? v >> (8 * (n - 1 - i)) : v >> (8 * i)));
  }
  bool FBig;
  std::map<uint16_t, Field> FFields;
  std::set<uint16_t> FErased;
  std::vector<Bytes> FStrips;
  uint16_t FStripType = 4;
};

// A basic image: width x height, the given samples, one strip.
TiffBuilder Basic(uint32_t w, uint32_t h, uint32_t bps, uint32_t spp, uint32_t photometric, Bytes data,
                  bool big = false) {
  TiffBuilder b(big);
  b.Long(256, {w}).Long(257, {h}).Short(258, std::vector<uint32_t>(spp, bps)).Short(259, {1});
  b.Short(262, {photometric}).Short(277, {spp}).Long(278, {h}).Strips({std::move(data)});
  return b;
}

// The file with the value field of tag's entry replaced (little-endian files).
Bytes PatchValue(Bytes file, uint16_t tag, uint32_t value) {
  const uint32_t dir = uint32_t(file[4] | file[5] << 8 | file[6] << 16 | uint32_t(file[7]) << 24);
  const uint32_t n = uint32_t(file[dir] | file[dir + 1] << 8);
  for (uint32_t i = 0; i < n; ++i) {
    const size_t p = dir + 2 + 12 * i;
    if ((file[p] | file[p + 1] << 8) == tag)
      for (int k = 0; k < 4; ++k) file[p + 8 + size_t(k)] = uint8_t(value >> (8 * k));
  }
  return file;
}

std::string PixelText(const RgbaImage& img, int x, int y) {
  const uint8_t* p = img.At(x, y);
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]);
}

// --- fixtures from the tools ------------------------------------------------

struct ToolCase {
  const char* Name;
  const char* Producer;  // pillow, magick, tiffcp
  const char* What;      // the mode or kind
  const char* Options;   // compression, or tiffcp's options
  const char* Reference; // tiff2rgba, pillow, labmodel, cmykmodel
  TPixelFormat Format;
  int Tolerance;
  bool Alpha;
};

// Tolerances: libtiff rounds 16-bit samples to 8 bits (we keep the high
// byte) and has its own fixed-point YCbCr and CMYK arithmetic.
const ToolCase kToolCases[] = {
    {"pillow_bilevel", "pillow", "1", "raw", "tiff2rgba", pf1bit, 0, false},
    {"pillow_bilevel_packbits", "pillow", "1", "packbits", "tiff2rgba", pf1bit, 0, false},
    {"pillow_grey8", "pillow", "L", "raw", "tiff2rgba", pf8bit, 0, false},
    {"pillow_grey8_lzw", "pillow", "L", "tiff_lzw", "tiff2rgba", pf8bit, 0, false},
    {"pillow_grey_alpha", "pillow", "LA", "raw", "pillow", pf8bit, 0, false},
    {"pillow_grey16", "pillow", "I;16", "raw", "tiff2rgba", pf8bit, 1, false},
    {"pillow_palette", "pillow", "P", "raw", "tiff2rgba", pf8bit, 0, false},
    {"pillow_palette_lzw", "pillow", "P", "tiff_lzw", "tiff2rgba", pf8bit, 0, false},
    {"pillow_rgb", "pillow", "RGB", "raw", "tiff2rgba", pf24bit, 0, false},
    {"pillow_rgb_lzw", "pillow", "RGB", "tiff_lzw", "tiff2rgba", pf24bit, 0, false},
    {"pillow_rgb_packbits", "pillow", "RGB", "packbits", "tiff2rgba", pf24bit, 0, false},
    {"pillow_rgba", "pillow", "RGBA", "raw", "pillow", pf32bit, 0, true},
    {"pillow_rgba_lzw", "pillow", "RGBA", "tiff_lzw", "pillow", pf32bit, 0, true},
    {"pillow_cmyk", "pillow", "CMYK", "raw", "tiff2rgba", pf24bit, 1, false},
    {"pillow_cmyk_packbits", "pillow", "CMYK", "packbits", "tiff2rgba", pf24bit, 1, false},
    {"pillow_ycbcr", "pillow", "YCbCr", "raw", "tiff2rgba", pf24bit, 2, false},
    {"pillow_lab", "pillow", "LAB", "raw", "labmodel", pf24bit, 1, false},
    {"magick_bilevel", "magick", "bilevel", "raw", "tiff2rgba", pf1bit, 0, false},
    {"magick_bilevel_lzw", "magick", "bilevel", "lzw", "tiff2rgba", pf1bit, 0, false},
    {"magick_grey2", "magick", "grey2", "raw", "tiff2rgba", pf4bit, 0, false},
    {"magick_grey4", "magick", "grey4", "raw", "tiff2rgba", pf4bit, 0, false},
    {"magick_grey4_packbits", "magick", "grey4", "packbits", "tiff2rgba", pf4bit, 0, false},
    {"magick_grey8_lzw", "magick", "grey8", "lzw", "tiff2rgba", pf8bit, 0, false},
    {"magick_grey16", "magick", "grey16", "raw", "tiff2rgba", pf8bit, 1, false},
    {"magick_grey16_lzw", "magick", "grey16", "lzw", "tiff2rgba", pf8bit, 1, false},
    {"magick_palette4", "magick", "palette4", "raw", "tiff2rgba", pf4bit, 0, false},
    {"magick_palette4_lzw", "magick", "palette4", "lzw", "tiff2rgba", pf4bit, 0, false},
    {"magick_palette8", "magick", "palette8", "packbits", "tiff2rgba", pf8bit, 0, false},
    {"magick_rgb", "magick", "rgb", "raw", "tiff2rgba", pf24bit, 0, false},
    {"magick_rgb16", "magick", "rgb16", "raw", "tiff2rgba", pf24bit, 1, false},
    {"magick_rgb16_lzw", "magick", "rgb16", "lzw", "tiff2rgba", pf24bit, 1, false},
    {"magick_rgba", "magick", "rgba", "raw", "pillow", pf32bit, 0, true},
    {"magick_rgba_packbits", "magick", "rgba", "packbits", "pillow", pf32bit, 0, true},
    {"magick_cmyk", "magick", "cmyk", "raw", "tiff2rgba", pf24bit, 1, false},
    {"magick_cmyk16", "magick", "cmyk16", "raw", "cmykmodel", pf24bit, 0, false},
    {"magick_lab", "magick", "lab", "raw", "labmodel", pf24bit, 1, false},
    {"magick_lab16", "magick", "lab16", "raw", "labmodel", pf24bit, 1, false},
    // tiffcp: compression, predictor, byte order and strip size.
    {"tiffcp_rgb_none_B_r5", "tiffcp", "RGB", "-c none -B -r 5", "tiff2rgba", pf24bit, 0, false},
    {"tiffcp_rgb_lzw_L_r1", "tiffcp", "RGB", "-c lzw -L -r 1", "tiff2rgba", pf24bit, 0, false},
    {"tiffcp_rgb_lzw_B_r8", "tiffcp", "RGB", "-c lzw -B -r 8", "tiff2rgba", pf24bit, 0, false},
    {"tiffcp_rgb_lzw2_L_r5", "tiffcp", "RGB", "-c lzw:2 -L -r 5", "tiff2rgba", pf24bit, 0, false},
    {"tiffcp_rgb_lzw2_B_r23", "tiffcp", "RGB", "-c lzw:2 -B -r 23", "tiff2rgba", pf24bit, 0, false},
    {"tiffcp_rgb_packbits_B_r3", "tiffcp", "RGB", "-c packbits -B -r 3", "tiff2rgba", pf24bit, 0, false},
    {"tiffcp_rgb_packbits_L_r64", "tiffcp", "RGB", "-c packbits -L -r 64", "tiff2rgba", pf24bit, 0, false},
    {"tiffcp_grey8_lzw2_B_r4", "tiffcp", "L", "-c lzw:2 -B -r 4", "tiff2rgba", pf8bit, 0, false},
    {"tiffcp_grey16_lzw2_B_r5", "tiffcp", "I;16", "-c lzw:2 -B -r 5", "tiff2rgba", pf8bit, 1, false},
    {"tiffcp_grey16_lzw2_L_r7", "tiffcp", "I;16", "-c lzw:2 -L -r 7", "tiff2rgba", pf8bit, 1, false},
    {"tiffcp_grey16_none_B", "tiffcp", "I;16", "-c none -B", "tiff2rgba", pf8bit, 1, false},
    {"tiffcp_rgba_lzw2_B_r6", "tiffcp", "RGBA", "-c lzw:2 -B -r 6", "pillow", pf32bit, 0, true},
    {"tiffcp_grey_alpha_lzw2_L", "tiffcp", "LA", "-c lzw:2 -L -r 2", "pillow", pf8bit, 0, false},
    {"tiffcp_cmyk_packbits_B_r2", "tiffcp", "CMYK", "-c packbits -B -r 2", "tiff2rgba", pf24bit, 1, false},
    {"tiffcp_palette_lzw_B_r9", "tiffcp", "P", "-c lzw -B -r 9", "tiff2rgba", pf8bit, 0, false},
    {"tiffcp_bilevel_packbits_B_r10", "tiffcp", "1", "-c packbits -B -r 10", "tiff2rgba", pf1bit, 0, false},
    {"tiffcp_lab_none_B_r4", "tiffcp", "LAB", "-c none -B -r 4", "labmodel", pf24bit, 1, false},
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.Name; }

class ToolFiles : public testing::TestWithParam<ToolCase> {};

TEST_P(ToolFiles, MatchTheReference) {
  const ToolCase& c = GetParam();
  for (const char* tool : {"convert", "tiffcp", "tiff2rgba"})
    if (!ToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  const std::string tif = dir.File("f.tif"), ref = dir.File("ref.png");
  RunChecked(Python() + " make " + c.Producer + " " + ShellQuote(c.What) + " " + ShellQuote(c.Options) + " " +
             ShellQuote(tif));
  RunChecked(Python() + " ref " + c.Reference + " " + ShellQuote(tif) + " " + ShellQuote(ref));
  auto img = LoadTiff(ReadFileBytes(tif));
  EXPECT_EQ(img->PixelFormat(), c.Format);
  const RgbaImage ours = BitmapToRgba(*img), want = ReadImageWithPillow(ref);
  ASSERT_EQ(ours.Width, want.Width);
  ASSERT_EQ(ours.Height, want.Height);
  const int diff = MaxDifference(ours, want, c.Alpha);
  if (diff > c.Tolerance) {
    for (int y = 0; y < ours.Height; ++y)
      for (int x = 0; x < ours.Width; ++x)
        if (std::memcmp(ours.At(x, y), want.At(x, y), c.Alpha ? 4 : 3) != 0) {
          ADD_FAILURE() << "first difference at " << x << "," << y << ": ours " << PixelText(ours, x, y)
                        << " reference " << PixelText(want, x, y);
          y = ours.Height;
          break;
        }
  }
  EXPECT_LE(diff, c.Tolerance);
}

INSTANTIATE_TEST_SUITE_P(Tiff, ToolFiles, testing::ValuesIn(kToolCases),
                         [](const testing::TestParamInfo<ToolCase>& i) { return std::string(i.param.Name); });

// --- hand-built layouts -------------------------------------------------------

TEST(TiffReader, BigAndLittleEndianReadAlike) {
  // 16-bit RGB, 3 x 2, with SHORT and LONG tags; the samples' high bytes
  // are the pixel values.
  Bytes le, be;
  for (int i = 0; i < 18; ++i) {
    const uint16_t v = uint16_t((i * 40) << 8 | (i * 7 & 0xFF));
    le.push_back(uint8_t(v));
    le.push_back(uint8_t(v >> 8));
    be.push_back(uint8_t(v >> 8));
    be.push_back(uint8_t(v));
  }
  auto a = LoadTiff(Basic(3, 2, 16, 3, 2, le, false).Build());
  auto b = LoadTiff(Basic(3, 2, 16, 3, 2, be, true).Build());
  const RgbaImage ra = BitmapToRgba(*a), rb = BitmapToRgba(*b);
  EXPECT_EQ(ra.Pixels, rb.Pixels);
  // Pixel 4's samples 12, 13, 14 have the high bytes (i * 40) mod 256.
  EXPECT_EQ(PixelText(ra, 1, 1), "224,8,48,255");
}

TEST(TiffReader, UnknownByteOrderIsLittleEndian) {
  Bytes file = Basic(2, 1, 8, 1, 1, {10, 200}).Build();
  file[0] = 'X';
  file[1] = 'Y';
  auto img = LoadTiff(file);
  EXPECT_EQ(PixelText(BitmapToRgba(*img), 1, 0), "200,200,200,255");
}

TEST(TiffReader, GreyPalettes) {
  struct Case {
    uint32_t Bits, Photometric;
    Bytes Data;
    std::vector<int> Greys;  // of the pixels, left to right
  };
  const Case cases[] = {
      {1, 0, {0x40}, {255, 0, 255}},
      {1, 1, {0x40}, {0, 255, 0}},
      // 4 bits scale by 17: 15 is white, and white-is-zero runs 255 to 0.
      {4, 1, {0x0F, 0x80}, {0, 255, 136}},
      {4, 0, {0x0F, 0x80}, {255, 0, 119}},
      {2, 1, {0x1B}, {0, 85, 170}},
      {8, 0, {0, 1, 255}, {255, 254, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("bits " + std::to_string(c.Bits) + " photometric " + std::to_string(c.Photometric));
    auto img = LoadTiff(Basic(3, 1, c.Bits, 1, c.Photometric, c.Data).Build());
    const RgbaImage px = BitmapToRgba(*img);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(px.At(x, 0)[0], c.Greys[size_t(x)]) << x;
  }
}

TEST(TiffReader, BilevelPaletteTakesItsColourMap) {
  TiffBuilder b = Basic(2, 1, 1, 1, 3, {0x40});
  b.Short(320, {0xFF00, 0x1234, 0x0000, 0x5600, 0x8000, 0x9A00});
  const RgbaImage px = BitmapToRgba(*LoadTiff(b.Build()));
  EXPECT_EQ(PixelText(px, 0, 0), "255,0,128,255");
  EXPECT_EQ(PixelText(px, 1, 0), "18,86,154,255");
}

TEST(TiffReader, DefaultsAndEntryValues) {
  // No Compression tag (none), no BitsPerSample (1), a single strip whose
  // offset and count sit in their entries as SHORTs, RowsPerStrip ignored.
  TiffBuilder b = Basic(8, 2, 1, 1, 1, {0xF0, 0x0F});
  b.Erase(259).Erase(258).Long(278, {1}).Strips({{0xF0, 0x0F}}, 3);
  const RgbaImage px = BitmapToRgba(*LoadTiff(b.Build()));
  EXPECT_EQ(px.At(0, 0)[0], 255);
  EXPECT_EQ(px.At(7, 0)[0], 0);
  EXPECT_EQ(px.At(7, 1)[0], 255);

  // BitsPerSample of two values (4 bytes) sits in the entry; strip tables
  // of SHORTs; more strips than RowsPerStrip values use the last one, and
  // rows stop at the height although the last strip holds more.
  TiffBuilder g(true);
  g.Long(256, {2}).Long(257, {5}).Short(258, {8, 8}).Short(262, {1}).Short(277, {2}).Short(338, {2});
  g.Short(278, {2}).Strips({{1, 0, 2, 0, 3, 0, 4, 0}, {5, 0, 6, 0, 7, 0, 8, 0}, {9, 0, 10, 0, 11, 0, 12, 0}}, 3);
  const RgbaImage gp = BitmapToRgba(*LoadTiff(g.Build()));
  ASSERT_EQ(gp.Height, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(gp.At(x, y)[0], 1 + y * 2 + x) << x << "," << y;
}

TEST(TiffReader, UncompressedStripLongerThanItsByteCount) {
  // A 4x2 grey strip of 8 bytes whose StripByteCounts says 4: the rows the
  // file holds are read, as other readers do.
  const Bytes file = Basic(4, 2, 8, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}).Long(279, {4}).Build();
  const RgbaImage px = BitmapToRgba(*LoadTiff(file));
  ASSERT_EQ(px.Height, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(px.At(x, y)[0], 1 + y * 4 + x) << x << "," << y;
}

TEST(TiffReader, ExtraSamplesStayInTheRow) {
  // CMYK with one extra sample and Lab with two, one pixel wide rows: the
  // bitmap gets the colours, nothing is written past the row (ASan).
  auto cmyk = LoadTiff(Basic(1, 2, 8, 5, 5, {0, 0, 0, 0, 99, 0, 0, 0, 255, 99}).Short(338, {0}).Build());
  EXPECT_EQ(PixelText(BitmapToRgba(*cmyk), 0, 0), "255,255,255,255");
  EXPECT_EQ(PixelText(BitmapToRgba(*cmyk), 0, 1), "0,0,0,255");
  TiffBuilder lab = Basic(1, 1, 8, 5, 8, {255, 0, 0, 7, 7});
  lab.Short(338, {0, 0});
  EXPECT_EQ(PixelText(BitmapToRgba(*LoadTiff(lab.Build())), 0, 0), "255,255,255,255");
  // RGB with two extra samples: the first is the alpha.
  TiffBuilder rgba = Basic(1, 1, 8, 5, 2, {10, 20, 30, 40, 50});
  rgba.Short(338, {2, 0});
  auto img = LoadTiff(rgba.Build());
  EXPECT_EQ(img->PixelFormat(), pf32bit);
  EXPECT_EQ(PixelText(BitmapToRgba(*img), 0, 0), "10,20,30,40");
}

TEST(TiffReader, Lab16UsesTheHighBytes) {
  Bytes lab8 = {255, 0, 0, 128, 20, 236, 60, 200, 50}, lab16;
  for (uint8_t v : lab8) {
    lab16.push_back(0x5A);  // low byte, must not matter
    lab16.push_back(v);
  }
  auto a = LoadTiff(Basic(3, 1, 8, 3, 8, lab8).Build());
  auto b = LoadTiff(Basic(3, 1, 16, 3, 8, lab16).Build());
  EXPECT_EQ(BitmapToRgba(*a).Pixels, BitmapToRgba(*b).Pixels);
}

TEST(TiffReader, PredictorWidthOneAndSixteenBits) {
  TiffBuilder one = Basic(1, 2, 8, 3, 2, {1, 2, 3, 4, 5, 6});
  one.Short(317, {2});
  EXPECT_EQ(PixelText(BitmapToRgba(*LoadTiff(one.Build())), 0, 1), "4,5,6,255");
  // 16-bit big-endian grey: differences 0x00FF then 0x0001 add up to 0x0100,
  // whose high byte is 1 only when the carry crosses the bytes.
  TiffBuilder g = Basic(3, 1, 16, 1, 1, {0x00, 0xFF, 0x00, 0x01, 0xFF, 0x00}, true);
  g.Short(317, {2});
  const RgbaImage px = BitmapToRgba(*LoadTiff(g.Build()));
  EXPECT_EQ(px.At(0, 0)[0], 0);
  EXPECT_EQ(px.At(1, 0)[0], 1);
  EXPECT_EQ(px.At(2, 0)[0], 0);
}

TEST(TiffReader, YCbCrSubsampledBlocks) {
  // 3 x 2, 2 x 2 blocks (the standard's default: no subsampling tag): two
  // blocks of four lumas, Cb, Cr; the second block is half outside.
  const Bytes data = {10, 20, 30, 40, 128, 128, 200, 0, 210, 0, 128, 255};
  TiffBuilder b = Basic(3, 2, 8, 3, 6, data);
  const RgbaImage px = BitmapToRgba(*LoadTiff(b.Build()));
  EXPECT_EQ(PixelText(px, 0, 0), "10,10,10,255");
  EXPECT_EQ(PixelText(px, 1, 1), "40,40,40,255");
  // Cr 255: red = Y + 1.402 * 127, green = Y - 0.714136 * 127.
  EXPECT_EQ(PixelText(px, 2, 0), "255,109,200,255");
  EXPECT_EQ(PixelText(px, 2, 1), "255,119,210,255");
  if (ToolInstalled("tiff2rgba")) {
    TempDir dir;
    WriteFileBytes(dir.File("y.tif"), b.Build());
    RunChecked(Python() + " ref tiff2rgba " + ShellQuote(dir.File("y.tif")) + " " + ShellQuote(dir.File("y.png")));
    EXPECT_LE(MaxDifference(px, ReadImageWithPillow(dir.File("y.png")), false), 2);
  }
}

// --- damaged files ----------------------------------------------------------

enum class Outcome { Invalid, ReadError, UnknownCompression, TooLarge, LZWError };

struct DamageCase {
  const char* Name;
  Bytes File;
  Outcome Expected;
};

Bytes Grey(uint32_t w, uint32_t h) { return Bytes(size_t(w) * h, 0x55); }

std::vector<DamageCase> DamageCases() {
  std::vector<DamageCase> out;
  auto add = [&](const char* name, Bytes f, Outcome o) { out.push_back({name, std::move(f), o}); };
  const Bytes good = Basic(4, 3, 8, 1, 1, Grey(4, 3)).Build();
  add("empty", {}, Outcome::ReadError);
  add("header cut", Bytes(good.begin(), good.begin() + 5), Outcome::ReadError);
  Bytes v = good;
  v[2] = 43;
  add("version 43", v, Outcome::Invalid);
  Bytes ifd = good;
  ifd[4] = 0xF0, ifd[5] = 0xFF, ifd[6] = 0xFF, ifd[7] = 0x7F;
  add("directory past the end", ifd, Outcome::ReadError);
  add("directory cut", Bytes(good.begin(), good.end() - 20), Outcome::ReadError);
  add("width 0", Basic(4, 3, 8, 1, 1, Grey(4, 3)).Long(256, {0}).Build(), Outcome::Invalid);
  add("height 0", Basic(4, 3, 8, 1, 1, Grey(4, 3)).Long(257, {0}).Build(), Outcome::Invalid);
  add("compression 7", Basic(4, 3, 8, 1, 1, Grey(4, 3)).Short(259, {7}).Build(), Outcome::UnknownCompression);
  add("tiled", Basic(4, 3, 8, 1, 1, Grey(4, 3)).Long(322, {16}).Long(324, {8}).Build(), Outcome::Invalid);
  add("planar 2", Basic(4, 3, 8, 3, 2, Grey(12, 3)).Short(284, {2}).Build(), Outcome::Invalid);
  // The strip's 12 bytes would run past the end of the file: its last 8.
  const Bytes shortStrip = Basic(4, 3, 8, 1, 1, Grey(4, 2)).Build();
  add("strip cut", PatchValue(shortStrip, 273, uint32_t(shortStrip.size() - 8)), Outcome::ReadError);
  add("strip offset past the end", Basic(4, 3, 8, 1, 1, Grey(4, 3)).Long(273, {0x7FFFFFF0}).Build(),
      Outcome::ReadError);
  add("byte count past the end",
      Basic(4, 3, 8, 1, 1, {0xF5, 0x55}).Short(259, {32773}).Long(279, {0x10000}).Build(), Outcome::ReadError);
  add("packbits strip short", Basic(4, 3, 8, 1, 1, {0xF9, 0x55}).Short(259, {32773}).Build(), Outcome::ReadError);
  add("lzw bad code", Basic(4, 3, 8, 1, 1, {0xFF, 0xFF, 0xFF, 0xFF}).Short(259, {5}).Build(), Outcome::LZWError);
  // Clear, 'A', end: one byte where twelve are needed.
  add("lzw strip short", Basic(4, 3, 8, 1, 1, {0x80, 0x10, 0x60, 0x20}).Short(259, {5}).Build(),
      Outcome::ReadError);
  add("huge image, tiny file", Basic(60000, 60000, 8, 1, 1, Grey(4, 1)).Short(259, {5}).Build(), Outcome::TooLarge);
  add("large image, short file", Basic(8000, 8000, 8, 1, 1, Grey(4, 1)).Short(259, {5}).Build(), Outcome::Invalid);
  add("colour map missing", Basic(4, 3, 8, 1, 3, Grey(4, 3)).Build(), Outcome::Invalid);
  add("colour map short", Basic(4, 3, 8, 1, 3, Grey(4, 3)).Short(320, {1, 2, 3}).Build(), Outcome::Invalid);
  add("colour map past the end",
      PatchValue(Basic(2, 1, 1, 1, 3, {0}).Short(320, {1, 2, 3, 4, 5, 6}).Build(), 320, 0x7FFFFF00),
      Outcome::ReadError);
  add("palette of 16 bits", Basic(4, 3, 16, 1, 3, Grey(8, 3)).Build(), Outcome::Invalid);
  add("no strips", Basic(4, 3, 8, 1, 1, Grey(4, 3)).Erase(273).Build(), Outcome::Invalid);
  add("strips without rows per strip",
      Basic(4, 2, 8, 1, 1, {}).Erase(278).Strips({Grey(4, 1), Grey(4, 1)}).Build(), Outcome::Invalid);
  add("rows per strip 0", Basic(4, 2, 8, 1, 1, {}).Long(278, {0}).Strips({Grey(4, 1), Grey(4, 1)}).Build(),
      Outcome::Invalid);
  add("samples 0", Basic(4, 3, 8, 1, 1, Grey(4, 3)).Short(277, {0}).Build(), Outcome::Invalid);
  add("all extra samples", Basic(4, 3, 8, 1, 1, Grey(4, 3)).Short(338, {0}).Build(), Outcome::Invalid);
  add("rgb of 4 bits", Basic(4, 3, 4, 3, 2, Grey(6, 3)).Build(), Outcome::Invalid);
  add("grey of 12 bits", Basic(4, 3, 12, 1, 1, Grey(6, 3)).Build(), Outcome::Invalid);
  add("bits of a RATIONAL", Basic(4, 3, 8, 1, 1, Grey(4, 3)).Set(258, 5, {8}).Build(), Outcome::Invalid);
  add("bits past the end", PatchValue(Basic(4, 3, 8, 3, 2, Grey(12, 3)).Build(), 258, 0xFFFFFFF0),
      Outcome::ReadError);
  add("photometric 4 of three samples", Basic(4, 3, 8, 3, 4, Grey(12, 3)).Build(), Outcome::Invalid);
  add("predictor on 4 bits", Basic(4, 3, 4, 1, 1, Grey(2, 3)).Short(317, {2}).Build(), Outcome::Invalid);
  add("ycbcr subsampling 3", Basic(4, 2, 8, 3, 6, Grey(12, 2)).Short(530, {3, 1}).Build(), Outcome::Invalid);
  return out;
}

TEST(TiffReader, DamagedFilesRaiseTheirError) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.Name);
    Outcome got;
    try {
      LoadTiff(c.File);
      ADD_FAILURE() << "loaded";
      continue;
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Stream read error");
      got = Outcome::ReadError;
    } catch (const EOutOfResources&) {
      got = Outcome::TooLarge;
    } catch (const Exception& e) {
      const std::string m = e.what();
      got = m == "Invalid TIFF file."                 ? Outcome::Invalid
            : m == "TIFF: Unknown compression scheme" ? Outcome::UnknownCompression
            : m == "TIF LZW: invalid opcode."         ? Outcome::LZWError
                                                      : Outcome::TooLarge;
      if (got == Outcome::TooLarge) ADD_FAILURE() << "unexpected text " << m;
    }
    EXPECT_EQ(int(got), int(c.Expected));
  }
}

// Every cut of tool-made files is an error or a whole image, never a crash
// or a read outside the data (the sanitizer build watches).
TEST(TiffReader, TruncatedToolFilesFailCleanly) {
  if (!ToolInstalled("tiffcp")) GTEST_SKIP() << "tiffcp is not installed";
  TempDir dir;
  for (const char* opts : {"-c none -r 4", "-c lzw:2 -B -r 5", "-c packbits -r 3"}) {
    SCOPED_TRACE(opts);
    const std::string f = dir.File("t.tif");
    RunChecked(Python() + " make tiffcp RGB " + ShellQuote(opts) + " " + ShellQuote(f));
    const Bytes whole = ReadFileBytes(f);
    int failed = 0;
    for (size_t n = 0; n < whole.size(); n += 7) {
      try {
        LoadTiff(Bytes(whole.begin(), whole.begin() + long(n)));
      } catch (const Exception&) {
        ++failed;
      }
    }
    EXPECT_GT(failed, int(whole.size() / 7) / 2);
    EXPECT_NO_THROW(LoadTiff(whole));
  }
}

TEST(TiffReader, ReadsFromTheMiddleOfAStream) {
  const Bytes file = Basic(2, 1, 8, 3, 2, {1, 2, 3, 4, 5, 6}).Build();
  auto img = LoadTiff(file, 13);
  EXPECT_EQ(PixelText(BitmapToRgba(*img), 1, 0), "4,5,6,255");
}

// --- the writer ----------------------------------------------------------------

std::unique_ptr<TBitmap> Picture(TPixelFormat pf, int w, int h) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf);
  bmp->SetSize(w, h);
  const int bits = PixelFormatBits(pf);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
    const int bytes = (w * bits + 7) / 8;
    for (int i = 0; i < bytes; ++i) row[i] = uint8_t(i * 31 + y * 17 + (i * i) % 7);
  }
  if (pf == pf4bit || pf == pf8bit || pf == pf1bit) {
    const int n = 1 << bits;
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + size_t(n) * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(n);
    for (int k = 0; k < n; ++k)
      lp->palPalEntry[k] = {uint8_t(k * 7), uint8_t(255 - k), uint8_t(k * 13 + 5), 0};
    if (pf == pf1bit) lp->palPalEntry[0] = {0, 0, 0, 0}, lp->palPalEntry[1] = {255, 255, 255, 0};
    bmp->SetPalette(CreatePalette(lp));
  }
  return bmp;
}

uint32_t U32At(const Bytes& b, size_t p) { return b[p] | b[p + 1] << 8 | b[p + 2] << 16 | uint32_t(b[p + 3]) << 24; }
uint16_t U16At(const Bytes& b, size_t p) { return uint16_t(b[p] | b[p + 1] << 8); }

// The entry of tag in the directory at dir: type, count, value.
std::array<uint32_t, 3> EntryOf(const Bytes& b, uint16_t tag) {
  const uint32_t dir = U32At(b, 4);
  for (uint32_t i = 0, n = U16At(b, dir); i < n; ++i) {
    const size_t p = dir + 2 + 12 * i;
    if (U16At(b, p) == tag) return {U16At(b, p + 2), U32At(b, p + 4), U32At(b, p + 8)};
  }
  return {0, 0, 0};
}

TEST(TiffWriter, Layouts) {
  struct Case {
    TPixelFormat Format;
    int W, H;
    size_t FileSize;
    uint32_t Directory, Rows, Entries;
  };
  const Case cases[] = {
      {pf8bit, 10, 2, 1776, 1590, 1570, 15},
      {pf1bit, 16, 2, 212, 38, 8, 14},
      {pf24bit, 2, 2, 238, 52, 40, 15},
      {pf32bit, 2, 2, 238, 52, 40, 15},
      // 4 bits keep their whole width: 7 pixels are 4 bytes a row.
      {pf4bit, 7, 3, 8 + 96 + 26 + 12 + 186, 8 + 96 + 26 + 12, 8 + 96 + 26, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PixelFormatBits(c.Format));
    auto bmp = Picture(c.Format, c.W, c.H);
    const Bytes f = SaveTiff(*bmp);
    ASSERT_EQ(f.size(), c.FileSize);
    EXPECT_EQ(f[0], 'I');
    EXPECT_EQ(U16At(f, 2), 42);
    EXPECT_EQ(U32At(f, 4), c.Directory);
    EXPECT_EQ(U16At(f, c.Directory), c.Entries);
    EXPECT_EQ(U32At(f, c.Directory + 2 + 12 * c.Entries), 0u);
    EXPECT_EQ(EntryOf(f, 273)[2], c.Rows);
    EXPECT_EQ(EntryOf(f, 256)[2], uint32_t(c.W));
    const auto soft = EntryOf(f, 305);
    EXPECT_EQ(soft[0], 2u);
    EXPECT_EQ(soft[1], 10u);
    EXPECT_EQ(std::string(f.begin() + soft[2], f.begin() + soft[2] + 10), "Halvo soft");
    const auto xres = EntryOf(f, 282);
    EXPECT_EQ(U32At(f, xres[2]), 877u);
    EXPECT_EQ(U32At(f, xres[2] + 4), 10u);
    if (c.Format == pf8bit) {
      EXPECT_EQ(EntryOf(f, 320)[1], 768u);
      EXPECT_EQ(EntryOf(f, 320)[2], 8u);
    }
    if (c.Format == pf4bit) {
      EXPECT_EQ(EntryOf(f, 279)[2], 12u);
    }
  }
}

TEST(TiffWriter, DepthsWithoutALayoutWriteNothing) {
  for (TPixelFormat pf : {pf15bit, pf16bit}) {
    auto bmp = Picture(pf, 4, 4);
    EXPECT_TRUE(SaveTiff(*bmp).empty());
  }
  TBitmap empty;
  EXPECT_TRUE(SaveTiff(empty).empty());
}

TEST(TiffWriter, BilevelPhotometricFollowsThePalette) {
  auto bmp = Picture(pf1bit, 9, 2);
  EXPECT_EQ(EntryOf(SaveTiff(*bmp), 262)[2], 1u);
  // Entry 0 white: white is zero, so index 0 reads back white.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 2;
  lp->palPalEntry[0] = {255, 255, 255, 0};
  lp->palPalEntry[1] = {0, 0, 0, 0};
  bmp->SetPalette(CreatePalette(lp));
  const Bytes f = SaveTiff(*bmp);
  EXPECT_EQ(EntryOf(f, 262)[2], 0u);
  EXPECT_EQ(BitmapToRgba(*LoadTiff(f)).Pixels, BitmapToRgba(*bmp).Pixels);
}

TEST(TiffWriter, WideImagesUseLongSizes) {
  auto bmp = Picture(pf1bit, 70000, 2);
  const Bytes f = SaveTiff(*bmp);
  EXPECT_EQ(EntryOf(f, 256)[0], 4u);
  EXPECT_EQ(EntryOf(f, 256)[2], 70000u);
  EXPECT_EQ(EntryOf(f, 257)[0], 3u);
  EXPECT_EQ(BitmapToRgba(*LoadTiff(f)).Pixels, BitmapToRgba(*bmp).Pixels);
  if (ToolInstalled("tiffinfo")) {
    TempDir dir;
    WriteFileBytes(dir.File("w.tif"), f);
    const std::string info = RunChecked("tiffinfo " + ShellQuote(dir.File("w.tif")) + " 2>&1");
    EXPECT_NE(info.find("Image Width: 70000 Image Length: 2"), std::string::npos) << info;
  }
}

TEST(TiffWriter, OffsetsCountFromTheStreamStart) {
  auto bmp = Picture(pf24bit, 5, 3);
  TMemoryStream s;
  s.WriteBuffer("prefix", 6);
  WriteTiffToStream(s, *bmp);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(s.Size(), 6 + int64_t(SaveTiff(*bmp).size()));
  s.SetPosition(6);
  TTIFFGraphic back;
  back.LoadFromStream(s);
  EXPECT_EQ(BitmapToRgba(back).Pixels, BitmapToRgba(*bmp).Pixels);
}

// A stream that takes only part of what it is given, like a full disk.
class FullStream : public TMemoryStream {
 public:
  int64_t Write(const void* buffer, int64_t count) override {
    return TMemoryStream::Write(buffer, std::min<int64_t>(count, 100 - Size() > 0 ? 100 - Size() : 0));
  }
};

TEST(TiffWriter, AFailedWriteRaises) {
  auto bmp = Picture(pf24bit, 64, 64);
  FullStream s;
  EXPECT_THROW(WriteTiffToStream(s, *bmp), EWriteError);
}

// Our files in libtiff's and Pillow's hands: the same pixels, and tiffdump
// and tiffinfo find nothing to say against them.
TEST(TiffWriter, ToolsReadOurFiles) {
  for (const char* tool : {"tiffinfo", "tiffdump", "tiff2rgba"})
    if (!ToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(PixelFormatBits(pf));
    auto bmp = Picture(pf, 23, 7);
    if (pf == pf32bit)  // alpha is not written: the file is opaque RGB
      for (int y = 0; y < 7; ++y) static_cast<uint8_t*>(bmp->ScanLine(y))[3] = 0;
    const std::string f = dir.File("o.tif");
    WriteFileBytes(f, SaveTiff(*bmp));
    std::string info = RunChecked("tiffinfo " + ShellQuote(f) + " 2>&1");
    // The layout keeps its Software text without a zero after it, which
    // libtiff notes; nothing else may draw a remark.
    const std::string note = "Warning, ASCII value for tag \"Software\" does not end in null byte.";
    if (size_t at = info.find(note); at != std::string::npos) info.erase(at, note.size());
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    EXPECT_NE(RunChecked("tiffdump " + ShellQuote(f)).find("Software (305) ASCII (2) 10<Halvo soft"), std::string::npos);
    RgbaImage want = BitmapToRgba(*bmp);
    for (size_t i = 3; i < want.Pixels.size(); i += 4) want.Pixels[i] = 255;
    EXPECT_EQ(MaxDifference(ReadImageWithPillow(f), want, true), 0) << "Pillow";
    RunChecked(Python() + " ref tiff2rgba " + ShellQuote(f) + " " + ShellQuote(dir.File("r.png")));
    EXPECT_EQ(MaxDifference(ReadImageWithPillow(dir.File("r.png")), want, true), 0) << "libtiff";
    EXPECT_EQ(MaxDifference(BitmapToRgba(*LoadTiff(ReadFileBytes(f))), want, true), 0) << "ours";
  }
}

}  // namespace
