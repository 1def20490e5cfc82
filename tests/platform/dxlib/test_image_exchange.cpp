// Member image exchange against the in-memory host. Fixtures are written at
// test time by Pillow and ImageMagick; what the kit hands back to the host is
// decoded by Pillow, so neither side is judged by our own BMP code alone.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "platform/dxlib/DXLib.h"
#include "platform/vcl/BmpCodec.h"
#include "platform/vcl/Graphics.h"

using namespace fakehost;

namespace {

// ---- files and the oracle ------------------------------------------------

class TempDir {
 public:
  TempDir() {
    std::string base = "/tmp/orvix-dxlib-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) FPath = buf.data();
  }
  ~TempDir() {
    if (!FPath.empty()) std::system(("rm -rf '" + FPath + "'").c_str());
  }
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Runs a Python program with /usr/bin/python3; true when it exits with 0.
bool RunPython(const TempDir& dir, const std::string& program, const std::string& args) {
  const std::string script = dir.File("oracle.py");
  WriteFileBytes(script, std::vector<uint8_t>(program.begin(), program.end()));
  const std::string command = "/usr/bin/python3 '" + script + "' " + args;
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes the fixtures and a manifest of "name width height sectionBits".
// Each name.bmp comes with name.rgba: the pixels (top row first, RGBA) that
// the image holds, as the tool that made it knows them.
const char* kFixtureProgram = R"PY(
import os, subprocess, sys
from PIL import Image
out = sys.argv[1]
W, H = 7, 5
manifest = []

def save(name, im, bits):
    im.save(os.path.join(out, name + '.bmp'))
    open(os.path.join(out, name + '.rgba'), 'wb').write(im.convert('RGBA').tobytes())
    manifest.append('%s %d %d %d' % (name, im.size[0], im.size[1], bits))

rgb = Image.new('RGB', (W, H))
for y in range(H):
    for x in range(W):
        rgb.putpixel((x, y), ((x * 37 + 11) % 256, (y * 51 + 3) % 256, (x * y * 13 + 7) % 256))
save('rgb24', rgb, 24)

rgba = Image.new('RGBA', (W, H))
for y in range(H):
    for x in range(W):
        alpha = [0, 255, 1, 128, 254][(x + y) % 5]
        rgba.putpixel((x, y), ((x * 29) % 256, (y * 61) % 256, (x + y * 7) % 256, alpha))
save('rgba32', rgba, 32)

pal = Image.new('P', (W, H))
pal.putpalette([c for i in range(256) for c in (i, 255 - i, (i * 7) % 256)])
for y in range(H):
    for x in range(W):
        pal.putpixel((x, y), (x * 5 + y * 17) % 256)
save('pal8', pal, 24)

gray = Image.new('L', (W, H))
for y in range(H):
    for x in range(W):
        gray.putpixel((x, y), (x * 30 + y * 7) % 256)
save('gray8', gray, 24)

mono = Image.new('1', (W, H))
for y in range(H):
    for x in range(W):
        mono.putpixel((x, y), 255 if (x + 2 * y) % 3 == 0 else 0)
save('mono1', mono, 24)

# ImageMagick: a 4-bit palette image, the same as RLE8, and a 32-bit image
# with alpha under a V5 header, each read back by Pillow.
src = Image.new('RGB', (9, 5))
colours = [(i * 16, 255 - i * 16, (i * 40) % 256) for i in range(16)]
for y in range(5):
    for x in range(9):
        src.putpixel((x, y), colours[(x + 2 * y) % 16])
src.save(os.path.join(out, 'src.png'))
rgba.save(os.path.join(out, 'src32.png'))
for name, source, options, bits in (('pal4', 'src.png', ['-type', 'palette', 'BMP3:'], 24),
                                    ('rle8', 'src.png', ['-type', 'palette', '-compress', 'RLE', 'BMP3:'], 24),
                                    ('v5alpha', 'src32.png', ['BMP:'], 32)):
    path = os.path.join(out, name + '.bmp')
    subprocess.check_call(['/usr/bin/convert', os.path.join(out, source)] + options[:-1]
                          + [options[-1] + path])
    im = Image.open(path)
    open(os.path.join(out, name + '.rgba'), 'wb').write(im.convert('RGBA').tobytes())
    manifest.append('%s %d %d %d' % (name, im.size[0], im.size[1], bits))

open(os.path.join(out, 'manifest'), 'w').write('\n'.join(manifest) + '\n')
)PY";

// Decodes each BMP file named on the command line into FILE.rgba.
const char* kDecodeProgram = R"PY(
import sys
from PIL import Image
for path in sys.argv[1:]:
    open(path + '.rgba', 'wb').write(Image.open(path).convert('RGBA').tobytes())
)PY";

// A packed DIB taken from a BMP file: the file header goes.
std::vector<uint8_t> PackedFromFile(const std::vector<uint8_t>& file) {
  if (file.size() < 14) return {};
  return std::vector<uint8_t>(file.begin() + 14, file.end());
}

uint32_t LE32(const std::vector<uint8_t>& d, size_t at) {
  if (at + 4 > d.size()) return 0;
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
         uint32_t(d[at + 3]) << 24;
}
uint16_t LE16(const std::vector<uint8_t>& d, size_t at) {
  if (at + 2 > d.size()) return 0;
  return uint16_t(d[at] | d[at + 1] << 8);
}

// A BMP file around a packed DIB with a 40-byte header.
std::vector<uint8_t> FileFromPacked(const std::vector<uint8_t>& dib) {
  const uint32_t bits = LE16(dib, 14);
  const uint32_t compression = LE32(dib, 16);
  uint32_t colours = LE32(dib, 32);
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  const uint32_t offBits = 14 + 40 + colours * 4 + (compression == BI_BITFIELDS ? 12 : 0);
  const uint32_t size = uint32_t(14 + dib.size());
  std::vector<uint8_t> file;
  file.reserve(14 + dib.size());
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(uint8_t(v >> (8 * i)));
  };
  put('B' | 'M' << 8, 2);
  put(size, 4);
  put(0, 4);
  put(offBits, 4);
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

struct SectionInfo {
  int Width = 0;
  int Height = 0;  // as created: positive for bottom-up
  int Bits = 0;
  int Stride = 0;
  const uint8_t* Bits0 = nullptr;
};

SectionInfo Inspect(HBITMAP bitmap) {
  DIBSECTION ds{};
  SectionInfo info;
  if (GetObject(bitmap, sizeof ds, &ds) <= 0) return info;
  info.Width = ds.dsBm.bmWidth;
  info.Height = ds.dsBmih.biHeight;
  info.Bits = ds.dsBm.bmBitsPixel;
  info.Stride = ds.dsBm.bmWidthBytes;
  info.Bits0 = static_cast<const uint8_t*>(ds.dsBm.bmBits);
  return info;
}

// Pixel (x, y), y = 0 at the top, of a bottom-up 24- or 32-bit section, as RGBA.
std::array<uint8_t, 4> SectionPixel(const SectionInfo& s, int x, int y) {
  const uint8_t* p = s.Bits0 + size_t(s.Height - 1 - y) * size_t(s.Stride) + size_t(x) * size_t(s.Bits / 8);
  return {p[2], p[1], p[0], uint8_t(s.Bits == 32 ? p[3] : 255)};
}

// ---- GetImage ------------------------------------------------------------

class ImageExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    FCast = &FHost.Movie().AddCast("Internal");
    DXSetHost(&FHost, "/x/Test.x32");
  }
  void TearDown() override { DXSetHost(nullptr, ""); }

  FakeHost FHost;
  FakeCast* FCast = nullptr;
};

TEST_F(ImageExchange, MembersMadeByOtherToolsComeAsBottomUpSectionsInADC) {
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  ASSERT_TRUE(RunPython(dir, kFixtureProgram, "'" + dir.Path() + "'"));
  std::istringstream manifest(std::string(
      [&] {
        std::vector<uint8_t> m = ReadFileBytes(dir.File("manifest"));
        return std::string(m.begin(), m.end());
      }()));
  std::string name;
  int w = 0, h = 0, bits = 0, seen = 0;
  while (manifest >> name >> w >> h >> bits) {
    SCOPED_TRACE(name);
    ++seen;
    FakeMember& member = FCast->AddMember(name);
    member.SetImageDIB(PackedFromFile(ReadFileBytes(dir.File(name + ".bmp"))));
    const std::vector<uint8_t> expected = ReadFileBytes(dir.File(name + ".rgba"));
    ASSERT_EQ(expected.size(), size_t(w) * size_t(h) * 4);

    TDXCastMember dxMember(&member);
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    int width = -1, height = -1;
    ASSERT_TRUE(dxMember.Media()->GetImage(bitmap, dc, width, height));
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), bitmap);

    const SectionInfo s = Inspect(bitmap);
    ASSERT_NE(s.Bits0, nullptr);
    EXPECT_EQ(s.Bits, bits);
    EXPECT_EQ(s.Width, w);
    EXPECT_EQ(s.Height, h);  // positive: rows bottom-up
    GdiFlush();
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::array<uint8_t, 4> got = SectionPixel(s, x, y);
        const uint8_t* want = &expected[(size_t(y) * size_t(w) + size_t(x)) * 4];
        const bool same = got[0] == want[0] && got[1] == want[1] && got[2] == want[2] &&
                          (bits != 32 || got[3] == want[3]);
        if (!same && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": got " << int(got[0]) << " " << int(got[1])
                        << " " << int(got[2]) << " " << int(got[3]) << ", want " << int(want[0])
                        << " " << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
      }
    }
    // The DC answers the same pixels (no alpha in a COLORREF).
    const std::array<uint8_t, 4> corner = SectionPixel(s, w - 1, 0);
    EXPECT_EQ(GetPixel(dc, w - 1, 0), RGB(corner[0], corner[1], corner[2]));

    FreeDIB(bitmap, dc);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(dc, nullptr);
  }
  EXPECT_GT(seen, 0) << "no fixtures were made";
}

TEST_F(ImageExchange, ALentImageIsASectionOverTheHostsOwnRowsWhenTheyArePlain) {
  struct Case {
    const char* Name;
    TPixelFormat Format;
    bool Lends;
    bool Over;  // the section lies over the member's bytes
  };
  for (const Case& c : {Case{"24 bits", pf24bit, true, true}, Case{"32 bits", pf32bit, true, true},
                        Case{"8 bits", pf8bit, true, false}, Case{"not lent", pf24bit, false, false}}) {
    SCOPED_TRACE(c.Name);
    TBitmap source;
    source.SetPixelFormat(pf24bit);
    source.SetSize(5, 3);  // rows with padding at 24 bits
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) source.Canvas()->SetPixel(x, y, RGB(x * 50, y * 80, 7 + x + y));
    source.SetPixelFormat(c.Format);
    FakeMember& member = FCast->AddImageMember(c.Name, source);
    member.SetLends(c.Lends);
    const std::vector<uint8_t> stored = member.ImageDIB();
    TDXCastMemberMedia media(&member);

    HBITMAP lent = nullptr, copy = nullptr;
    HDC lentDC = nullptr, copyDC = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(media.LendImage(lent, lentDC, w, h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(GetCurrentObject(lentDC, OBJ_BITMAP), lent);
    ASSERT_TRUE(media.GetImage(copy, copyDC, w, h));
    const SectionInfo a = Inspect(lent), b = Inspect(copy);
    const uint8_t* first = member.ImageDIB().data();
    const bool over = a.Bits0 >= first && a.Bits0 < first + member.ImageDIB().size();
    EXPECT_EQ(over, c.Over);
    // The same pixels as the copy GetImage makes.
    EXPECT_EQ(a.Bits, b.Bits);
    ASSERT_EQ(a.Stride, b.Stride);
    EXPECT_EQ(std::memcmp(a.Bits0, b.Bits0, size_t(a.Stride) * 3), 0);
    if (c.Format != pf8bit) {
      TBitmap reader;
      reader.SetHandle(lent, false);
      EXPECT_EQ(reader.Canvas()->Pixel(4, 2), RGB(200, 160, 13));
      reader.ReleaseHandle();
    }
    FreeDIB(lent, lentDC);
    FreeDIB(copy, copyDC);
    // Letting the section go leaves the member's bytes as they were.
    EXPECT_EQ(member.ImageDIB(), stored);
    EXPECT_TRUE(member.SetMediaCalls().empty());
  }
}

TEST_F(ImageExchange, EachCallGivesANewSectionOfItsOwn) {
  TBitmap source;
  source.SetPixelFormat(pf24bit);
  source.SetSize(3, 2);
  source.Canvas()->SetPixel(0, 0, RGB(10, 20, 30));
  FakeMember& member = FCast->AddImageMember("pic", source);
  TDXCastMemberMedia media(&member);

  HBITMAP b1 = nullptr, b2 = nullptr;
  HDC d1 = nullptr, d2 = nullptr;
  int w = 0, h = 0;
  ASSERT_TRUE(media.GetImage(b1, d1, w, h));
  ASSERT_TRUE(media.GetImage(b2, d2, w, h));
  EXPECT_NE(b1, b2);
  EXPECT_NE(d1, d2);
  SetPixel(d1, 0, 0, RGB(200, 100, 50));
  EXPECT_EQ(GetPixel(d2, 0, 0), RGB(10, 20, 30));
  // The member's own data is not touched by work on a delivered image.
  EXPECT_TRUE(member.SetMediaCalls().empty());
  FreeDIB(b1, d1);
  FreeDIB(b2, d2);
}

TEST_F(ImageExchange, TopDownAndBitFieldImagesComeBottomUp) {
  // 2 x 2, 24 bits, top-down: top row red, blue; bottom row green, white.
  std::vector<uint8_t> topDown = {40, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,  // height -2
                                  1,  0, 24, 0, 0, 0, 0, 0, 16,   0,    0,    0,
                                  0,  0, 0,  0, 0, 0, 0, 0, 0,    0,    0,    0,
                                  0,  0, 0,  0};
  const uint8_t rows[] = {0, 0, 255, 255, 0, 0, 0, 0,  0, 255, 0, 255, 255, 255, 0, 0};
  topDown.insert(topDown.end(), rows, rows + sizeof rows);

  // 2 x 1, 16 bits 5-6-5 as bit fields: pure red, pure green.
  std::vector<uint8_t> fields = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 16, 0, 3, 0, 0, 0,
                                 4,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0,
                                 0,  0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0,
                                 0x00, 0xF8, 0xE0, 0x07};

  struct Case {
    const char* what;
    std::vector<uint8_t> dib;
    int w, h;
    std::vector<COLORREF> topRowFirst;
  };
  const Case cases[] = {
      {"top-down 24", topDown, 2, 2,
       {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 255, 255)}},
      {"bit fields 565", fields, 2, 1, {RGB(255, 0, 0), RGB(0, 255, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMember& member = FCast->AddMember(c.what);
    member.SetImageDIB(c.dib);
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(TDXCastMemberMedia(&member).GetImage(bitmap, dc, w, h));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    const SectionInfo s = Inspect(bitmap);
    EXPECT_EQ(s.Bits, 24);
    EXPECT_EQ(s.Height, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const std::array<uint8_t, 4> p = SectionPixel(s, x, y);
        EXPECT_EQ(RGB(p[0], p[1], p[2]), c.topRowFirst[size_t(y * c.w + x)]) << x << "," << y;
      }
    FreeDIB(bitmap, dc);
  }
}

// A valid 40-byte header for the damaged cases to start from.
std::vector<uint8_t> Header(int32_t w, int32_t h, uint16_t bits, uint32_t compression = BI_RGB,
                            uint32_t colours = 0) {
  std::vector<uint8_t> d(40, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, uint32_t(w));
  put32(8, uint32_t(h));
  d[12] = 1;
  d[14] = uint8_t(bits);
  d[15] = uint8_t(bits >> 8);
  put32(16, compression);
  put32(32, colours);
  return d;
}

std::vector<uint8_t> WithBytes(std::vector<uint8_t> d, size_t extra, uint8_t fill = 0x55) {
  d.insert(d.end(), extra, fill);
  return d;
}

TEST_F(ImageExchange, NoImageOrADamagedOneAnswersFalseWithAllOutputsZero) {
  std::vector<uint8_t> badSize = Header(2, 2, 24);
  badSize[0] = 41;
  std::vector<uint8_t> tinySize = Header(2, 2, 24);
  tinySize[0] = 8;
  struct Case {
    const char* what;
    bool hasImage;
    std::vector<uint8_t> dib;
  };
  const Case cases[] = {
      {"no image", false, {}},
      {"empty data", true, {}},
      {"ten bytes", true, std::vector<uint8_t>(10, 0)},
      {"header without pixels", true, Header(4, 4, 24)},
      {"pixels cut short", true, WithBytes(Header(4, 4, 24), 47)},
      {"0 x 0", true, Header(0, 0, 24)},
      {"0 x 5", true, WithBytes(Header(0, 5, 24), 20)},
      {"5 x 0", true, WithBytes(Header(5, 0, 24), 20)},
      {"negative width", true, WithBytes(Header(-3, 2, 24), 64)},
      {"bit count 7", true, WithBytes(Header(2, 2, 7), 64)},
      {"bit count 0", true, WithBytes(Header(2, 2, 0), 64)},
      {"unknown compression", true, WithBytes(Header(2, 2, 24, 9), 64)},
      {"header size 41", true, WithBytes(badSize, 64)},
      {"header size 8", true, WithBytes(tinySize, 64)},
      {"huge size, little data", true, WithBytes(Header(100000, 100000, 24), 64)},
      {"colour table cut short", true, WithBytes(Header(2, 2, 8, BI_RGB, 256), 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMember& member = FCast->AddMember(c.what);
    if (c.hasImage) member.SetImageDIB(c.dib);
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(uintptr_t(1));
    HDC dc = reinterpret_cast<HDC>(uintptr_t(1));
    int w = 7, h = 7;
    EXPECT_FALSE(TDXCastMemberMedia(&member).GetImage(bitmap, dc, w, h));
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(dc, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(member.GetMediaCount(), 1);
    FreeDIB(bitmap, dc);  // harmless on what a failed call leaves
  }
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  int w = 1, h = 1;
  EXPECT_FALSE(TDXCastMemberMedia(nullptr).GetImage(bitmap, dc, w, h));
  EXPECT_EQ(w | h, 0);
}

// ---- SetImage ------------------------------------------------------------

struct SectionCase {
  const char* what;
  int bits;
  DWORD compression;  // BI_BITFIELDS: 5-6-5
  int colours;        // colour table entries given to the section
  bool topDown = false;
};

// The colour a test pixel has, by position; the 15- and 16-bit cases keep to
// full or empty channels so that every decoder's widening agrees.
COLORREF PaletteColour(int i) { return RGB(uint8_t(i * 7 + 3), uint8_t(255 - i), uint8_t(i * 3 % 256)); }

int IndexAt(const SectionCase& c, int x, int y) { return (x * 3 + y * 5) % c.colours; }

COLORREF ExpectedColour(const SectionCase& c, int x, int y) {
  if (c.bits <= 8) return PaletteColour(IndexAt(c, x, y));
  if (c.bits == 15 || c.bits == 16) {
    const int k = (x + y * 3) % 8;
    return RGB(k & 1 ? 255 : 0, k & 2 ? 255 : 0, k & 4 ? 255 : 0);
  }
  return RGB(uint8_t(x * 40 + 5), uint8_t(y * 50 + 1), uint8_t(x * y * 9 + 2));
}

uint8_t ExpectedAlpha(int x, int y) { return uint8_t((x * 3 + y) % 4 == 0 ? 0 : x * 50 + y); }

// A DIB section of the case's depth holding the expected pixels.
HBITMAP MakeSection(const SectionCase& c, int w, int h) {
  std::vector<uint8_t> buf(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(buf.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = w;
  info->bmiHeader.biHeight = c.topDown ? -h : h;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = WORD(c.bits == 15 ? 16 : c.bits);
  info->bmiHeader.biCompression = c.compression;
  RGBQUAD* table = reinterpret_cast<RGBQUAD*>(buf.data() + sizeof(BITMAPINFOHEADER));
  if (c.bits <= 8) {
    info->bmiHeader.biClrUsed = DWORD(c.colours);
    for (int i = 0; i < c.colours; ++i) {
      const COLORREF col = PaletteColour(i);
      table[i] = RGBQUAD{GetBValue(col), GetGValue(col), GetRValue(col), 0};
    }
  }
  if (c.compression == BI_BITFIELDS) {
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(table, masks, sizeof masks);
  }
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) return section;
  const int bpp = c.bits == 15 ? 16 : c.bits;
  const size_t stride = (size_t(w) * size_t(bpp) + 31) / 32 * 4;
  auto* base = static_cast<uint8_t*>(bits);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = base + size_t(c.topDown ? y : h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const COLORREF col = ExpectedColour(c, x, y);
      const uint8_t r = GetRValue(col), g = GetGValue(col), b = GetBValue(col);
      switch (bpp) {
        case 1: row[x / 8] |= uint8_t(IndexAt(c, x, y) << (7 - x % 8)); break;
        case 4: row[x / 2] |= uint8_t(IndexAt(c, x, y) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = uint8_t(IndexAt(c, x, y)); break;
        case 16: {
          const uint16_t v = c.bits == 16 ? uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                                          : uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
          row[x * 2] = uint8_t(v);
          row[x * 2 + 1] = uint8_t(v >> 8);
          break;
        }
        case 24: row[x * 3] = b; row[x * 3 + 1] = g; row[x * 3 + 2] = r; break;
        case 32:
          row[x * 4] = b;
          row[x * 4 + 1] = g;
          row[x * 4 + 2] = r;
          row[x * 4 + 3] = ExpectedAlpha(x, y);
          break;
      }
    }
  }
  return section;
}

const SectionCase kSectionCases[] = {
    {"1 bit", 1, BI_RGB, 2},        {"4 bits", 4, BI_RGB, 16},     {"8 bits", 8, BI_RGB, 256},
    {"8 bits, 16 colours", 8, BI_RGB, 16}, {"15 bits", 15, BI_RGB, 0}, {"16 bits 5-6-5", 16, BI_BITFIELDS, 0},
    {"24 bits", 24, BI_RGB, 0},     {"32 bits", 32, BI_RGB, 0},
    {"24 bits top-down", 24, BI_RGB, 0, true}, {"8 bits top-down", 8, BI_RGB, 256, true},
};

TEST_F(ImageExchange, SetImagePacksAtTheBitmapsOwnDepth) {
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const int w = 13, h = 6;  // odd width: every depth pads its rows
  std::string files;
  std::vector<const FakeMember*> members;
  int n = 0;
  for (const SectionCase& c : kSectionCases) {
    SCOPED_TRACE(c.what);
    UniqueBitmapHandle section(MakeSection(c, w, h));
    ASSERT_TRUE(section);
    FakeMember& member = FCast->AddMember(c.what);
    const bool flag = n % 2 == 1;
    EXPECT_TRUE(TDXCastMemberMedia(&member).SetImage(section.get(), flag));
    ASSERT_EQ(member.SetMediaCalls().size(), 1u);
    const SetMediaCall& call = member.SetMediaCalls()[0];
    EXPECT_EQ(call.MediaType, "Image");
    EXPECT_EQ(call.Form, "winDIB");
    EXPECT_EQ(call.Options, flag ? 0x10001u : 1u);

    // The header as the host reads it.
    const std::vector<uint8_t>& d = call.Data;
    ASSERT_GE(d.size(), 40u);
    const int fileBits = c.bits == 15 ? 16 : c.bits;
    EXPECT_EQ(LE32(d, 0), 40u);
    EXPECT_EQ(int32_t(LE32(d, 4)), w);
    EXPECT_EQ(int32_t(LE32(d, 8)), h);
    EXPECT_EQ(LE16(d, 12), 1);
    EXPECT_EQ(LE16(d, 14), fileBits);
    // 5-6-5 cannot be told without masks, so it alone is packed as bit fields.
    EXPECT_EQ(LE32(d, 16), c.compression);
    EXPECT_EQ(int32_t(LE32(d, 24)), 5000);
    EXPECT_EQ(int32_t(LE32(d, 28)), 5000);
    uint32_t table = LE32(d, 32);
    if (c.bits <= 8) {
      if (table == 0) table = 1u << c.bits;
      EXPECT_LE(table, 1u << c.bits);
      EXPECT_GE(table, uint32_t(c.colours));
    } else {
      EXPECT_EQ(table, 0u);
    }
    const size_t stride = (size_t(w) * size_t(fileBits) + 31) / 32 * 4;
    const size_t masks = c.compression == BI_BITFIELDS ? 12 : 0;
    EXPECT_EQ(d.size(), 40 + masks + table * 4 + stride * size_t(h));
    if (c.compression == BI_BITFIELDS) {
      EXPECT_EQ(LE32(d, 40), 0xF800u);
      EXPECT_EQ(LE32(d, 44), 0x07E0u);
      EXPECT_EQ(LE32(d, 48), 0x001Fu);
    }
    if (c.bits == 32 && !c.topDown && d.size() == 40 + stride * size_t(h)) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          EXPECT_EQ(d[40 + size_t(h - 1 - y) * stride + size_t(x) * 4 + 3], ExpectedAlpha(x, y))
              << "alpha at " << x << "," << y;
    }
    const std::string file = dir.File("set" + std::to_string(n) + ".bmp");
    WriteFileBytes(file, FileFromPacked(d));
    files += " '" + file + "'";
    members.push_back(&member);
    ++n;
  }
  ASSERT_TRUE(RunPython(dir, kDecodeProgram, files));
  for (size_t i = 0; i < std::size(kSectionCases); ++i) {
    const SectionCase& c = kSectionCases[i];
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> rgba = ReadFileBytes(dir.File("set" + std::to_string(i) + ".bmp.rgba"));
    ASSERT_EQ(rgba.size(), size_t(w) * size_t(h) * 4);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        if (RGB(p[0], p[1], p[2]) != ExpectedColour(c, x, y) && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " "
                        << int(p[2]);
      }
  }
}

TEST_F(ImageExchange, SetImageOfABitmapsOwnHandle) {
  struct Case {
    TPixelFormat format;
    int bits;
  };
  const Case cases[] = {{pf1bit, 1}, {pf8bit, 8}, {pf16bit, 16}, {pf24bit, 24}, {pf32bit, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    TBitmap bmp;
    bmp.SetPixelFormat(c.format);
    bmp.SetSize(5, 3);
    bmp.Canvas()->SetPixel(1, 1, clBlack);
    FakeMember& member = FCast->AddMember("own");
    EXPECT_TRUE(TDXCastMemberMedia(&member).SetImage(bmp.Handle(), true));
    EXPECT_EQ(member.ImageBitCount(), c.bits);
    ASSERT_EQ(member.SetMediaCalls().size(), 1u);
    EXPECT_EQ(member.SetMediaCalls()[0].Options, moa::kImageOptions | moa::kImageDontTrimWhiteEdges);
    std::unique_ptr<TBitmap> back = member.ImageBitmap();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width(), 5);
    EXPECT_EQ(back->Height(), 3);
    EXPECT_EQ(back->Canvas()->Pixel(1, 1), clBlack);
    EXPECT_EQ(back->Canvas()->Pixel(0, 0), clWhite);
    // The handle is the caller's still.
    EXPECT_NE(bmp.Handle(), nullptr);
    EXPECT_EQ(bmp.Canvas()->Pixel(1, 1), clBlack);
  }
}

TEST_F(ImageExchange, SetImageAnswersWhatTheHostAnswers) {
  const SectionCase c{"24 bits", 24, BI_RGB, 0};
  UniqueBitmapHandle section(MakeSection(c, 4, 4));
  ASSERT_TRUE(section);
  FakeMember& member = FCast->AddMember("refusing");
  member.SetRefuseImages(true);
  EXPECT_FALSE(TDXCastMemberMedia(&member).SetImage(section.get(), false));
  EXPECT_EQ(member.SetMediaCalls().size(), 1u);
  EXPECT_FALSE(member.HasImage());
  member.SetRefuseImages(false);
  EXPECT_TRUE(TDXCastMemberMedia(&member).SetImage(section.get(), false));
  EXPECT_TRUE(member.HasImage());
  // The section outlives the exchange: the kit only borrowed it.
  EXPECT_EQ(Inspect(section.get()).Width, 4);
}

TEST_F(ImageExchange, SetImageOfNothingHandsNothingToTheHost) {
  FakeMember& member = FCast->AddMember("nothing");
  EXPECT_FALSE(TDXCastMemberMedia(&member).SetImage(nullptr, true));
  TBitmap empty;
  EXPECT_FALSE(TDXCastMemberMedia(&member).SetImage(empty.Handle(), true));
  EXPECT_TRUE(member.SetMediaCalls().empty());
  UniqueBitmapHandle section(MakeSection(SectionCase{"24", 24, BI_RGB, 0}, 2, 2));
  EXPECT_FALSE(TDXCastMemberMedia(nullptr).SetImage(section.get(), true));
}

TEST_F(ImageExchange, AnImageTakenAndGivenBackKeepsItsPixels) {
  for (const SectionCase& c : {SectionCase{"24", 24, BI_RGB, 0}, SectionCase{"32", 32, BI_RGB, 0},
                               SectionCase{"8", 8, BI_RGB, 256}}) {
    SCOPED_TRACE(c.what);
    UniqueBitmapHandle original(MakeSection(c, 6, 3));
    FakeMember& member = FCast->AddMember("roundtrip");
    ASSERT_TRUE(TDXCastMemberMedia(&member).SetImage(original.get(), false));
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(TDXCastMemberMedia(&member).GetImage(bitmap, dc, w, h));
    const SectionInfo s = Inspect(bitmap);
    EXPECT_EQ(s.Bits, c.bits == 32 ? 32 : 24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::array<uint8_t, 4> p = SectionPixel(s, x, y);
        EXPECT_EQ(RGB(p[0], p[1], p[2]), ExpectedColour(c, x, y));
        if (c.bits == 32) {
          EXPECT_EQ(p[3], ExpectedAlpha(x, y));
        }
      }
    // Handing back the delivered section while it sits in its DC.
    ASSERT_TRUE(TDXCastMemberMedia(&member).SetImage(bitmap, true));
    EXPECT_EQ(member.ImageBitCount(), c.bits == 32 ? 32 : 24);
    FreeDIB(bitmap, dc);
  }
}

TEST(FreeDIBTest, DeletesWhatIsThereAndZeroesBoth) {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  FreeDIB(bitmap, dc);
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(dc, nullptr);

  dc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(dc);
  FreeDIB(bitmap, dc);
  EXPECT_EQ(dc, nullptr);

  bitmap = MakeSection(SectionCase{"24", 24, BI_RGB, 0}, 2, 2);
  ASSERT_TRUE(bitmap);
  FreeDIB(bitmap, dc);
  EXPECT_EQ(bitmap, nullptr);
}

}  // namespace
