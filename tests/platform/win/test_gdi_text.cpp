// Text in our GDI (the DC's text state, the built-in font, DrawText's
// placement, clipping and background) and bitmap resources of the module.
// Placement is judged against the same text drawn at a known corner with
// nothing but DT_NOCLIP, so the expectations are offsets computed here from
// the font's cell size, not from the drawing code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/SystemFont.h"
#include "platform/win/Windows.h"

namespace {

// A 24- or 32-bit (or 8-bit) section filled with one colour, selected into
// its own DC.
class Canvas {
 public:
  Canvas(int w, int h, int bpp = 24, COLORREF fill = RGB(10, 20, 30)) : W(w), H(h) {
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi->bmiHeader.biWidth = w;
    bmi->bmiHeader.biHeight = -h;
    bmi->bmiHeader.biPlanes = 1;
    bmi->bmiHeader.biBitCount = WORD(bpp);
    if (bpp == 8) {
      // Grey levels 0..255.
      for (int i = 0; i < 256; ++i) bmi->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    void* bits = nullptr;
    Bmp = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    Dc = CreateCompatibleDC(nullptr);
    SelectObject(Dc, Bmp);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetPixel(Dc, x, y, fill);
  }
  ~Canvas() {
    DeleteDC(Dc);
    DeleteObject(Bmp);
  }
  COLORREF At(int x, int y) const { return GetPixel(Dc, x, y); }
  int W, H;
  HBITMAP Bmp = nullptr;
  HDC Dc = nullptr;
};

TEST(Text, DcStateStartsAsThePlatformsAndAnswersThePreviousValue) {
  Canvas c(4, 4);
  EXPECT_EQ(GetTextColor(c.Dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(c.Dc), RGB(255, 255, 255));
  EXPECT_EQ(GetBkMode(c.Dc), OPAQUE);
  EXPECT_EQ(GetCurrentObject(c.Dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(SetTextColor(c.Dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(SetTextColor(c.Dc, 0xFF040506), RGB(1, 2, 3));
  EXPECT_EQ(GetTextColor(c.Dc), RGB(6, 5, 4));  // the high byte is not a colour
  EXPECT_EQ(SetBkColor(c.Dc, RGB(7, 8, 9)), RGB(255, 255, 255));
  EXPECT_EQ(SetBkMode(c.Dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(c.Dc, 7), 0);
  EXPECT_EQ(GetBkMode(c.Dc), TRANSPARENT);
  // The font is selected like any object and survives deletion attempts.
  HGDIOBJ font = GetStockObject(SYSTEM_FONT);
  EXPECT_EQ(SelectObject(c.Dc, font), font);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetCurrentObject(c.Dc, OBJ_FONT), font);
  EXPECT_EQ(GetCurrentObject(c.Dc, OBJ_BITMAP), c.Bmp);  // selecting the font kept the bitmap
  // A bad DC answers the failure values.
  HDC bogus = reinterpret_cast<HDC>(&c);
  EXPECT_EQ(SetTextColor(bogus, 0), CLR_INVALID);
  EXPECT_EQ(GetBkMode(bogus), 0);
  RECT r{0, 0, 4, 4};
  EXPECT_EQ(DrawText(bogus, "a", 1, &r, 0), 0);
  EXPECT_EQ(DrawText(c.Dc, "a", 1, nullptr, 0), 0);
}

TEST(Text, ExtentIsSixByEightPerCharacter) {
  Canvas c(4, 4);
  SIZE s{};
  ASSERT_TRUE(GetTextExtentPoint32(c.Dc, "Orvix", 5, &s));
  EXPECT_EQ(s.cx, 30);
  EXPECT_EQ(s.cy, 8);
  ASSERT_TRUE(GetTextExtentPoint32(c.Dc, "Orvix", -1, &s));
  EXPECT_EQ(s.cx, 30);
  ASSERT_TRUE(GetTextExtentPoint32(c.Dc, "", 0, &s));
  EXPECT_EQ(s.cx, 0);
  EXPECT_EQ(s.cy, 8);
  RECT r{3, 4, 100, 100};
  EXPECT_EQ(DrawText(c.Dc, "ab\ncdef", -1, &r, DT_CALCRECT), 16);
  EXPECT_EQ(r.right, 3 + 24);
  EXPECT_EQ(r.bottom, 4 + 16);
  r = RECT{3, 4, 100, 100};
  EXPECT_EQ(DrawText(c.Dc, "ab\r\ncdef", -1, &r, DT_CALCRECT | DT_SINGLELINE), 8);
  EXPECT_EQ(r.right, 3 + 8 * 6);  // one line: the CR and LF are characters of it
  EXPECT_EQ(c.At(0, 0), RGB(10, 20, 30));  // CALCRECT draws nothing
}

TEST(Text, EveryPrintableGlyphIsItsOwnAndOthersDrawAsQuestionMark) {
  using namespace orvix_gdi;
  for (int a = kFontFirstChar; a <= kFontLastChar; ++a) {
    const uint8_t* ga = FontGlyph(static_cast<unsigned char>(a));
    int bits = 0;
    for (int r = 0; r < kFontGlyphHeight; ++r) {
      EXPECT_EQ(ga[r] >> kFontGlyphWidth, 0) << "glyph " << char(a) << " is wider than its cell";
      bits += __builtin_popcount(ga[r]);
    }
    EXPECT_EQ(bits == 0, a == ' ') << "glyph " << char(a);
    for (int b = a + 1; b <= kFontLastChar; ++b)
      EXPECT_NE(std::memcmp(ga, FontGlyph(static_cast<unsigned char>(b)), kFontGlyphHeight), 0)
          << char(a) << " and " << char(b) << " look the same";
  }
  EXPECT_EQ(FontGlyph(0x7F), FontGlyph('?'));
  EXPECT_EQ(FontGlyph(0xE9), FontGlyph('?'));
  EXPECT_EQ(FontGlyph(0x01), FontGlyph('?'));
}

// The text drawn with its cells' top-left corner at (ox, oy), transparent,
// without clipping: where each pixel of a placed text must come from.
std::vector<COLORREF> Reference(const std::string& text, int w, int h, int ox, int oy, COLORREF ink) {
  Canvas ref(w, h);
  SetBkMode(ref.Dc, TRANSPARENT);
  SetTextColor(ref.Dc, ink);
  RECT r{ox, oy, ox, oy};
  DrawText(ref.Dc, text.c_str(), int(text.size()), &r, DT_NOCLIP | DT_SINGLELINE);
  std::vector<COLORREF> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.push_back(ref.At(x, y));
  return px;
}

struct PlaceCase {
  const char* name;
  std::string text;
  RECT rect;
  UINT format;
  int ox, oy;  // where the cells' corner must land, from the font's 6 by 8 cells
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, LandsWhereTheCellsSayAndClipsToTheRect) {
  const PlaceCase& p = GetParam();
  const int w = 64, h = 40;
  const COLORREF ink = RGB(250, 250, 250);
  const std::vector<COLORREF> ref = Reference(p.text, w, h, p.ox, p.oy, ink);
  Canvas c(w, h);
  SetBkMode(c.Dc, TRANSPARENT);
  SetTextColor(c.Dc, ink);
  RECT r = p.rect;
  const int lines = 1 + int(std::count(p.text.begin(), p.text.end(), '\n') * !(p.format & DT_SINGLELINE));
  EXPECT_EQ(DrawText(c.Dc, p.text.c_str(), int(p.text.size()), &r, p.format), 8 * lines);
  if (lines > 1) return;  // placement of one line only; lines are the next test's
  const bool clip = !(p.format & DT_NOCLIP);
  int inked = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inRect = x >= p.rect.left && x < p.rect.right && y >= p.rect.top && y < p.rect.bottom;
      const COLORREF want = (!clip || inRect) ? ref[size_t(y * w + x)] : RGB(10, 20, 30);
      ASSERT_EQ(c.At(x, y), want) << "at " << x << "," << y;
      inked += want == ink;
    }
  EXPECT_GT(inked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Placement,
    ::testing::Values(
        PlaceCase{"LeftTop", "Orvix", {2, 3, 60, 30}, DT_SINGLELINE, 2, 3},
        PlaceCase{"Centred", "Orvix", {0, 0, 64, 40}, DT_SINGLELINE | DT_CENTER | DT_VCENTER, 17, 16},
        PlaceCase{"CentredOddRoom", "Orvix", {1, 1, 62, 38}, DT_SINGLELINE | DT_CENTER | DT_VCENTER, 16, 15},
        PlaceCase{"RightBottom", "Ab", {0, 0, 50, 30}, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 38, 22},
        // The vertical flags need DT_SINGLELINE.
        PlaceCase{"VCenterNeedsSingleLine", "Ab", {0, 5, 50, 30}, DT_VCENTER, 0, 5},
        PlaceCase{"WiderThanTheRectIsClipped", "Orvix", {10, 10, 30, 14}, DT_SINGLELINE | DT_CENTER, 5, 10},
        PlaceCase{"NoClipDrawsOutside", "Orvix", {10, 10, 30, 14}, DT_SINGLELINE | DT_CENTER | DT_NOCLIP,
                  5, 10},
        PlaceCase{"PartlyOffTheBitmap", "Orvix", {-12, -4, 40, 40}, DT_SINGLELINE, -12, -4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Text, LinesStackEightPixelsApartAndAreCentredEachOnItsOwn) {
  const int w = 64, h = 40;
  Canvas c(w, h);
  SetBkMode(c.Dc, TRANSPARENT);
  RECT r{0, 2, 64, 40};
  EXPECT_EQ(DrawText(c.Dc, "ab\r\nOrvix", -1, &r, DT_CENTER), 16);
  const std::vector<COLORREF> first = Reference("ab", w, h, 26, 2, 0);
  const std::vector<COLORREF> second = Reference("Orvix", w, h, 17, 10, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y * w + x);
      const COLORREF want = first[i] == 0 || second[i] == 0 ? 0 : RGB(10, 20, 30);
      ASSERT_EQ(c.At(x, y), want) << x << "," << y;
    }
}

TEST(Text, OpaqueModeFillsTheCellsWithTheBackgroundColour) {
  Canvas c(40, 20);
  SetBkColor(c.Dc, RGB(0, 0, 200));
  SetTextColor(c.Dc, RGB(255, 255, 0));
  RECT r{4, 6, 40, 20};
  DrawText(c.Dc, "Hi", 2, &r, DT_SINGLELINE);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      const COLORREF got = c.At(x, y);
      const bool cells = x >= 4 && x < 16 && y >= 6 && y < 14;
      if (!cells)
        ASSERT_EQ(got, RGB(10, 20, 30)) << x << "," << y;
      else
        ASSERT_TRUE(got == RGB(0, 0, 200) || got == RGB(255, 255, 0)) << x << "," << y;
    }
  // The cells' blank last column and row are background.
  EXPECT_EQ(c.At(9, 8), RGB(0, 0, 200));
  EXPECT_EQ(c.At(5, 13), RGB(0, 0, 200));
  // 'H' has its left column inked from top to bottom.
  for (int y = 6; y < 13; ++y) EXPECT_EQ(c.At(4, y), RGB(255, 255, 0)) << y;
}

TEST(Text, DeeperAndPalettedTargetsGetTheInkAtTheirDepth) {
  {
    Canvas c(20, 10, 32);
    SetBkMode(c.Dc, TRANSPARENT);
    SetTextColor(c.Dc, RGB(1, 2, 3));
    RECT r{0, 0, 20, 10};
    DrawText(c.Dc, "H", 1, &r, DT_SINGLELINE);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(c.Bmp, sizeof ds, &ds), int(sizeof ds));
    const uint8_t* px = static_cast<const uint8_t*>(ds.dsBm.bmBits);  // top-down, (0, 0) first
    EXPECT_EQ(px[0], 3);
    EXPECT_EQ(px[1], 2);
    EXPECT_EQ(px[2], 1);
    EXPECT_EQ(px[3], 0);  // alpha 0, as SetPixel writes
  }
  {
    Canvas c(20, 10, 8, RGB(0, 0, 0));
    SetBkMode(c.Dc, TRANSPARENT);
    SetTextColor(c.Dc, RGB(201, 199, 200));
    RECT r{0, 0, 20, 10};
    DrawText(c.Dc, "H", 1, &r, DT_SINGLELINE);
    EXPECT_EQ(c.At(0, 0), RGB(200, 200, 200));  // the nearest grey of the table
    EXPECT_EQ(c.At(1, 0), RGB(0, 0, 0));
  }
}

// ---- resources -------------------------------------------------------------------

std::vector<BYTE> Dib8(int w, int h, DWORD clrUsed, int tableEntries) {
  std::vector<BYTE> d(sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER hdr{};
  hdr.biSize = sizeof hdr;
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biPlanes = 1;
  hdr.biBitCount = 8;
  hdr.biClrUsed = clrUsed;
  std::memcpy(d.data(), &hdr, sizeof hdr);
  for (int i = 0; i < tableEntries; ++i) {
    const BYTE q[4] = {BYTE(i * 40), BYTE(i * 20), BYTE(i * 10), 0};
    d.insert(d.end(), q, q + 4);
  }
  const int rowBytes = (w + 3) / 4 * 4;
  for (int y = 0; y < h; ++y)  // bottom-up: stored row y is image row h - 1 - y
    for (int x = 0; x < rowBytes; ++x) d.push_back(BYTE(x < w ? (x + (h - 1 - y)) % tableEntries : 0));
  return d;
}

TEST(Resources, LoadBitmapGivesTheResourceAtItsOwnDepth) {
  const std::vector<BYTE> good = Dib8(5, 3, 4, 4);
  const RESOURCEENTRY table[] = {{RT_BITMAP, 102, good.data(), DWORD(good.size())}};
  SetModuleResources(table, 1);
  HBITMAP b = LoadBitmap(HInstance(), MAKEINTRESOURCE(102));
  ASSERT_NE(b, nullptr);
  DIBSECTION ds{};
  ASSERT_EQ(GetObject(b, sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 5);
  EXPECT_EQ(ds.dsBm.bmHeight, 3);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 8);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, b);
  RGBQUAD q[8] = {};
  EXPECT_EQ(GetDIBColorTable(dc, 0, 8, q), 4u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const int i = (x + y) % 4;
      EXPECT_EQ(GetPixel(dc, x, y), RGB(BYTE(i * 10), BYTE(i * 20), BYTE(i * 40))) << x << "," << y;
    }
  DeleteDC(dc);
  DeleteObject(b);
  SetModuleResources(nullptr, 0);
  EXPECT_EQ(LoadBitmap(HInstance(), MAKEINTRESOURCE(102)), nullptr);
}

TEST(Resources, MissingForeignAndDamagedResourcesGiveNoBitmap) {
  const std::vector<BYTE> good = Dib8(5, 3, 4, 4);
  const std::vector<BYTE> truncated(good.begin(), good.end() - 1);
  std::vector<BYTE> tooManyColours = good;
  const DWORD clr = 257;
  std::memcpy(tooManyColours.data() + 32, &clr, 4);
  std::vector<BYTE> rle = good;
  const DWORD one = BI_RLE8;
  std::memcpy(rle.data() + 16, &one, 4);
  std::vector<BYTE> coreHeader = good;
  const DWORD twelve = 12;
  std::memcpy(coreHeader.data(), &twelve, 4);
  const std::vector<BYTE> headerOnly(good.begin(), good.begin() + 40);
  const RESOURCEENTRY table[] = {
      {RT_BITMAP, 1, good.data(), DWORD(good.size())},
      {RT_BITMAP, 2, truncated.data(), DWORD(truncated.size())},
      {RT_BITMAP, 3, tooManyColours.data(), DWORD(tooManyColours.size())},
      {RT_BITMAP, 4, rle.data(), DWORD(rle.size())},
      {RT_BITMAP, 5, coreHeader.data(), DWORD(coreHeader.size())},
      {RT_BITMAP, 6, headerOnly.data(), DWORD(headerOnly.size())},
      {RT_BITMAP, 7, good.data(), 20},
      {RT_BITMAP + 1, 8, good.data(), DWORD(good.size())},
  };
  SetModuleResources(table, sizeof table / sizeof table[0]);
  HBITMAP b = LoadBitmap(HInstance(), MAKEINTRESOURCE(1));
  EXPECT_NE(b, nullptr);
  DeleteObject(b);
  for (WORD id = 2; id <= 9; ++id) EXPECT_EQ(LoadBitmap(HInstance(), MAKEINTRESOURCE(id)), nullptr) << id;
  EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_EQ(LoadBitmap(reinterpret_cast<HINSTANCE>(&b), MAKEINTRESOURCE(1)), nullptr);
  EXPECT_EQ(LoadBitmap(HInstance(), "BUTTONS"), nullptr);
  EXPECT_EQ(GetModuleHandle("other.dll"), nullptr);
  SetModuleResources(nullptr, 0);
}

}  // namespace
