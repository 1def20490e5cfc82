// The Targa reader and writer and the row run-length coder: the coder's
// byte table, hand-made files for the header cases, damaged files, round
// trips with Pillow, netpbm (pamtotga/tgatoppm) and ImageMagick at every
// depth, both origins, raw and run-length, and the writer's alpha rule.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/ImageCompression.h"
#include "codecs/ImageFormats.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Windows.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/MessageOf.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using orvix::test::BitmapToRgba;
using orvix::test::MaxDifference;
using orvix::test::MessageOf;
using orvix::test::ReadFileBytes;
using orvix::test::RgbaImage;
using orvix::test::RunChecked;
using orvix::test::RunCommand;
using orvix::test::ShellQuote;
using orvix::test::TempDir;
using orvix::test::ToolInstalled;
using orvix::test::WriteFileBytes;

constexpr const char* kInvalid = "Targa: invalid image";

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// --- the run-length coder ----------------------------------------------------

Bytes Encode(const Bytes& row, int size) {
  Bytes out(row.size() * 2 + 8, 0xEE);
  const int32_t n = EncodeTargaRLE(row.data(), out.data(), int32_t(row.size() / size), size);
  out.resize(size_t(n));
  return out;
}

TEST(TargaRLE, EncoderByteTable) {
  struct Case {
    const char* Name;
    int Size;
    Bytes Row, Packed;
  };
  Bytes equal300(300, 0x42);
  Bytes distinct130(130);
  for (int i = 0; i < 130; ++i) distinct130[size_t(i)] = uint8_t(i);
  const Case table[] = {
      {"A B C", 1, {'A', 'B', 'C'}, {0x01, 'A', 'B', 0x00, 'C'}},
      {"A A B", 1, {'A', 'A', 'B'}, {0x81, 'A', 0x00, 'B'}},
      {"one pixel", 1, {'A'}, {0x00, 'A'}},
      {"300 equal", 1, equal300, {0xFF, 0x42, 0xFF, 0x42, 0xAB, 0x42}},
      {"130 distinct: 128 and the rest", 1, distinct130,
       Concat({{0x7F}, Bytes(distinct130.begin(), distinct130.begin() + 128), {0x00, 128, 0x00, 129}})},
      {"A B B C C C", 1, {'A', 'B', 'B', 'C', 'C', 'C'}, {0x00, 'A', 0x81, 'B', 0x82, 'C'}},
      {"32-bit pixels that differ in alpha only", 4, {1, 2, 3, 0, 1, 2, 3, 9}, {0x00, 1, 2, 3, 0, 0x00, 1, 2, 3, 9}},
      {"32-bit run", 4, {1, 2, 3, 4, 1, 2, 3, 4}, {0x81, 1, 2, 3, 4}},
      {"16-bit: the top bit counts", 2, {0x01, 0x80, 0x01, 0x00}, {0x00, 0x01, 0x80, 0x00, 0x01, 0x00}},
      {"24-bit A A A B C", 3, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3},
       {0x82, 1, 1, 1, 0x00, 2, 2, 2, 0x00, 3, 3, 3}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Encode(c.Row, c.Size), c.Packed);
  }
  EXPECT_EQ(GetPixelValue(Bytes{0x12, 0x34, 0x56}.data(), 3), 0x123456u);
  EXPECT_EQ(GetPixelValue(Bytes{0xFF, 0, 0, 1}.data(), 4), 0xFF000001u);
  const Bytes abbc = {'A', 'B', 'B', 'C'};
  EXPECT_EQ(CountDiffPixels(abbc.data(), 1, 4), 1);
  EXPECT_EQ(CountDiffPixels(abbc.data(), 1, 1), 1);
  EXPECT_EQ(CountDiffPixels(abbc.data() + 2, 1, 2), 1);
  EXPECT_EQ(CountSamePixels(abbc.data() + 1, 1, 3), 2);
  EXPECT_EQ(CountSamePixels(abbc.data(), 1, 4), 1);
}

// Random rows of every pixel size come back unchanged, and twice the row is
// always room enough.
TEST(TargaRLE, EncodeDecodeRoundTrip) {
  uint32_t seed = 3;
  for (int size = 1; size <= 4; ++size)
    for (int width : {1, 2, 3, 127, 128, 129, 300, 1000})
      for (int alphabet : {1, 2, 3, 256}) {
        Bytes row(size_t(width) * size);
        for (size_t p = 0; p < size_t(width); ++p) {
          seed = seed * 1103515245u + 12345u;
          const uint8_t v = uint8_t((seed >> 16) % unsigned(alphabet));
          for (int k = 0; k < size; ++k) row[p * size + k] = uint8_t(v + k);
        }
        const Bytes packed = Encode(row, size);
        ASSERT_LE(packed.size(), 2 * row.size()) << size << " " << width << " " << alphabet;
        Bytes back(row.size());
        const int64_t used = DecodeTargaRLE(packed.data(), int64_t(packed.size()), back.data(), uint32_t(back.size()),
                                            size == 1 ? 8 : size * 8);
        EXPECT_EQ(used, int64_t(packed.size()));
        EXPECT_EQ(back, row) << size << " " << width << " " << alphabet;
      }
}

TEST(TargaRLE, DecoderLimits) {
  // A run of 5 one-byte pixels across rows of 3: with a state the rest goes
  // on in the next row; without one it is dropped.
  const Bytes packed = {0x84, 7, 0x01, 1, 2};
  TTargaRLEState state;
  Bytes a(3, 0), b(3, 0), guard(8, 0xEE);
  EXPECT_EQ(DecodeTargaRLE(packed.data(), 5, a.data(), 3, 8, &state), 2);
  EXPECT_EQ(a, (Bytes{7, 7, 7}));
  EXPECT_EQ(DecodeTargaRLE(packed.data() + 2, 3, b.data(), 3, 8, &state), 2);
  EXPECT_EQ(b, (Bytes{7, 7, 1}));
  EXPECT_EQ(state.Pending, 1u);
  // A raw packet cut without a state: its rest is passed over.
  const Bytes raw = {0x03, 1, 2, 3, 4, 0x80, 9};
  EXPECT_EQ(DecodeTargaRLE(raw.data(), 7, a.data(), 2, 8), 5);
  EXPECT_EQ(a, (Bytes{1, 2, 7}));
  // Source that ends early.
  EXPECT_EQ(MessageOf([&] { DecodeTargaRLE(raw.data(), 3, guard.data(), 4, 8); }), "Stream read error");
  EXPECT_EQ(MessageOf([&] { DecodeTargaRLE(packed.data(), 1, guard.data(), 4, 8); }), "Stream read error");
  EXPECT_EQ(MessageOf([&] { DecodeTargaRLE(Bytes{0x81, 1, 2}.data(), 3, guard.data(), 6, 24); }),
            "Stream read error");
  // An unknown depth writes nothing.
  EXPECT_EQ(DecodeTargaRLE(packed.data(), 5, guard.data(), 4, 7), 0);
  EXPECT_EQ(guard, Bytes(8, 0xEE));
}

// --- hand-made files ---------------------------------------------------------

Bytes Header(uint8_t idLength, uint8_t cmapType, uint8_t type, uint16_t cmapLength, uint8_t entrySize, uint16_t w,
             uint16_t h, uint8_t depth, uint8_t descriptor) {
  return {idLength, cmapType, type, 0, 0, uint8_t(cmapLength), uint8_t(cmapLength >> 8), entrySize, 0, 0, 0, 0,
          uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), depth, descriptor};
}

std::unique_ptr<TTargaGraphic> Load(const Bytes& file) {
  TMemoryStream s;
  if (!file.empty()) s.WriteBuffer(file.data(), int64_t(file.size()));
  s.SetPosition(0);
  auto g = std::make_unique<TTargaGraphic>();
  g->LoadFromStream(s);
  return g;
}

std::string LoadError(const Bytes& file) {
  return MessageOf([&] { Load(file); });
}

const uint8_t* Px(const RgbaImage& img, int x, int y) { return img.At(x, y); }

TEST(TargaRead, Origins) {
  // 1x2 24-bit, first stored row red, second blue.
  const Bytes rows = {0, 0, 255, 255, 0, 0};
  for (uint8_t descriptor : {uint8_t(0x20), uint8_t(0x00)}) {
    SCOPED_TRACE(int(descriptor));
    auto g = Load(Concat({Header(0, 0, 2, 0, 0, 1, 2, 24, descriptor), rows}));
    const RgbaImage img = BitmapToRgba(*g);
    const uint8_t* top = Px(img, 0, 0);
    EXPECT_EQ(g->PixelFormat(), pf24bit);
    if (descriptor & 0x20)
      EXPECT_EQ(top[0], 255) << "first stored row is the top one";
    else
      EXPECT_EQ(top[2], 255) << "first stored row is the bottom one";
  }
}

TEST(TargaRead, HeaderCases) {
  // Grey run-length with a colour map that must be passed over.
  {
    const Bytes file = Concat({Header(0, 1, 11, 2, 24, 3, 1, 8, 0x20), {9, 9, 9, 8, 8, 8}, {0x82, 100}});
    auto g = Load(file);
    EXPECT_EQ(g->PixelFormat(), pf8bit);
    const RgbaImage img = BitmapToRgba(*g);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Px(img, x, 0)[0], 100);
    PALETTEENTRY e[256];
    ASSERT_EQ(GetPaletteEntries(g->Palette(), 0, 256, e), 256u);
    EXPECT_EQ(e[200].peRed, 200);
  }
  // A 16-bit colour map entry 0x7FFF is (248, 248, 248); 0x001F is blue.
  {
    const Bytes file = Concat({Header(0, 1, 1, 2, 16, 2, 1, 8, 0x20), {0xFF, 0x7F, 0x1F, 0x00}, {0, 1}});
    const RgbaImage img = BitmapToRgba(*Load(file));
    EXPECT_EQ(Px(img, 0, 0)[0], 248);
    EXPECT_EQ(Px(img, 0, 0)[1], 248);
    EXPECT_EQ(Px(img, 0, 0)[2], 248);
    EXPECT_EQ(Px(img, 1, 0)[2], 248);
    EXPECT_EQ(Px(img, 1, 0)[0], 0);
  }
  // A colour map of 300 entries of 32 bits: the first 256 kept, the rest
  // read past.
  {
    Bytes map;
    for (int i = 0; i < 300; ++i) map.insert(map.end(), {uint8_t(i), 0, 0, 0xAA});
    auto g = Load(Concat({Header(0, 1, 1, 300, 32, 1, 1, 8, 0x20), map, {255}}));
    EXPECT_EQ(Px(BitmapToRgba(*g), 0, 0)[2], 255);
  }
  // Depth 15 reads two bytes a pixel; the ID text is kept.
  {
    auto g = Load(Concat({Header(3, 0, 2, 0, 0, 2, 1, 15, 0x20), {'a', 'b', 'c'}, {0x1F, 0x00, 0x00, 0x7C}}));
    EXPECT_EQ(g->PixelFormat(), pf15bit);
    EXPECT_EQ(g->ImageID(), "abc");
    const RgbaImage img = BitmapToRgba(*g);
    EXPECT_EQ(Px(img, 0, 0)[2], 255);
    EXPECT_EQ(Px(img, 1, 0)[0], 255);
  }
  // 32 bits keep alpha; run packets cross rows.
  {
    auto g = Load(Concat({Header(0, 0, 10, 0, 0, 2, 2, 32, 0x20), {0x82, 1, 2, 3, 4, 0x00, 5, 6, 7, 8}}));
    const RgbaImage img = BitmapToRgba(*g);
    EXPECT_EQ(Px(img, 0, 1)[3], 4);
    EXPECT_EQ(Px(img, 1, 1)[3], 8);
    EXPECT_EQ(Px(img, 1, 1)[0], 7);
  }
}

TEST(TargaRead, DamagedFiles) {
  const Bytes good = Concat({Header(0, 0, 10, 0, 0, 4, 2, 24, 0), {0x87, 1, 2, 3}});
  ASSERT_NO_THROW(Load(good));
  struct Case {
    const char* Name;
    Bytes File;
    const char* Error;
  };
  const Case table[] = {
      {"empty", {}, kInvalid},
      {"short header", Bytes(good.begin(), good.begin() + 10), kInvalid},
      {"short ID", Concat({Header(5, 0, 2, 0, 0, 1, 1, 24, 0), {1, 2}}), kInvalid},
      {"unknown image type", Concat({Header(0, 0, 4, 0, 0, 1, 1, 24, 0), {1, 2, 3}}), kInvalid},
      {"type 0 (no image)", Header(0, 0, 0, 0, 0, 1, 1, 24, 0), kInvalid},
      {"unknown depth", Concat({Header(0, 0, 2, 0, 0, 1, 1, 12, 0), {1, 2}}), kInvalid},
      {"zero width", Header(0, 0, 2, 0, 0, 0, 5, 24, 0), kInvalid},
      {"raw rows cut", Concat({Header(0, 0, 2, 0, 0, 2, 2, 24, 0), Bytes(9, 1)}), kInvalid},
      {"run-length data ends early", Concat({Header(0, 0, 10, 0, 0, 4, 2, 24, 0), {0x83, 1, 2, 3}}), kInvalid},
      {"raw packet cut", Concat({Header(0, 0, 10, 0, 0, 4, 2, 24, 0), {0x07, 1, 2, 3, 4}}), kInvalid},
      {"colour map cut", Concat({Header(0, 1, 1, 200, 24, 1, 1, 8, 0), Bytes(20, 1)}), kInvalid},
      {"huge size, no data", Header(0, 0, 2, 0, 0, 65535, 65535, 32, 0), "Bitmap image is too large"},
      {"big size, little data", Concat({Header(0, 0, 10, 0, 0, 4000, 4000, 24, 0), {0xFF, 1, 2, 3}}), kInvalid},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(LoadError(c.File), c.Error);
  }
}

// The stream is left right after the packets the image used.
TEST(TargaRead, StreamEndsAfterThePackets) {
  const Bytes file = Concat({Header(0, 0, 10, 0, 0, 4, 1, 8, 0), {0x83, 5}, {'t', 'a', 'i', 'l'}});
  TMemoryStream s;
  s.WriteBuffer(file.data(), int64_t(file.size()));
  s.SetPosition(0);
  TTargaGraphic g;
  g.LoadFromStream(s);
  EXPECT_EQ(s.Position(), 20);
}

// --- the writer --------------------------------------------------------------

// A test picture of the given format: gradients, flat areas, noise, and,
// at 32 bits, alpha of its own.
std::unique_ptr<TBitmap> Picture(TPixelFormat pf, int w, int h, bool alpha = true) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  uint32_t seed = 11;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      uint8_t* p = row + 3 * x;
      if (x < w / 2) {
        p[0] = uint8_t(x * 7), p[1] = uint8_t(y * 3), p[2] = uint8_t(x < 5 ? 200 : 90);
      } else {
        p[0] = uint8_t(seed >> 16), p[1] = uint8_t(seed >> 8), p[2] = uint8_t(seed >> 24);
      }
    }
  }
  b->SetPixelFormat(pf);
  if (pf == pf32bit && alpha)
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(b->ScanLine(y));
      for (int x = 0; x < w; ++x) row[4 * x + 3] = uint8_t((x * 37 + y * 11) % 256);
    }
  return b;
}

Bytes Save(TBitmap& b) {
  TTargaGraphic g;
  g.Assign(&b);
  TMemoryStream s;
  g.SaveToStream(s);
  Bytes out(size_t(s.Size()));
  if (!out.empty()) std::memcpy(out.data(), s.Memory(), out.size());
  return out;
}

TEST(TargaWrite, Headers) {
  struct Case {
    TPixelFormat Format;
    uint8_t CmapType, Type, Depth;
  };
  for (const Case& c : {Case{pf8bit, 1, 9, 8}, Case{pf15bit, 0, 10, 16}, Case{pf16bit, 0, 10, 16},
                        Case{pf24bit, 0, 10, 24}, Case{pf32bit, 0, 10, 32}}) {
    SCOPED_TRACE(c.Depth);
    auto b = Picture(c.Format, 5, 3);
    const Bytes f = Save(*b);
    ASSERT_GE(f.size(), 18u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 18), Header(0, c.CmapType, c.Type, 256, 24, 5, 3, c.Depth, 0x20));
    auto back = Load(f);
    EXPECT_EQ(back->PixelFormat(), c.Format == pf16bit ? pf15bit : c.Format);
    EXPECT_EQ(MaxDifference(BitmapToRgba(*back), BitmapToRgba(*b), c.Format == pf32bit,
                            c.Format == pf16bit ? std::array<int, 3>{5, 5, 5} : std::array<int, 3>{8, 8, 8}),
              0);
  }
  // Empty bitmaps write nothing.
  TBitmap empty;
  empty.SetPixelFormat(pf24bit);
  EXPECT_TRUE(Save(empty).empty());
}

TEST(TargaWrite, FourBitQuestion) {
  auto b = Picture(pf4bit, 6, 2);
  std::string asked;
  int answer = mrCancel;
  SetDialogAnswerer([&](const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
    asked = msg;
    EXPECT_EQ(type, mtWarning);
    EXPECT_EQ(buttons, mbOKCancel);
    return answer;
  });
  EXPECT_TRUE(Save(*b).empty());
  EXPECT_EQ(asked, "Targa image: 1 or 4 bit color depth not allowed. Convert to 256 colors?");
  answer = mrOk;
  const Bytes f = Save(*b);
  SetDialogAnswerer(nullptr);
  ASSERT_GT(f.size(), 18u + 768u);
  EXPECT_EQ(f[1], 1);
  EXPECT_EQ(f[2], 9);
  EXPECT_EQ(f[16], 8);
  EXPECT_EQ(MaxDifference(BitmapToRgba(*Load(f)), BitmapToRgba(*b), false), 0);
}

// A stream that takes only so many bytes.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(int64_t room) : FRoom(room) {}
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t n = std::min(count, FRoom - Position());
    return n <= 0 ? 0 : TMemoryStream::Write(buffer, n);
  }

 private:
  int64_t FRoom;
};

TEST(TargaWrite, FailedWriteRaises) {
  auto b = Picture(pf24bit, 40, 10);
  TTargaGraphic g;
  g.Assign(b.get());
  TShortStream s(100);
  EXPECT_EQ(MessageOf([&] { g.SaveToStream(s); }), "Targa: could not write image data");
}

TEST(TargaWrite, AllZeroAlphaIsOpaque) {
  auto b = Picture(pf32bit, 7, 4, false);
  ASSERT_TRUE(AlphaAllZero(*b));
  auto back = Load(Save(*b));
  const RgbaImage img = BitmapToRgba(*back);
  for (size_t i = 3; i < img.Pixels.size(); i += 4) ASSERT_EQ(img.Pixels[i], 255);
  // One non-zero alpha byte: every alpha byte kept as it is.
  static_cast<uint8_t*>(b->ScanLine(2))[4 * 3 + 3] = 1;
  ASSERT_FALSE(AlphaAllZero(*b));
  EXPECT_EQ(MaxDifference(BitmapToRgba(*Load(Save(*b))), BitmapToRgba(*b), true), 0);
}

// --- independent tools -------------------------------------------------------

// ImageMagick keeps a Targa file's rows in their stored order and notes the
// origin as an orientation; -auto-orient gives the picture as it is meant.
RgbaImage ReadWithMagick(const std::string& path) {
  TempDir tmp;
  RunChecked("convert " + ShellQuote(path) + " -auto-orient " + ShellQuote(tmp.File("m.png")));
  return orvix::test::ReadImageWithPillow(tmp.File("m.png"));
}

void WritePng(const std::string& path, TBitmap& b, bool alpha) {
  // The picture as a PNG made by Pillow from raw RGBA, the tools' source.
  const RgbaImage img = BitmapToRgba(b);
  TempDir tmp;
  WriteFileBytes(tmp.File("raw"), img.Pixels);
  RunChecked(std::string(orvix::test::kPython) + " -c " +
             ShellQuote("import sys;from PIL import Image;im=Image.frombytes('RGBA',(" + std::to_string(img.Width) +
                        "," + std::to_string(img.Height) + "),open(sys.argv[1],'rb').read());" +
                        (alpha ? "" : "im=im.convert('RGB');") + "im.save(sys.argv[2])") +
             " " + ShellQuote(tmp.File("raw")) + " " + ShellQuote(path));
}

// Files written by the tools load with the pixels the tools read from them.
void CheckTheirFiles(const std::string& producer) {
  TempDir dir;
  auto rgba = Picture(pf32bit, 37, 23);
  WritePng(dir.File("rgba.png"), *rgba, true);
  WritePng(dir.File("rgb.png"), *rgba, false);
  const std::string py = std::string(orvix::test::kPython) + " -c ";
  const std::string pil = "import sys;from PIL import Image;im=Image.open(sys.argv[1]);";
  struct Case {
    const char* Name;
    std::string Command;  // makes out.tga from rgb.png / rgba.png
    TPixelFormat Format;
    bool Alpha;
    // A 16-bit colour map holds 5 bits a channel (which Pillow cannot read).
    bool FiveBitMap = false;
  };
  const std::string in = ShellQuote(dir.File("rgb.png")), inA = ShellQuote(dir.File("rgba.png"));
  const std::string out = ShellQuote(dir.File("out.tga"));
  const std::string pnm = ShellQuote(dir.File("in.ppm"));
  const Case cases[] = {
      {"pillow rgb rle bottom", py + ShellQuote(pil + "im.save(sys.argv[2],compression='tga_rle')") + " " + in + " " + out, pf24bit, false},
      {"pillow rgb raw top", py + ShellQuote(pil + "im.save(sys.argv[2],orientation=1)") + " " + in + " " + out, pf24bit, false},
      {"pillow rgba rle top", py + ShellQuote(pil + "im.save(sys.argv[2],compression='tga_rle',orientation=1)") + " " + inA + " " + out, pf32bit, true},
      {"pillow rgba raw bottom", py + ShellQuote(pil + "im.save(sys.argv[2])") + " " + inA + " " + out, pf32bit, true},
      {"pillow grey rle", py + ShellQuote(pil + "im.convert('L').save(sys.argv[2],compression='tga_rle')") + " " + in + " " + out, pf8bit, false},
      {"pillow palette raw top", py + ShellQuote(pil + "im.quantize(100).save(sys.argv[2],orientation=1)") + " " + in + " " + out, pf8bit, false},
      {"pillow palette rle", py + ShellQuote(pil + "im.quantize(200).save(sys.argv[2],compression='tga_rle')") + " " + in + " " + out, pf8bit, false},
      {"magick rgb rle", "convert " + in + " -compress RLE " + out, pf24bit, false},
      {"magick rgb raw", "convert " + in + " -compress None " + out, pf24bit, false},
      {"magick rgba rle", "convert " + inA + " -compress RLE " + out, pf32bit, true},
      {"magick grey raw", "convert " + in + " -colorspace Gray -compress None " + out, pf8bit, false},
      {"magick palette rle", "convert " + in + " -colors 64 -type Palette -compress RLE " + out, pf8bit, false},
      {"pamtotga rgb rle", "pngtopnm " + in + " > " + pnm + " && pamtotga -rgb " + pnm + " > " + out, pf24bit, false},
      {"pamtotga rgb raw", "pngtopnm " + in + " > " + pnm + " && pamtotga -rgb -norle " + pnm + " > " + out, pf24bit, false},
      {"pamtotga grey rle", "pngtopnm " + in + " | ppmtopgm > " + pnm + " && pamtotga -mono " + pnm + " > " + out, pf8bit, false},
      {"pamtotga cmap raw", "pngtopnm " + in + " | pnmquant 50 > " + pnm + " 2>/dev/null && pamtotga -cmap -norle " + pnm + " > " + out, pf8bit, false},
      {"pamtotga 16-bit cmap rle", "pngtopnm " + in + " | pnmquant 50 > " + pnm + " 2>/dev/null && pamtotga -cmap16 " + pnm + " > " + out, pf8bit, false, true},
  };
  for (const Case& c : cases) {
    if (std::string(c.Name).rfind(producer, 0) != 0) continue;
    SCOPED_TRACE(c.Name);
    RunChecked("(" + c.Command + ") 2>/dev/null");
    auto g = Load(ReadFileBytes(dir.File("out.tga")));
    EXPECT_EQ(g->PixelFormat(), c.Format);
    const RgbaImage ours = BitmapToRgba(*g);
    if (c.FiveBitMap) {
      EXPECT_EQ(MaxDifference(ours, ReadWithMagick(dir.File("out.tga")), false, {5, 5, 5}), 0);
      continue;
    }
    EXPECT_EQ(MaxDifference(ours, orvix::test::ReadImageWithPillow(dir.File("out.tga")), c.Alpha), 0);
    EXPECT_EQ(MaxDifference(ours, ReadWithMagick(dir.File("out.tga")), c.Alpha), 0);
  }
}

TEST(TargaTools, PillowFilesLoad) { CheckTheirFiles("pillow"); }
TEST(TargaTools, MagickFilesLoad) {
  if (!ToolInstalled("convert")) GTEST_SKIP() << "ImageMagick missing";
  CheckTheirFiles("magick");
}
TEST(TargaTools, PamtotgaFilesLoad) {
  if (!ToolInstalled("pamtotga") || !ToolInstalled("convert")) GTEST_SKIP() << "netpbm or ImageMagick missing";
  CheckTheirFiles("pamtotga");
}

// 16-bit files (no tool here writes them), raw and run-length, from both
// origins, as Pillow reads them; the top bit is not colour.
TEST(TargaTools, SixteenBitFilesLoad) {
  TempDir dir;
  const int w = 23, h = 9;
  Bytes pixels;
  uint32_t seed = 5;
  for (int i = 0; i < w * h; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint16_t v = i % 7 < 3 ? uint16_t(0x7C1F) : uint16_t(seed >> 12);
    pixels.push_back(uint8_t(v));
    pixels.push_back(uint8_t(v >> 8));
  }
  for (uint8_t type : {uint8_t(2), uint8_t(10)})
    for (uint8_t descriptor : {uint8_t(0), uint8_t(0x20)}) {
      SCOPED_TRACE(std::to_string(type) + " " + std::to_string(descriptor));
      Bytes body = pixels;
      if (type == 10) {
        // Row by row: Pillow refuses packets that cross rows.
        body.clear();
        Bytes packed(size_t(w) * 4);
        for (int y = 0; y < h; ++y) {
          const int32_t n = EncodeTargaRLE(pixels.data() + size_t(y) * w * 2, packed.data(), w, 2);
          body.insert(body.end(), packed.begin(), packed.begin() + n);
        }
      }
      const Bytes file = Concat({Header(0, 0, type, 0, 0, w, h, 16, descriptor), body});
      WriteFileBytes(dir.File("in.tga"), file);
      EXPECT_EQ(MaxDifference(BitmapToRgba(*Load(file)), orvix::test::ReadImageWithPillow(dir.File("in.tga")), false,
                              {5, 5, 5}),
                0);
    }
}

// Our files read by Pillow, ImageMagick and tgatoppm at every depth.
TEST(TargaTools, OurFilesRead) {
  if (!ToolInstalled("convert") || !ToolInstalled("tgatoppm")) GTEST_SKIP() << "ImageMagick or netpbm missing";
  TempDir dir;
  struct Case {
    TPixelFormat Format;
    bool Alpha;
    std::array<int, 3> Bits;
  };
  for (const Case& c : {Case{pf8bit, false, {8, 8, 8}}, Case{pf15bit, false, {5, 5, 5}},
                        Case{pf16bit, false, {5, 5, 5}}, Case{pf24bit, false, {8, 8, 8}},
                        Case{pf32bit, true, {8, 8, 8}}}) {
    SCOPED_TRACE(int(c.Format));
    auto b = Picture(c.Format, 41, 19);
    WriteFileBytes(dir.File("ours.tga"), Save(*b));
    const RgbaImage mine = BitmapToRgba(*b);
    EXPECT_EQ(MaxDifference(orvix::test::ReadImageWithPillow(dir.File("ours.tga")), mine, c.Alpha, c.Bits), 0)
        << "Pillow";
    EXPECT_EQ(MaxDifference(ReadWithMagick(dir.File("ours.tga")), mine, c.Alpha, c.Bits), 0)
        << "ImageMagick";
    RunChecked("tgatoppm " + ShellQuote(dir.File("ours.tga")) + " > " + ShellQuote(dir.File("ours.ppm")) +
               " 2>/dev/null");
    EXPECT_EQ(MaxDifference(orvix::test::ReadImageWithPillow(dir.File("ours.ppm")), mine, false, c.Bits), 0)
        << "tgatoppm";
  }
}

}  // namespace
