// The core of the platform runtime: exceptions and helpers, streams, the
// persistent base, the picture registry, the canvas and TBitmap.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/MessageOf.h"
#include "tests/support/TestSupport.h"

using orvix::test::TempDir;

namespace {

using orvix::test::MessageOf;

// ---- text and file-name helpers --------------------------------------------

TEST(FileNames, ExtractFileExt) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\pics.old\\photo.png", ".png"},
      {"a/b.c/d", ""},
      {"x.", "."},
      {"photo.tar.gz", ".gz"},
      {"noext", ""},
      {"", ""},
      {"dir.d\\", ""},
      {"C:file.bmp", ".bmp"},
      {"C:.x", ".x"},
      {".hidden", ".hidden"},
      {"a.b:c", ""},
      {"UPPER.JPG", ".JPG"},
  };
  for (const auto& [name, ext] : cases) EXPECT_EQ(ExtractFileExt(name), ext) << name;
}

TEST(FileNames, PathNameAndChangeExt) {
  EXPECT_EQ(ExtractFilePath("C:\\pics\\a.bmp"), "C:\\pics\\");
  EXPECT_EQ(ExtractFilePath("/tmp/x/y.z"), "/tmp/x/");
  EXPECT_EQ(ExtractFilePath("C:a"), "C:");
  EXPECT_EQ(ExtractFilePath("plain"), "");
  EXPECT_EQ(ExtractFileName("C:\\pics\\a.bmp"), "a.bmp");
  EXPECT_EQ(ExtractFileName("/tmp/x/"), "");
  EXPECT_EQ(ExtractFileName("plain"), "plain");
  EXPECT_EQ(ChangeFileExt("a/b.c/d", ".mp3"), "a/b.c/d.mp3");
  EXPECT_EQ(ChangeFileExt("rec.wav", ".mp3"), "rec.mp3");
  EXPECT_EQ(ChangeFileExt("rec.wav", ""), "rec");
  EXPECT_EQ(ChangeFileExt("x.", ".y"), "x.y");
}

TEST(Text, CaseTrimAndNumbers) {
  EXPECT_EQ(LowerCase("AbC.JPG\xC4"), "abc.jpg\xC4");
  EXPECT_EQ(UpperCase("abc-xyz\xE4"), "ABC-XYZ\xE4");
  EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(0x1234, 2), "1234");
  EXPECT_EQ(IntToHex(-1, 4), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(255, 20), "000000000000000000FF");
  EXPECT_EQ(IntToHex(1, INT_MAX).size(), 256u);
}

TEST(Text, StrToInt) {
  const std::pair<const char*, int32_t> good[] = {
      {"0", 0}, {"42", 42}, {"-42", -42}, {"+7", 7}, {"007", 7},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
  };
  for (const auto& [s, v] : good) EXPECT_EQ(StrToInt(s), v) << s;
  const char* bad[] = {"", "-", "+", " 1", "1 ", "1a", "0x10", "$10", "2147483648", "-2147483649",
                       "99999999999999999999", "1.0", "--1"};
  for (const char* s : bad)
    EXPECT_EQ(MessageOf<EConvertError>([&] { StrToInt(s); }),
              std::string("'") + s + "' is not a valid integer value");
}

TEST(Files, ExistsDeleteRename) {
  TempDir dir;
  const std::string a = dir.File("a.txt"), b = dir.File("b.txt");
  EXPECT_FALSE(FileExists(a));
  std::ofstream(a) << "x";
  EXPECT_TRUE(FileExists(a));
  EXPECT_FALSE(FileExists(dir.Path().string()));  // a folder is not a file
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(RenameFile(a, b));
  EXPECT_FALSE(FileExists(a));
  std::ofstream(a) << "y";
  EXPECT_FALSE(RenameFile(a, b));  // the target exists
  EXPECT_TRUE(DeleteFile(a));
  EXPECT_FALSE(DeleteFile(a));
  EXPECT_TRUE(FileExists(b));
}

// ---- streams ---------------------------------------------------------------

TEST(Streams, ReadBufferRaisesOnShortReads) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  m.SetPosition(0);
  char buf[8]{};
  EXPECT_EQ(MessageOf<EReadError>([&] { m.ReadBuffer(buf, 4); }), "Stream read error");
  m.SetPosition(1);
  m.ReadBuffer(buf, 2);
  EXPECT_EQ(std::string(buf, 2), "bc");
  m.ReadBuffer(buf, 0);  // nothing asked, nothing raised

  TempDir dir;
  const std::string name = dir.File("short.bin");
  orvix::test::WriteFileBytes(name, std::string("12345"));
  TFileStream f(name, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(f.Size(), 5);
  EXPECT_EQ(MessageOf<EReadError>([&] { f.ReadBuffer(buf, 6); }), "Stream read error");
  f.SetPosition(2);
  f.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "345");
  EXPECT_EQ(f.Read(buf, 1), 0);
  EXPECT_EQ(MessageOf<EWriteError>([&] { f.WriteBuffer("z", 1); }), "Stream write error");
}

TEST(Streams, StringStreamKeepsEveryByte) {
  const std::string data("a\0b\0\0c", 6);
  TStringStream s(data);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.DataString(), data);
  EXPECT_EQ(s.ReadString(2), std::string("a\0", 2));
  EXPECT_EQ(s.ReadString(100), std::string("b\0\0c", 4));
  EXPECT_EQ(s.ReadString(1), "");
  s.WriteBuffer("\0\0", 2);
  EXPECT_EQ(s.DataString(), data + std::string("\0\0", 2));

  TStringStream empty;
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_EQ(empty.DataString(), "");
  EXPECT_EQ(empty.ReadString(5), "");
  char c;
  EXPECT_EQ(MessageOf<EReadError>([&] { empty.ReadBuffer(&c, 1); }), "Stream read error");
  TStringStream zero(std::string(""));
  EXPECT_EQ(zero.Size(), 0);
}

TEST(Streams, StringStreamHandsItsBytesOverWithoutACopy) {
  TStringStream s;
  const int64_t size = 1 << 20;
  // The room a writer asks for first is taken at once: the bytes stay where
  // they are while it writes them.
  s.Reserve(size);
  const char* room = s.DataString().data();
  const std::string chunk(4096, 'x');
  for (int64_t i = 0; i < size / 4096; ++i) s.WriteBuffer(chunk.data(), 4096);
  EXPECT_EQ(s.Size(), size);
  EXPECT_EQ(s.DataString().data(), room);
  std::string taken = s.TakeDataString();
  EXPECT_EQ(taken.data(), room);
  EXPECT_EQ(taken.size(), size_t(size));
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  s.WriteBuffer("ab", 2);
  EXPECT_EQ(s.DataString(), "ab");
  // A gap left by a seek past the end reads as zeros.
  s.Seek(2, soEnd);
  s.WriteBuffer("c", 1);
  EXPECT_EQ(s.DataString(), std::string("ab\0\0c", 5));
}

TEST(Streams, MemoryStreamSeekSizeAndGaps) {
  TMemoryStream m;
  EXPECT_EQ(m.Seek(4, soBeginning), 4);
  m.WriteBuffer("x", 1);
  ASSERT_EQ(m.Size(), 5);
  EXPECT_EQ(std::memcmp(m.Memory(), "\0\0\0\0x", 5), 0);  // the gap reads as zeros
  EXPECT_EQ(m.Seek(-1, soEnd), 4);
  EXPECT_EQ(m.Seek(-10, soCurrent), -1);
  EXPECT_EQ(m.Position(), 4);
  m.SetSize(2);
  EXPECT_EQ(m.Size(), 2);
  EXPECT_EQ(m.Position(), 2);
  m.SetSize(-3);
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Write(nullptr, 5), 0);
  EXPECT_EQ(m.Write("a", -1), 0);
  char buf[2];
  EXPECT_EQ(m.Read(buf, -1), 0);
  m.WriteBuffer("hello", 5);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
}

TEST(Streams, CopyFromAndFiles) {
  TempDir dir;
  const std::string name = dir.File("copy.bin");
  TStringStream src(std::string("0123456789"));
  src.SetPosition(7);
  {
    TFileStream f(name, fmCreate);
    EXPECT_EQ(f.CopyFrom(src, 0), 10);  // 0: all of it from the start
    src.SetPosition(2);
    EXPECT_EQ(f.CopyFrom(src, 3), 3);
    EXPECT_EQ(MessageOf<EReadError>([&] { f.CopyFrom(src, 50); }), "Stream read error");
  }
  // The short copy fails on its read, before it writes anything.
  EXPECT_EQ(orvix::test::ReadFileBytes(name).size(), 13u);
  TMemoryStream m;
  m.LoadFromFile(name);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 13), "0123456789234");
  {
    TFileStream f(name, fmOpenReadWrite);
    f.SetSize(4);
    EXPECT_EQ(f.Position(), 4);
    EXPECT_EQ(f.Size(), 4);
  }
  {
    TFileStream f(name, fmCreate);  // empties it
    EXPECT_EQ(f.Size(), 0);
  }
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0600, 0600u);
  EXPECT_EQ(st.st_mode & 0111, 0u);
  m.SaveToFile(dir.File("saved.bin"));
  EXPECT_EQ(orvix::test::ReadFileBytes(dir.File("saved.bin")).size(), 13u);
}

TEST(Streams, OpenAndCreateFailuresCarryTheFileName) {
  TempDir dir;
  const std::string missing = dir.File("missing.bin");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(missing, fmOpenRead); }),
            "Cannot open file \"" + missing + "\"");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(dir.Path().string(), fmOpenRead); }),
            "Cannot open file \"" + dir.Path().string() + "\"");
  const std::string nowhere = dir.File("no/such/dir.bin");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream f(nowhere, fmCreate); }),
            "Cannot create file \"" + nowhere + "\"");
  EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f("", fmOpenRead); }), "Cannot open file \"\"");
  // Exceptions derive as the platform's do.
  EXPECT_THROW(TFileStream(missing, fmOpenRead), EStreamError);
}

// ---- TPersistent -----------------------------------------------------------

class TOther : public TPersistent {
 public:
  const char* ClassName() const override { return "TOther"; }
};

// A class that knows how to put itself into a bitmap.
class TPainter : public TPersistent {
 public:
  const char* ClassName() const override { return "TPainter"; }

 protected:
  bool AssignTo(TPersistent* dest) const override {
    auto* b = dynamic_cast<TBitmap*>(dest);
    if (!b) return false;
    b->SetPixelFormat(pf24bit);
    b->SetSize(2, 1);
    return true;
  }
};

TEST(Persistent, AssignAsksTheSourceThenRaises) {
  TBitmap b;
  EXPECT_EQ(MessageOf<EConvertError>([&] { b.Assign(nullptr); }), "Cannot assign a nil to a TBitmap");
  TOther o;
  EXPECT_EQ(MessageOf<EConvertError>([&] { b.Assign(&o); }), "Cannot assign a TOther to a TBitmap");
  EXPECT_EQ(MessageOf<EConvertError>([&] { o.Assign(&b); }), "Cannot assign a TBitmap to a TOther");
  TPersistent p;
  EXPECT_EQ(MessageOf<EConvertError>([&] { p.Assign(&p); }),
            "Cannot assign a TPersistent to a TPersistent");
  TPainter painter;
  b.Assign(&painter);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
}

// ---- the picture registry --------------------------------------------------

class TSubBitmap : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TSubBitmap)
};
DEFINE_GRAPHIC_CLASS(TSubBitmap, TBitmap)

TEST(Picture, RegisterAndUnregisterWithDescendants) {
  const size_t before = TPicture::FileFormats().size();
  TPicture::RegisterFileFormat(".XYZ", "Test image", TSubBitmap::StaticClass());
  TPicture::RegisterFileFormat("abc", "Other test image", TBitmap::StaticClass());
  const auto& f = TPicture::FileFormats();
  ASSERT_EQ(f.size(), before + 2);
  EXPECT_EQ(f[before].Extension, "xyz");
  EXPECT_EQ(f[before].Description, "Test image");
  EXPECT_EQ(f[before].GraphicClass, TSubBitmap::StaticClass());
  EXPECT_TRUE(InheritsFrom(TSubBitmap::StaticClass(), TGraphic::StaticClass()));
  EXPECT_FALSE(InheritsFrom(TBitmap::StaticClass(), TSubBitmap::StaticClass()));
  std::unique_ptr<TGraphic> g(f[before].GraphicClass->Create());
  EXPECT_STREQ(g->ClassName(), "TSubBitmap");
  EXPECT_EQ(g->ClassInfo(), TSubBitmap::StaticClass());
  TPicture::UnregisterGraphicClass(TBitmap::StaticClass());  // takes the descendant too
  EXPECT_EQ(TPicture::FileFormats().size(), before);
}

// ---- TBitmap ---------------------------------------------------------------

const TPixelFormat kFormats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice};

const char* FormatName(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return "pf1bit";
    case pf4bit: return "pf4bit";
    case pf8bit: return "pf8bit";
    case pf15bit: return "pf15bit";
    case pf16bit: return "pf16bit";
    case pf24bit: return "pf24bit";
    case pf32bit: return "pf32bit";
    case pfDevice: return "pfDevice";
    default: return "other";
  }
}

std::vector<PALETTEENTRY> EntriesOf(HPALETTE p) {
  std::vector<PALETTEENTRY> e(GetPaletteEntries(p, 0, 0, nullptr));
  GetPaletteEntries(p, 0, UINT(e.size()), e.data());
  return e;
}

// Raw pixel value at (x, y) of a bitmap through its scan lines.
uint32_t RawAt(TBitmap& b, int x, int y) {
  const auto* r = static_cast<const uint8_t*>(b.ScanLine(y));
  switch (PixelFormatBits(b.PixelFormat())) {
    case 1: return (r[x / 8] >> (7 - x % 8)) & 1;
    case 4: return x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4;
    case 8: return r[x];
    case 16: return r[2 * x] | r[2 * x + 1] << 8;
    case 24: return r[3 * x] | r[3 * x + 1] << 8 | r[3 * x + 2] << 16;
    default:
      return uint32_t(r[4 * x]) | uint32_t(r[4 * x + 1]) << 8 | uint32_t(r[4 * x + 2]) << 16 |
             uint32_t(r[4 * x + 3]) << 24;
  }
}

void SetRawAt(TBitmap& b, int x, int y, uint32_t v) {
  auto* r = static_cast<uint8_t*>(b.ScanLine(y));
  switch (PixelFormatBits(b.PixelFormat())) {
    case 1: r[x / 8] = uint8_t((r[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8))); break;
    case 4:
      r[x / 2] = x % 2 ? uint8_t((r[x / 2] & 0xF0) | (v & 15)) : uint8_t((r[x / 2] & 0x0F) | (v & 15) << 4);
      break;
    case 8: r[x] = uint8_t(v); break;
    case 16: r[2 * x] = uint8_t(v); r[2 * x + 1] = uint8_t(v >> 8); break;
    case 24: for (int i = 0; i < 3; ++i) r[3 * x + i] = uint8_t(v >> (8 * i)); break;
    default: for (int i = 0; i < 4; ++i) r[4 * x + i] = uint8_t(v >> (8 * i)); break;
  }
}

// The raw value of white at the format: for paletted formats the first
// nearest entry of white in the bitmap's palette.
uint32_t WhiteRaw(TBitmap& b) {
  switch (b.PixelFormat()) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
      const auto e = EntriesOf(b.Palette());
      int best = 0, bestD = INT_MAX;
      for (size_t i = 0; i < e.size(); ++i) {
        const int d = (255 - e[i].peRed) * (255 - e[i].peRed) + (255 - e[i].peGreen) * (255 - e[i].peGreen) +
                      (255 - e[i].peBlue) * (255 - e[i].peBlue);
        if (d < bestD) bestD = d, best = int(i);
      }
      return uint32_t(best);
    }
    case pf15bit: return 0x7FFF;
    case pf16bit: return 0xFFFF;
    case pf24bit: return 0xFFFFFF;
    default: return 0x00FFFFFF;  // alpha 0
  }
}

TEST(Bitmap, NewBitmapIsEmptyAndSizingFromNothingGivesWhite) {
  for (TPixelFormat pf : kFormats) {
    TBitmap b;
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Handle(), nullptr);
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    b.SetPixelFormat(pf);
    b.SetWidth(5);
    EXPECT_TRUE(b.Empty());
    b.SetHeight(3);
    ASSERT_FALSE(b.Empty()) << FormatName(pf);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(b.RowBytes(), (5 * PixelFormatBits(pf) + 31) / 32 * 4);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(RawAt(b, x, y), WhiteRaw(b)) << FormatName(pf);
    EXPECT_EQ(b.Canvas()->Pixel(4, 2), clWhite);
  }
}

TEST(Bitmap, DefaultPalettesOfThePalettedFormats) {
  TBitmap b;
  b.SetPixelFormat(pf1bit);
  auto e = EntriesOf(b.Palette());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].peRed + e[0].peGreen + e[0].peBlue, 0);
  EXPECT_EQ(e[1].peRed + e[1].peGreen + e[1].peBlue, 3 * 255);
  EXPECT_TRUE(b.Monochrome());

  b.SetPixelFormat(pf4bit);
  e = EntriesOf(b.Palette());
  const BYTE vga[16][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                           {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                           {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                           {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  ASSERT_EQ(e.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(e[size_t(i)].peRed, vga[i][0]) << i;
    EXPECT_EQ(e[size_t(i)].peGreen, vga[i][1]) << i;
    EXPECT_EQ(e[size_t(i)].peBlue, vga[i][2]) << i;
  }

  TBitmap c;
  c.SetPixelFormat(pf8bit);
  c.SetSize(1, 1);
  HPALETTE half = CreateHalftonePalette(nullptr);
  const auto h = EntriesOf(half);
  e = EntriesOf(c.Palette());
  ASSERT_EQ(e.size(), 256u);
  for (size_t i = 0; i < 256; ++i)
    EXPECT_TRUE(e[i].peRed == h[i].peRed && e[i].peGreen == h[i].peGreen && e[i].peBlue == h[i].peBlue) << i;
  DeleteObject(half);
  // The DIB colour table is the palette.
  RGBQUAD t[256];
  ASSERT_EQ(GetDIBSectionColorTable(c.Handle(), 0, 256, t), 256u);
  EXPECT_EQ(t[100].rgbRed, e[100].peRed);
  // New area: the first white of the palette (the cube's, before the static one).
  EXPECT_EQ(RawAt(c, 0, 0), 225u);
  EXPECT_EQ(t[225].rgbRed + t[225].rgbGreen + t[225].rgbBlue, 3 * 255);

  TBitmap d;
  d.SetPixelFormat(pf24bit);
  EXPECT_EQ(d.Palette(), nullptr);
}

TEST(Bitmap, ResizeKeepsTheTopLeftAndFillsWhite) {
  for (TPixelFormat pf : kFormats) {
    TBitmap b;
    b.SetPixelFormat(pf);
    b.SetSize(3, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) SetRawAt(b, x, y, uint32_t(y * 3 + x));
    b.SetSize(5, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        const uint32_t keep = uint32_t(y * 3 + x) & (PixelFormatBits(pf) == 1 ? 1 : 0xFFFFFFFF);
        const uint32_t want = x < 3 && y < 2 ? keep : WhiteRaw(b);
        EXPECT_EQ(RawAt(b, x, y), want) << FormatName(pf) << " " << x << "," << y;
      }
    b.SetWidth(2);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(RawAt(b, 1, 1), uint32_t(4) & (PixelFormatBits(pf) == 1 ? 1 : 0xFF));
    b.SetHeight(-7);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Height(), 0);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Handle(), nullptr);
  }
}

// A reader that writes every pixel gets rows nobody cleared or painted; the
// bytes past each row's last whole pixel byte still start zero, as a packed
// row's padding is, and the caps and palette are SetSize's.
TEST(Bitmap, SizeForOverwriteLeavesPixelsToTheCallerAndZeroesTheRowTails) {
  for (TPixelFormat pf : kFormats) {
    for (int w : {1, 3, 7, 13}) {
      TBitmap b;
      b.SetPixelFormat(pf);
      b.SetSizeForOverwrite(w, 5);
      ASSERT_EQ(b.Width(), w) << FormatName(pf);
      ASSERT_EQ(b.Height(), 5);
      EXPECT_EQ(b.PixelFormat(), pf);
      EXPECT_EQ(b.Palette() != nullptr, PixelFormatBits(pf) <= 8) << FormatName(pf);
      const int whole = w * PixelFormatBits(pf) / 8;
      for (int y = 0; y < 5; ++y) {
        const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
        for (int k = whole; k < b.RowBytes(); ++k)
          EXPECT_EQ(row[k], 0) << FormatName(pf) << " width " << w << " row " << y << " byte " << k;
      }
      // Rows written in full read back as written.
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < w; ++x) SetRawAt(b, x, y, uint32_t(y * w + x));
      const uint32_t mask = PixelFormatBits(pf) == 1 ? 1 : PixelFormatBits(pf) == 4 ? 0xF : 0xFF;
      EXPECT_EQ(RawAt(b, w - 1, 4), uint32_t(4 * w + w - 1) & mask) << FormatName(pf);
      // The same size keeps the image there is.
      HBITMAP same = b.Handle();
      b.SetSizeForOverwrite(w, 5);
      EXPECT_EQ(b.Handle(), same);
      EXPECT_EQ(MessageOf<EOutOfResources>([&] { b.SetSizeForOverwrite(INT_MAX, 2); }), "Bitmap image is too large");
      EXPECT_EQ(b.Handle(), same);
      b.SetSizeForOverwrite(-1, 3);
      EXPECT_TRUE(b.Empty());
    }
  }
}

TEST(Bitmap, ScanLineRowZeroIsTheTopOfTheBottomUpSection) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 3);
  DIBSECTION ds{};
  ASSERT_EQ(GetObject(b.Handle(), sizeof ds, &ds), int(sizeof ds));
  EXPECT_GT(ds.dsBmih.biHeight, 0);
  EXPECT_EQ(b.ScanLine(0), static_cast<uint8_t*>(ds.dsBm.bmBits) + 2 * ds.dsBm.bmWidthBytes);
  EXPECT_EQ(b.ScanLine(2), ds.dsBm.bmBits);
  // A writer's const view reads the same rows and refuses the same indexes.
  const TBitmap& view = b;
  EXPECT_EQ(view.ScanLine(0), b.ScanLine(0));
  EXPECT_EQ(view.ScanLine(2), ds.dsBm.bmBits);
  for (int row : {-1, 3, INT_MAX, INT_MIN}) {
    EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { b.ScanLine(row); }), "Scan line index out of range");
    EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { view.ScanLine(row); }), "Scan line index out of range");
  }
  TBitmap empty;
  EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { empty.ScanLine(0); }), "Scan line index out of range");
}

TEST(Bitmap, SizeCapsRaiseBeforeAllocatingAndLeaveTheBitmapAlone) {
  const std::pair<int, int> sizes[] = {
      {(1 << 20) + 1, 1}, {1, (1 << 20) + 1}, {1 << 20, 1 << 20}, {INT_MAX, INT_MAX},
      {INT_MAX, 1}, {(1 << 14), (1 << 13) + 1},
  };
  for (TPixelFormat pf : {pf1bit, pf32bit}) {
    TBitmap b;
    b.SetPixelFormat(pf);
    b.SetSize(2, 2);
    HBITMAP before = b.Handle();
    for (const auto& size : sizes) {
      const int w = size.first, h = size.second;
      EXPECT_EQ(MessageOf<EOutOfResources>([&] { b.SetSize(w, h); }), "Bitmap image is too large") << w << "x" << h;
      EXPECT_EQ(b.Width(), 2);
      EXPECT_EQ(b.Handle(), before);
    }
    EXPECT_EQ(MessageOf<EOutOfResources>([&] { b.SetWidth(INT_MAX); }), "Bitmap image is too large");
    // Negative sizes count as 0.
    b.SetSize(INT_MIN, -1);
    EXPECT_TRUE(b.Empty());
  }
  // The largest side the cap allows.
  TBitmap wide;
  wide.SetPixelFormat(pf1bit);
  wide.SetSize(1 << 20, 1);
  EXPECT_EQ(wide.Width(), 1 << 20);
}

TEST(Bitmap, InvalidPixelFormat) {
  TBitmap b;
  b.SetSize(1, 1);
  EXPECT_EQ(MessageOf<EInvalidGraphic>([&] { b.SetPixelFormat(pfCustom); }), "Invalid pixel format");
  EXPECT_EQ(MessageOf<EInvalidGraphic>([&] { b.SetPixelFormat(TPixelFormat(99)); }), "Invalid pixel format");
  EXPECT_EQ(b.PixelFormat(), pfDevice);
}

// Colours through the conversions, checked against the layouts' formulas.
struct Colour {
  int R, G, B, A;
};
const Colour kColours[] = {{0, 0, 0, 0},     {255, 255, 255, 255}, {200, 100, 50, 128}, {7, 8, 9, 1},
                           {128, 129, 130, 3}, {255, 0, 0, 0},     {13, 250, 131, 77}};
constexpr int kN = int(sizeof kColours / sizeof kColours[0]);

void Fill32(TBitmap& b) {
  b.SetPixelFormat(pf32bit);
  b.SetSize(kN, 1);
  for (int i = 0; i < kN; ++i) {
    const Colour& c = kColours[i];
    SetRawAt(b, i, 0, uint32_t(c.A) << 24 | uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | uint32_t(c.B));
  }
}

TEST(Bitmap, DownConversionsDropLowBitsAndAlpha) {
  for (TPixelFormat pf : {pf24bit, pf16bit, pf15bit}) {
    TBitmap b;
    Fill32(b);
    b.SetPixelFormat(pf);
    ASSERT_EQ(b.PixelFormat(), pf);
    for (int i = 0; i < kN; ++i) {
      const Colour& c = kColours[i];
      uint32_t want = 0;
      if (pf == pf24bit) want = uint32_t(c.R << 16 | c.G << 8 | c.B);
      if (pf == pf16bit) want = uint32_t((c.R >> 3) << 11 | (c.G >> 2) << 5 | c.B >> 3);
      if (pf == pf15bit) want = uint32_t((c.R >> 3) << 10 | (c.G >> 3) << 5 | c.B >> 3);
      EXPECT_EQ(RawAt(b, i, 0), want) << FormatName(pf) << " colour " << i;
    }
  }
}

TEST(Bitmap, UpConversionsAreExact) {
  // 15 and 16 bits widen their channels by repeating the top bits.
  for (TPixelFormat from : {pf15bit, pf16bit}) {
    TBitmap b;
    b.SetPixelFormat(from);
    b.SetSize(64, 1);
    for (int v = 0; v < 64; ++v) {
      const int r = v & 31, g = from == pf16bit ? v : v & 31, bl = 31 - (v & 31);
      SetRawAt(b, v, 0, from == pf16bit ? uint32_t(r << 11 | g << 5 | bl) : uint32_t(r << 10 | g << 5 | bl));
    }
    b.SetPixelFormat(pf32bit);
    for (int v = 0; v < 64; ++v) {
      const int r = v & 31, g = from == pf16bit ? v : v & 31, bl = 31 - (v & 31);
      const int R = r << 3 | r >> 2, B = bl << 3 | bl >> 2;
      const int G = from == pf16bit ? (g << 2 | g >> 4) : (g << 3 | g >> 2);
      EXPECT_EQ(RawAt(b, v, 0), uint32_t(R << 16 | G << 8 | B)) << FormatName(from) << " " << v;
    }
  }
  // 24 to 32: alpha 0; pfDevice and pf32bit share a layout.
  TBitmap c;
  c.SetPixelFormat(pf24bit);
  c.SetSize(2, 1);
  SetRawAt(c, 0, 0, 0x123456);
  c.SetPixelFormat(pfDevice);
  EXPECT_EQ(RawAt(c, 0, 0), 0x00123456u);
  SetRawAt(c, 1, 0, 0xAB000001);
  HBITMAP same = c.Handle();
  c.SetPixelFormat(pf32bit);
  EXPECT_EQ(c.Handle(), same);
  EXPECT_EQ(RawAt(c, 1, 0), 0xAB000001u);
  // Paletted to deeper paletted keeps palette and indices.
  TBitmap p;
  p.SetPixelFormat(pf4bit);
  p.SetSize(16, 1);
  for (int i = 0; i < 16; ++i) SetRawAt(p, i, 0, uint32_t(15 - i));
  const auto before = EntriesOf(p.Palette());
  p.SetPixelFormat(pf8bit);
  const auto after = EntriesOf(p.Palette());
  ASSERT_EQ(after.size(), before.size());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(RawAt(p, i, 0), uint32_t(15 - i));
  // And to a direct format: the entries' colours, alpha 0.
  p.SetPixelFormat(pf32bit);
  for (int i = 0; i < 16; ++i) {
    const PALETTEENTRY& e = before[size_t(15 - i)];
    EXPECT_EQ(RawAt(p, i, 0), uint32_t(e.peRed << 16 | e.peGreen << 8 | e.peBlue)) << i;
  }
  EXPECT_EQ(p.Palette(), nullptr);
}

TEST(Bitmap, ToPalettedFormatsTakesTheNearestDefaultEntry) {
  for (TPixelFormat pf : {pf8bit, pf4bit, pf1bit}) {
    TBitmap b;
    Fill32(b);
    b.SetPixelFormat(pf);
    const auto e = EntriesOf(b.Palette());
    ASSERT_EQ(e.size(), size_t(1) << PixelFormatBits(pf));
    for (int i = 0; i < kN; ++i) {
      const Colour& c = kColours[i];
      int best = 0, bestD = INT_MAX;
      for (size_t k = 0; k < e.size(); ++k) {
        const int dr = c.R - e[k].peRed, dg = c.G - e[k].peGreen, db = c.B - e[k].peBlue;
        if (dr * dr + dg * dg + db * db < bestD) bestD = dr * dr + dg * dg + db * db, best = int(k);
      }
      EXPECT_EQ(RawAt(b, i, 0), uint32_t(best)) << FormatName(pf) << " colour " << i;
    }
  }
}

TEST(Bitmap, SetPaletteRewritesTheColourTable) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(3, 1);
  SetRawAt(b, 0, 0, 0);
  SetRawAt(b, 1, 0, 1);
  SetRawAt(b, 2, 0, 2);
  std::vector<uint8_t> raw(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(raw.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  lp->palPalEntry[0] = {10, 20, 30, 0};
  lp->palPalEntry[1] = {40, 50, 60, 0};
  lp->palPalEntry[2] = {70, 80, 90, 0};
  HPALETTE pal = CreatePalette(lp);
  b.SetPalette(pal);
  EXPECT_EQ(b.Palette(), pal);
  RGBQUAD t[256];
  ASSERT_EQ(GetDIBSectionColorTable(b.Handle(), 0, 256, t), 3u);
  EXPECT_EQ(t[1].rgbRed, 40);
  EXPECT_EQ(t[2].rgbBlue, 90);
  EXPECT_EQ(RawAt(b, 2, 0), 2u);
  EXPECT_EQ(b.Canvas()->Pixel(1, 0), TColor(RGB(40, 50, 60)));
  // A palette of the same size is written into the table in place.
  HPALETTE again = CreatePalette(lp);
  HBITMAP handle = b.Handle();
  b.SetPalette(again);
  EXPECT_EQ(b.Handle(), handle);
  EXPECT_EQ(DeleteObject(pal), FALSE);  // the bitmap deleted its previous palette
  // Releasing gives it up without deleting it.
  EXPECT_EQ(b.ReleasePalette(), again);
  EXPECT_EQ(b.Palette(), nullptr);
  EXPECT_TRUE(DeleteObject(again));
  // A direct format has no palette to keep.
  TBitmap d;
  d.SetPixelFormat(pf24bit);
  d.SetPalette(CreatePalette(lp));
  EXPECT_EQ(d.Palette(), nullptr);
}

TEST(Bitmap, HandleRoundTripThroughReleaseAndSetHandle) {
  for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    TBitmap a;
    a.SetPixelFormat(pf);
    a.SetSize(4, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) SetRawAt(a, x, y, uint32_t(x * 7 + y * 3 + 1));
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) pixels.push_back(RawAt(a, x, y));
    const auto palette = a.Palette() ? EntriesOf(a.Palette()) : std::vector<PALETTEENTRY>{};
    a.Canvas()->Handle();  // the canvas has it selected; releasing must let it go
    HBITMAP h = a.ReleaseHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(a.Handle(), nullptr);
    EXPECT_EQ(a.PixelFormat(), pf);

    TBitmap b;
    b.SetHandle(h);
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(b.PixelFormat(), pf) << FormatName(pf);
    size_t i = 0;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(RawAt(b, x, y), pixels[i++]) << FormatName(pf);
    if (!palette.empty()) {
      const auto got = EntriesOf(b.Palette());
      ASSERT_EQ(got.size(), palette.size());
      for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].peGreen, palette[k].peGreen);
    } else {
      EXPECT_EQ(b.Palette(), nullptr);
    }
    EXPECT_EQ(b.Handle(), h);
  }
}

TEST(Bitmap, SetHandleReadsForeignSections) {
  struct Info {
    BITMAPINFOHEADER H;
    RGBQUAD C[4];
  } info{};
  // A top-down 8-bit section with a 2-entry table, still selected in a DC
  // that the bitmap does not know.
  info.H = {sizeof(BITMAPINFOHEADER), 3, -2, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  info.C[0] = {0, 0, 255, 0};
  info.C[1] = {255, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP h = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(h, nullptr);
  static_cast<uint8_t*>(bits)[1] = 1;  // row 0 of a top-down section comes first
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, h);
  {
    TBitmap b;
    b.SetHandle(h, false);
    EXPECT_EQ(b.PixelFormat(), pf8bit);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(static_cast<uint8_t*>(b.ScanLine(0)), bits);
    EXPECT_EQ(RawAt(b, 1, 0), 1u);
    ASSERT_EQ(EntriesOf(b.Palette()).size(), 2u);
    EXPECT_EQ(EntriesOf(b.Palette())[0].peRed, 255);
    EXPECT_EQ(b.TransparentColor(), TColor(RGB(255, 0, 0)));  // bottom-left: index 0
    // The canvas cannot select a section that lives in another DC; it still
    // reads and writes its pixels.
    EXPECT_EQ(b.Canvas()->Pixel(1, 0), TColor(RGB(0, 0, 255)));
    EXPECT_EQ(b.Canvas()->Pixel(3, 0), -1);
    b.Canvas()->SetPixel(2, 1, RGB(0, 0, 250));
    EXPECT_EQ(static_cast<uint8_t*>(bits)[4 + 2], 1);  // the nearest entry of the table
    b.Canvas()->SetPixel(2, 1, RGB(250, 0, 0));
    EXPECT_EQ(static_cast<uint8_t*>(bits)[4 + 2], 0);
    // Converting leaves the foreign section as it was and makes an own one.
    b.SetPixelFormat(pf24bit);
    EXPECT_NE(b.Handle(), h);
    EXPECT_EQ(RawAt(b, 1, 0), 0x0000FFu);
    EXPECT_EQ(RawAt(b, 0, 1), 0xFF0000u);
  }
  DIBSECTION ds{};
  EXPECT_EQ(GetObject(h, sizeof ds, &ds), int(sizeof ds));  // not deleted: it was not owned
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(h));

  // 16 bits: 5-6-5 masks make pf16bit, anything else pf15bit.
  struct Info16 {
    BITMAPINFOHEADER H;
    DWORD Masks[3];
  } i16{};
  i16.H = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
  const DWORD m565[3] = {0xF800, 0x07E0, 0x001F}, m555[3] = {0x7C00, 0x03E0, 0x001F};
  for (const DWORD* m : {m565, m555}) {
    std::memcpy(i16.Masks, m, sizeof i16.Masks);
    TBitmap b;
    b.SetHandle(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&i16), DIB_RGB_COLORS, nullptr, nullptr, 0));
    EXPECT_EQ(b.PixelFormat(), m == m565 ? pf16bit : pf15bit);
  }
  TBitmap bad;
  HPALETTE notABitmap = CreateHalftonePalette(nullptr);
  EXPECT_EQ(MessageOf<EInvalidGraphic>([&] { bad.SetHandle(reinterpret_cast<HBITMAP>(notABitmap)); }),
            "Bitmap image is not valid");
  DeleteObject(notABitmap);
}

TEST(Bitmap, AssignIsADeepCopy) {
  for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    TBitmap a;
    a.SetPixelFormat(pf);
    a.SetSize(5, 2);
    for (int x = 0; x < 5; ++x) SetRawAt(a, x, 1, uint32_t(x + 1));
    a.SetTransparent(true);
    a.SetTransparentColor(clBlack);
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(9, 9);
    b.Assign(&a);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.PixelFormat(), pf);
    EXPECT_TRUE(b.Transparent());
    EXPECT_EQ(b.TransparentColor(), clBlack);
    EXPECT_NE(b.Handle(), a.Handle());
    for (int x = 0; x < 5; ++x) EXPECT_EQ(RawAt(b, x, 1), RawAt(a, x, 1)) << FormatName(pf);
    SetRawAt(a, 0, 1, 0);
    EXPECT_EQ(RawAt(b, 0, 1), 1u);
    if (a.Palette()) {
      EXPECT_NE(b.Palette(), a.Palette());
      EXPECT_EQ(EntriesOf(b.Palette()).size(), EntriesOf(a.Palette()).size());
    }
    b.Assign(&b);  // onto itself: nothing happens
    EXPECT_EQ(b.Width(), 5);
  }
  TBitmap empty, full;
  empty.SetPixelFormat(pf8bit);
  full.SetSize(3, 3);
  full.Assign(&empty);
  EXPECT_TRUE(full.Empty());
  EXPECT_EQ(full.PixelFormat(), pf8bit);
}

TEST(Bitmap, CanvasFollowsTheImage) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 2);
  HDC dc = b.Canvas()->Handle();
  b.Canvas()->SetPixel(1, 1, RGB(1, 2, 3));
  EXPECT_EQ(b.Canvas()->Pixel(1, 1), TColor(RGB(1, 2, 3)));
  EXPECT_EQ(RawAt(b, 1, 1), 0x010203u);
  EXPECT_EQ(b.Canvas()->Pixel(2, 0), -1);
  b.SetSize(3, 3);  // a new section: the canvas must draw into it
  EXPECT_EQ(b.Canvas()->Handle(), dc);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), b.Handle());
  EXPECT_EQ(b.Canvas()->Pixel(1, 1), TColor(RGB(1, 2, 3)));
  b.Canvas()->SetPixel(2, 2, clBlack);
  EXPECT_EQ(RawAt(b, 2, 2), 0u);
  EXPECT_EQ(b.TransparentColor(), clWhite);  // bottom-left
  b.Canvas()->SetPixel(0, 2, RGB(9, 8, 7));
  EXPECT_EQ(b.TransparentColor(), TColor(RGB(9, 8, 7)));
  b.FreeImage();
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), nullptr);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
}

TEST(Bitmap, StreamRoundTripAtEveryDepth) {
  for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    TBitmap a;
    a.SetPixelFormat(pf);
    a.SetSize(7, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) SetRawAt(a, x, y, uint32_t(x * 37 + y * 101));
    TMemoryStream m;
    a.SaveToStream(m);
    m.SetPosition(0);
    TBitmap b;
    b.LoadFromStream(m);
    EXPECT_EQ(b.PixelFormat(), pf) << FormatName(pf);
    ASSERT_EQ(b.Width(), 7);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(RawAt(b, x, y), RawAt(a, x, y)) << FormatName(pf);
  }
}

// Our file, decoded by Pillow: row order and colour tables as another
// reader sees them.
TEST(Bitmap, SavedFileDecodesInPillowAsTheScanLinesSay) {
  TempDir dir;
  for (TPixelFormat pf : {pf4bit, pf8bit, pf24bit}) {
    TBitmap a;
    a.SetPixelFormat(pf24bit);
    a.SetSize(5, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) SetRawAt(a, x, y, x == y ? 0x0000FF : (y == 0 ? 0xFF0000 : 0xFFFFFF));
    a.SetPixelFormat(pf);
    const std::string name = dir.File(std::string(FormatName(pf)) + ".bmp");
    a.SaveToFile(name);
    const orvix::test::RgbaImage img = orvix::test::ReadImageWithPillow(name);
    ASSERT_EQ(img.Width, 5);
    ASSERT_EQ(img.Height, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        const uint8_t* p = img.At(x, y);
        // Blue on the diagonal, red along the top, white elsewhere.
        const int wantR = x == y ? 0 : 255;
        const int wantB = x == y ? 255 : (y == 0 ? 0 : 255);
        EXPECT_EQ(p[0], wantR) << FormatName(pf) << " " << x << "," << y;
        EXPECT_EQ(p[2], wantB) << FormatName(pf) << " " << x << "," << y;
      }
    TBitmap back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.PixelFormat(), pf);
  }
}

}  // namespace
