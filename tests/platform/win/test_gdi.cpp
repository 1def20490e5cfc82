// Our GDI: DIB sections, DCs, copies between every pair of depths, palettes,
// the screen DC. Expected pixels come from a small per-pixel model written
// here from the pixel layouts themselves, not from the GDI's code.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Screen.h"
#include "platform/win/Windows.h"

namespace {

// ---- a reference model of the pixel layouts --------------------------------

enum class Fmt { B1, B4, B8, B555, B565, B24, B32 };

const char* Name(Fmt f) {
  switch (f) {
    case Fmt::B1: return "1";
    case Fmt::B4: return "4";
    case Fmt::B8: return "8";
    case Fmt::B555: return "555";
    case Fmt::B565: return "565";
    case Fmt::B24: return "24";
    case Fmt::B32: return "32";
  }
  return "?";
}

int Bits(Fmt f) {
  switch (f) {
    case Fmt::B1: return 1;
    case Fmt::B4: return 4;
    case Fmt::B8: return 8;
    case Fmt::B555:
    case Fmt::B565: return 16;
    case Fmt::B24: return 24;
    case Fmt::B32: return 32;
  }
  return 0;
}

bool IsPaletted(Fmt f) { return Bits(f) <= 8; }

struct Px {
  int R, G, B, A;
  bool operator==(const Px&) const = default;
};

// A deterministic colour table of n entries, different per seed.
std::vector<RGBQUAD> MakeTable(int n, int seed) {
  std::vector<RGBQUAD> t(static_cast<size_t>(n));
  uint32_t s = uint32_t(seed) * 2654435761u + 12345u;
  for (auto& q : t) {
    s = s * 1103515245u + 12345u;
    q.rgbRed = BYTE(s >> 24);
    q.rgbGreen = BYTE(s >> 16);
    q.rgbBlue = BYTE(s >> 8);
    q.rgbReserved = 0;
  }
  return t;
}

struct Image {
  Fmt F;
  int W, H;
  bool TopDown;
  std::vector<RGBQUAD> Table;
  HBITMAP Handle = nullptr;
  uint8_t* Bits = nullptr;
  int64_t Stride = 0;

  uint8_t* RowPtr(int y) const { return Bits + (TopDown ? y : H - 1 - y) * Stride; }

  uint32_t Raw(int x, int y) const {
    const uint8_t* r = RowPtr(y);
    switch (F) {
      case Fmt::B1: return (r[x / 8] >> (7 - x % 8)) & 1;
      case Fmt::B4: return x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4;
      case Fmt::B8: return r[x];
      case Fmt::B555:
      case Fmt::B565: return r[2 * x] | r[2 * x + 1] << 8;
      case Fmt::B24: return r[3 * x] | r[3 * x + 1] << 8 | r[3 * x + 2] << 16;
      case Fmt::B32:
        return uint32_t(r[4 * x]) | uint32_t(r[4 * x + 1]) << 8 | uint32_t(r[4 * x + 2]) << 16 |
               uint32_t(r[4 * x + 3]) << 24;
    }
    return 0;
  }

  void SetRaw(int x, int y, uint32_t v) {
    uint8_t* r = RowPtr(y);
    switch (F) {
      case Fmt::B1:
        r[x / 8] = uint8_t((r[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8)));
        break;
      case Fmt::B4:
        if (x % 2)
          r[x / 2] = uint8_t((r[x / 2] & 0xF0) | (v & 15));
        else
          r[x / 2] = uint8_t((r[x / 2] & 0x0F) | (v & 15) << 4);
        break;
      case Fmt::B8: r[x] = uint8_t(v); break;
      case Fmt::B555:
      case Fmt::B565:
        r[2 * x] = uint8_t(v);
        r[2 * x + 1] = uint8_t(v >> 8);
        break;
      case Fmt::B24:
        for (int i = 0; i < 3; ++i) r[3 * x + i] = uint8_t(v >> (8 * i));
        break;
      case Fmt::B32:
        for (int i = 0; i < 4; ++i) r[4 * x + i] = uint8_t(v >> (8 * i));
        break;
    }
  }

  // The colour a raw value stands for.
  Px Decode(uint32_t v) const {
    switch (F) {
      case Fmt::B1:
      case Fmt::B4:
      case Fmt::B8: {
        const RGBQUAD& q = Table.at(v);
        return {q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
      }
      case Fmt::B555: {
        const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return {r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2, 0};
      }
      case Fmt::B565: {
        const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 0};
      }
      case Fmt::B24: return {int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255, 0};
      case Fmt::B32:
        return {int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255, int(v >> 24) & 255};
    }
    return {};
  }

  // The raw value a colour becomes: top bits for 15/16/24, all four bytes
  // for 32, the first nearest entry (brute force) for paletted formats.
  uint32_t Encode(Px p) const {
    switch (F) {
      case Fmt::B1:
      case Fmt::B4:
      case Fmt::B8: {
        int best = 0, bestD = INT_MAX;
        for (size_t i = 0; i < Table.size(); ++i) {
          const int dr = p.R - Table[i].rgbRed, dg = p.G - Table[i].rgbGreen,
                    db = p.B - Table[i].rgbBlue;
          const int d = dr * dr + dg * dg + db * db;
          if (d < bestD) {
            bestD = d;
            best = int(i);
          }
        }
        return uint32_t(best);
      }
      case Fmt::B555: return uint32_t((p.R >> 3) << 10 | (p.G >> 3) << 5 | (p.B >> 3));
      case Fmt::B565: return uint32_t((p.R >> 3) << 11 | (p.G >> 2) << 5 | (p.B >> 3));
      case Fmt::B24: return uint32_t(p.R << 16 | p.G << 8 | p.B);
      case Fmt::B32: return uint32_t(p.A) << 24 | uint32_t(p.R << 16 | p.G << 8 | p.B);
    }
    return 0;
  }
};

struct ImageDeleter {
  void operator()(Image* i) const {
    if (i->Handle) DeleteObject(i->Handle);
    delete i;
  }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

struct InfoBuffer {
  BITMAPINFOHEADER Header{};
  RGBQUAD Colors[256]{};
};

ImagePtr MakeImage(Fmt f, int w, int h, bool topDown, int tableSeed) {
  ImagePtr img(new Image{f, w, h, topDown, {}});
  InfoBuffer info;
  info.Header.biSize = sizeof(BITMAPINFOHEADER);
  info.Header.biWidth = w;
  info.Header.biHeight = topDown ? -h : h;
  info.Header.biPlanes = 1;
  info.Header.biBitCount = WORD(Bits(f));
  info.Header.biCompression = f == Fmt::B565 ? BI_BITFIELDS : BI_RGB;
  if (f == Fmt::B565) {
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.Colors, masks, sizeof masks);
  }
  if (IsPaletted(f)) {
    img->Table = MakeTable(1 << Bits(f), tableSeed);
    std::memcpy(info.Colors, img->Table.data(), img->Table.size() * sizeof(RGBQUAD));
  }
  void* bits = nullptr;
  img->Handle = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                 &bits, nullptr, 0);
  img->Bits = static_cast<uint8_t*>(bits);
  img->Stride = (int64_t(w) * Bits(f) + 31) / 32 * 4;
  return img;
}

struct DCDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using DC = std::unique_ptr<HDC__, DCDeleter>;

DC SelectInto(const Image& img) {
  DC dc(CreateCompatibleDC(nullptr));
  SelectObject(dc.get(), img.Handle);
  return dc;
}

const Fmt kAll[] = {Fmt::B1, Fmt::B4, Fmt::B8, Fmt::B555, Fmt::B565, Fmt::B24, Fmt::B32};

// ---- copies between every pair of depths -----------------------------------

struct PairCase {
  Fmt Src, Dst;
  bool SrcTopDown;
};

class BitBltPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(BitBltPairs, CopiesClipsAndConvertsLikeTheModel) {
  const PairCase c = GetParam();
  ImagePtr src = MakeImage(c.Src, 5, 3, c.SrcTopDown, 1);
  ImagePtr dst = MakeImage(c.Dst, 7, 4, !c.SrcTopDown, 2);
  ASSERT_TRUE(src->Handle && dst->Handle);
  uint32_t s = 77;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      s = s * 1103515245u + 12345u;
      src->SetRaw(x, y, s >> 1);  // the raw value is cut to the depth by SetRaw's packing
    }
  // The marker is a raw value of the destination that the copy must leave
  // alone outside its area.
  const uint32_t marker = IsPaletted(c.Dst) ? 1 : 0x5A5A5A5A;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) dst->SetRaw(x, y, marker);
  const uint32_t markerRaw = dst->Raw(0, 0);

  DC sdc = SelectInto(*src), ddc = SelectInto(*dst);
  // Destination (1,1)-(5,3) from source (1,0) on: source column 5 lies
  // outside the source and reads black, alpha 0.
  ASSERT_TRUE(BitBlt(ddc.get(), 1, 1, 5, 3, sdc.get(), 1, 0, SRCCOPY));

  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x) {
      uint32_t want = markerRaw;
      if (x >= 1 && x <= 5 && y >= 1 && y <= 3) {
        const int sx = x, sy = y - 1;
        Px p{0, 0, 0, 0};
        if (sx < 5) {
          p = src->Decode(src->Raw(sx, sy));
          if (c.Src != Fmt::B32) p.A = 0;
        }
        want = dst->Encode(p);
        // The same colour table both ways copies indices unchanged.
      }
      EXPECT_EQ(dst->Raw(x, y), want) << "src " << Name(c.Src) << " dst " << Name(c.Dst) << " at "
                                      << x << "," << y;
    }
}

std::vector<PairCase> AllPairs() {
  std::vector<PairCase> v;
  for (Fmt s : kAll)
    for (Fmt d : kAll)
      for (bool td : {false, true}) v.push_back({s, d, td});
  return v;
}

INSTANTIATE_TEST_SUITE_P(AllDepths, BitBltPairs, ::testing::ValuesIn(AllPairs()),
                         [](const auto& info) {
                           return std::string("src") + Name(info.param.Src) + "_dst" +
                                  Name(info.param.Dst) + (info.param.SrcTopDown ? "_topdown" : "");
                         });

TEST(BitBlt, SameTableCopiesIndicesEvenWithDuplicateEntries) {
  for (Fmt f : {Fmt::B1, Fmt::B4, Fmt::B8}) {
    ImagePtr a = MakeImage(f, 9, 2, false, 3), b = MakeImage(f, 9, 2, true, 3);
    // Every entry the same colour: nearest-colour mapping would give 0.
    std::vector<RGBQUAD> grey(size_t(1) << Bits(f), RGBQUAD{9, 9, 9, 0});
    SetDIBSectionColorTable(a->Handle, 0, UINT(grey.size()), grey.data());
    SetDIBSectionColorTable(b->Handle, 0, UINT(grey.size()), grey.data());
    for (int x = 0; x < 9; ++x) a->SetRaw(x, 0, uint32_t(x + 1));
    DC ad = SelectInto(*a), bd = SelectInto(*b);
    ASSERT_TRUE(BitBlt(bd.get(), 0, 0, 9, 1, ad.get(), 0, 0, SRCCOPY));
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(b->Raw(x, 0), uint32_t(x + 1) & ((1u << Bits(f)) - 1)) << Name(f) << " x " << x;
  }
}

TEST(BitBlt, OverlappingCopyWithinOneBitmap) {
  for (Fmt f : {Fmt::B4, Fmt::B24, Fmt::B32}) {
    ImagePtr a = MakeImage(f, 6, 6, false, 4);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) a->SetRaw(x, y, uint32_t(y * 6 + x) % 16);
    std::vector<uint32_t> before;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) before.push_back(a->Raw(x, y));
    DC dc = SelectInto(*a);
    ASSERT_TRUE(BitBlt(dc.get(), 1, 2, 4, 4, dc.get(), 0, 0, SRCCOPY));
    for (int y = 2; y < 6; ++y)
      for (int x = 1; x < 5; ++x)
        EXPECT_EQ(a->Raw(x, y), before[size_t((y - 2) * 6 + (x - 1))]) << Name(f) << " " << x << "," << y;
  }
}

TEST(BitBlt, ClipsToTheDestinationAndRefusesWhatItCannotDo) {
  ImagePtr a = MakeImage(Fmt::B32, 4, 4, false, 0), b = MakeImage(Fmt::B32, 4, 4, false, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) a->SetRaw(x, y, 0x11000000u + uint32_t(y * 4 + x));
  DC ad = SelectInto(*a), bd = SelectInto(*b);
  // Far outside, negative and huge values: nothing written, no crash.
  EXPECT_TRUE(BitBlt(bd.get(), -3, -3, 5, 5, ad.get(), 0, 0, SRCCOPY));
  EXPECT_EQ(b->Raw(0, 0), a->Raw(3, 3));
  EXPECT_EQ(b->Raw(1, 1), 0u);
  EXPECT_TRUE(BitBlt(bd.get(), INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX, ad.get(), INT_MIN, INT_MIN, SRCCOPY));
  EXPECT_TRUE(BitBlt(bd.get(), 0, 0, INT_MAX, INT_MAX, ad.get(), INT_MIN, INT_MAX, SRCCOPY));
  EXPECT_EQ(b->Raw(3, 3), 0u);  // all of the source was outside: black, alpha 0
  EXPECT_FALSE(BitBlt(bd.get(), 0, 0, 1, 1, ad.get(), 0, 0, 0x00EE0086 /* SRCPAINT */));
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 1, 1, ad.get(), 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(bd.get(), 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
  DC empty(CreateCompatibleDC(nullptr));
  a->SetRaw(0, 0, 0x12345678);
  b->SetRaw(0, 0, 0x0BADF00D);
  EXPECT_FALSE(BitBlt(bd.get(), 0, 0, 4, 4, empty.get(), 0, 0, SRCCOPY));
  EXPECT_EQ(b->Raw(0, 0), 0x0BADF00Du);  // a DC without a bitmap gives nothing
  EXPECT_FALSE(BitBlt(empty.get(), 0, 0, 4, 4, ad.get(), 0, 0, SRCCOPY));
  // A handle that is not a DC at all.
  EXPECT_FALSE(BitBlt(reinterpret_cast<HDC>(a->Handle), 0, 0, 1, 1, ad.get(), 0, 0, SRCCOPY));
}

TEST(StretchBlt, NearestNeighbourUpDownAndMirrored) {
  ImagePtr src = MakeImage(Fmt::B32, 4, 2, false, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) src->SetRaw(x, y, uint32_t(10 * y + x));
  DC sd = SelectInto(*src);
  {
    ImagePtr up = MakeImage(Fmt::B32, 8, 4, true, 0);
    DC ud = SelectInto(*up);
    ASSERT_TRUE(StretchBlt(ud.get(), 0, 0, 8, 4, sd.get(), 0, 0, 4, 2, SRCCOPY));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(up->Raw(x, y), uint32_t(10 * (y / 2) + x / 2));
  }
  {
    // Halving takes the source pixel under each destination pixel's centre:
    // (2i + 1) * 4 / 4 = columns 1 and 3.
    ImagePtr down = MakeImage(Fmt::B32, 2, 1, false, 0);
    DC dd = SelectInto(*down);
    ASSERT_TRUE(StretchBlt(dd.get(), 0, 0, 2, 1, sd.get(), 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(down->Raw(0, 0), 11u);
    EXPECT_EQ(down->Raw(1, 0), 13u);
  }
  {
    ImagePtr mirror = MakeImage(Fmt::B32, 4, 2, false, 0);
    DC md = SelectInto(*mirror);
    ASSERT_TRUE(StretchBlt(md.get(), 3, 0, -4, 2, sd.get(), 0, 0, 4, 2, SRCCOPY));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(mirror->Raw(x, y), uint32_t(10 * y + (3 - x)));
    // Onto itself, from a copy.
    ASSERT_TRUE(StretchBlt(md.get(), 0, 0, 4, 2, md.get(), 0, 0, 2, 1, SRCCOPY));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(mirror->Raw(x, 1), uint32_t(3 - x / 2));
  }
  {
    // Into 24 bits: alpha goes, colour stays.
    ImagePtr d24 = MakeImage(Fmt::B24, 2, 2, false, 0);
    src->SetRaw(0, 0, 0xFF102030);
    DC dd = SelectInto(*d24);
    ASSERT_TRUE(StretchBlt(dd.get(), 0, 0, 2, 2, sd.get(), 0, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(d24->Raw(1, 1), 0x102030u);
  }
}

// ---- sections, DCs and object lifetime -------------------------------------

TEST(DIBSection, RowsArePaddedToFourBytesAndGetObjectReportsTheSection) {
  for (Fmt f : kAll)
    for (int w = 1; w <= 9; ++w)
      for (bool td : {false, true}) {
        ImagePtr img = MakeImage(f, w, 3, td, 0);
        ASSERT_TRUE(img->Handle) << Name(f) << " " << w;
        DIBSECTION ds{};
        ASSERT_EQ(GetObject(img->Handle, sizeof ds, &ds), int(sizeof ds));
        const int rowBytes = (w * Bits(f) + 31) / 32 * 4;
        EXPECT_EQ(ds.dsBm.bmWidthBytes, rowBytes);
        EXPECT_EQ(ds.dsBm.bmWidth, w);
        EXPECT_EQ(ds.dsBm.bmHeight, 3);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, Bits(f));
        EXPECT_EQ(ds.dsBm.bmPlanes, 1);
        EXPECT_EQ(ds.dsBm.bmBits, img->Bits);
        EXPECT_EQ(ds.dsBmih.biHeight, td ? -3 : 3);
        EXPECT_EQ(ds.dsBmih.biSizeImage, DWORD(rowBytes * 3));
        if (f == Fmt::B565) {
          EXPECT_EQ(ds.dsBitfields[0], 0xF800u);
          EXPECT_EQ(ds.dsBitfields[1], 0x07E0u);
          EXPECT_EQ(ds.dsBitfields[2], 0x001Fu);
        }
        for (int i = 0; i < rowBytes * 3; ++i) ASSERT_EQ(img->Bits[i], 0) << "bits start zeroed";
        BITMAP bm{};
        EXPECT_EQ(GetObject(img->Handle, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidthBytes, rowBytes);
        EXPECT_EQ(GetObject(img->Handle, 4, &bm), 0);
      }
}

TEST(DIBSection, BottomUpAndTopDownRowOrder) {
  for (bool td : {false, true}) {
    ImagePtr img = MakeImage(Fmt::B24, 2, 3, td, 0);
    DC dc = SelectInto(*img);
    SetPixel(dc.get(), 0, 0, RGB(1, 2, 3));  // the top row
    const uint8_t* first = img->Bits;
    const uint8_t* last = img->Bits + 2 * img->Stride;
    const uint8_t* top = td ? first : last;
    EXPECT_EQ(top[0], 3);
    EXPECT_EQ(top[1], 2);
    EXPECT_EQ(top[2], 1);
    EXPECT_EQ(GetPixel(dc.get(), 0, 0), RGB(1, 2, 3));
  }
}

TEST(DIBSection, RefusesBadAndAbsurdRequests) {
  struct Case {
    const char* What;
    LONG W, H;
    WORD Bpp;
    DWORD Compression;
  };
  const Case cases[] = {
      {"depth 2", 4, 4, 2, BI_RGB},
      {"depth 0", 4, 4, 0, BI_RGB},
      {"bit fields at 24", 4, 4, 24, BI_BITFIELDS},
      {"bit fields at 8", 4, 4, 8, BI_BITFIELDS},
      {"RLE8", 4, 4, 8, BI_RLE8},
      {"zero width", 0, 4, 24, BI_RGB},
      {"negative width", -4, 4, 24, BI_RGB},
      {"zero height", 4, 0, 24, BI_RGB},
      {"side above the cap", LONG((1 << 20) + 1), 1, 8, BI_RGB},
      {"height above the cap", 1, -LONG((1 << 20) + 1), 8, BI_RGB},
      {"pixels above the cap", 1 << 14, (1 << 13) + 1, 1, BI_RGB},
      {"overflowing", INT_MAX, INT_MAX, 32, BI_RGB},
      {"lowest height", 1, INT_MIN, 32, BI_RGB},
  };
  for (const Case& c : cases) {
    InfoBuffer info;
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    info.Header.biWidth = c.W;
    info.Header.biHeight = c.H;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = c.Bpp;
    info.Header.biCompression = c.Compression;
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.Colors, masks, sizeof masks);
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                               nullptr, 0),
              nullptr)
        << c.What;
    EXPECT_EQ(bits, nullptr) << c.What;
  }
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  // Overlapping masks.
  InfoBuffer info;
  info.Header = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
  const DWORD overlap[3] = {0xF800, 0x0FE0, 0x001F};
  std::memcpy(info.Colors, overlap, sizeof overlap);
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr,
                             nullptr, 0),
            nullptr);
  // The largest allowed side is fine.
  info.Header = {sizeof(BITMAPINFOHEADER), 1 << 20, 1, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP wide = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                  nullptr, nullptr, 0);
  EXPECT_NE(wide, nullptr);
  DeleteObject(wide);
}

TEST(DIBSection, OverTheCallersRowsReadsThemWhereTheyLieAndLeavesThem) {
  for (bool td : {false, true}) {
    // Three 24-bit rows of 2 pixels, each padded to 8 bytes.
    std::vector<uint8_t> rows(24);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i + 1);
    const std::vector<uint8_t> kept = rows;
    InfoBuffer info;
    info.Header = {sizeof(BITMAPINFOHEADER), 2, td ? -3 : 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HBITMAP over = CreateDIBSectionOver(reinterpret_cast<BITMAPINFO*>(&info), rows.data());
    ASSERT_NE(over, nullptr);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(over, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, rows.data());
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);
    EXPECT_EQ(ds.dsBmih.biHeight, td ? -3 : 3);
    // The top row is the first in memory for top-down rows, the last else.
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, over);
    const uint8_t* top = rows.data() + (td ? 0 : 16);
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(top[5], top[4], top[3]));
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(over));
    EXPECT_EQ(rows, kept);
  }
  InfoBuffer info;
  info.Header = {sizeof(BITMAPINFOHEADER), 2, 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  uint8_t some[24] = {};
  EXPECT_EQ(CreateDIBSectionOver(reinterpret_cast<BITMAPINFO*>(&info), nullptr), nullptr);
  EXPECT_EQ(CreateDIBSectionOver(nullptr, some), nullptr);
  info.Header.biBitCount = 2;
  EXPECT_EQ(CreateDIBSectionOver(reinterpret_cast<BITMAPINFO*>(&info), some), nullptr);
}

TEST(DIBSection, ShortColourTableAndItsCalls) {
  InfoBuffer info;
  info.Header = {sizeof(BITMAPINFOHEADER), 3, 1, 1, 8, BI_RGB, 0, 0, 0, 3, 0};
  info.Colors[0] = {1, 2, 3, 0};
  info.Colors[1] = {4, 5, 6, 0};
  info.Colors[2] = {7, 8, 9, 0};
  void* bits = nullptr;
  HBITMAP h = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                               nullptr, 0);
  ASSERT_NE(h, nullptr);
  DC dc(CreateCompatibleDC(nullptr));
  SelectObject(dc.get(), h);
  RGBQUAD t[256]{};
  EXPECT_EQ(GetDIBColorTable(dc.get(), 0, 256, t), 3u);
  EXPECT_EQ(t[2].rgbRed, 9);
  EXPECT_EQ(GetDIBColorTable(dc.get(), 1, 1, t), 1u);
  EXPECT_EQ(t[0].rgbBlue, 4);
  EXPECT_EQ(GetDIBColorTable(dc.get(), 3, 1, t), 0u);
  const RGBQUAD white{255, 255, 255, 0};
  EXPECT_EQ(SetDIBColorTable(dc.get(), 2, 5, &white), 1u);
  EXPECT_EQ(GetDIBSectionColorTable(h, 2, 1, t), 1u);
  EXPECT_EQ(t[0].rgbGreen, 255);
  // Nearest of the table: white (index 2) for white.
  SetPixel(dc.get(), 1, 0, RGB(250, 250, 250));
  EXPECT_EQ(static_cast<uint8_t*>(bits)[1], 2);
  EXPECT_EQ(GetPixel(dc.get(), 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc.get(), 3, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc.get(), -1, 0), CLR_INVALID);
  dc.reset();
  EXPECT_TRUE(DeleteObject(h));
}

TEST(DCs, SelectionLifetimeAndStaleHandles) {
  ImagePtr a = MakeImage(Fmt::B24, 2, 2, false, 0), b = MakeImage(Fmt::B24, 2, 2, false, 0);
  HDC one = CreateCompatibleDC(nullptr);
  HDC two = CreateCompatibleDC(one);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(SelectObject(one, a->Handle), nullptr);  // nothing was selected before
  EXPECT_EQ(GetCurrentObject(one, OBJ_BITMAP), a->Handle);
  EXPECT_EQ(SelectObject(two, a->Handle), nullptr);  // a bitmap lives in one DC at a time
  EXPECT_EQ(GetCurrentObject(two, OBJ_BITMAP), nullptr);
  EXPECT_FALSE(DeleteObject(a->Handle));  // still selected
  EXPECT_EQ(SelectObject(one, b->Handle), a->Handle);
  EXPECT_EQ(SelectObject(one, nullptr), b->Handle);
  EXPECT_EQ(GetCurrentObject(one, OBJ_BITMAP), nullptr);
  EXPECT_EQ(SelectObject(one, b->Handle), nullptr);
  EXPECT_TRUE(DeleteDC(one));
  EXPECT_TRUE(DeleteObject(b->Handle));  // the DC let it go
  EXPECT_FALSE(DeleteObject(b->Handle));
  DIBSECTION ds{};
  EXPECT_EQ(GetObject(b->Handle, sizeof ds, &ds), 0);
  b->Handle = nullptr;
  EXPECT_FALSE(DeleteDC(one));
  EXPECT_EQ(SelectObject(one, a->Handle), nullptr);
  EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(a->Handle)), nullptr);
  EXPECT_TRUE(DeleteDC(two));
  EXPECT_TRUE(GdiFlush());
}

TEST(DCs, NullHandlesAnswerNothing) {
  EXPECT_FALSE(DeleteDC(nullptr));
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_EQ(SelectObject(nullptr, nullptr), nullptr);
  EXPECT_EQ(GetCurrentObject(nullptr, OBJ_BITMAP), nullptr);
  EXPECT_EQ(GetObject(nullptr, 100, nullptr), 0);
  RGBQUAD q{};
  EXPECT_EQ(GetDIBColorTable(nullptr, 0, 1, &q), 0u);
  EXPECT_EQ(SetDIBColorTable(nullptr, 0, 1, &q), 0u);
  EXPECT_EQ(GetDIBSectionColorTable(nullptr, 0, 1, &q), 0u);
  EXPECT_FALSE(StretchBlt(nullptr, 0, 0, 1, 1, nullptr, 0, 0, 1, 1, SRCCOPY));
  EXPECT_FALSE(BltDIBSection(nullptr, 0, 0, 1, 1, nullptr, 0, 0));
  EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
  EXPECT_EQ(SetPixel(nullptr, 0, 0, 0), CLR_INVALID);
  EXPECT_FALSE(PatBltWhite(nullptr, 0, 0, 1, 1));
  EXPECT_EQ(CreatePalette(nullptr), nullptr);
  PALETTEENTRY e{};
  EXPECT_EQ(GetPaletteEntries(nullptr, 0, 1, &e), 0u);
  EXPECT_EQ(GetNearestPaletteIndex(nullptr, 0), CLR_INVALID);
  EXPECT_EQ(SelectPalette(nullptr, nullptr, FALSE), nullptr);
  EXPECT_EQ(RealizePalette(nullptr), 0u);
  EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 0);
  EXPECT_EQ(ReleaseDC(nullptr, nullptr), 0);
  EXPECT_EQ(GetStockObject(12345), nullptr);
}

TEST(PatBltWhite, FillsWhiteWithAlphaZeroAtEveryDepth) {
  // Spans starting and ending inside a byte and on byte bounds (1 and 4
  // bits a pixel share bytes), whole rows, one pixel, clipped ones; both
  // row orders. Pixels outside the span keep their value.
  struct Area {
    int X, Y, W, H;
  };
  const Area areas[] = {{1, 1, 30, 30}, {0, 0, 21, 4}, {0, 1, 21, 2}, {3, 0, 14, 4}, {8, 2, 8, 1},
                        {5, 1, 2, 3},   {20, 3, 1, 1}, {-4, -1, 9, 3}, {9, 0, 12, 4}};
  for (Fmt f : kAll)
    for (bool topDown : {false, true})
      for (const Area& a : areas) {
        ImagePtr img = MakeImage(f, 21, 4, topDown, 5);
        if (IsPaletted(f)) {
          // A table where white sits at 1 and a near-white before it.
          std::vector<RGBQUAD> t(size_t(1) << Bits(f), RGBQUAD{0, 0, 0, 0});
          t[0] = {250, 250, 250, 0};
          t[1] = {255, 255, 255, 0};
          SetDIBSectionColorTable(img->Handle, 0, UINT(t.size()), t.data());
          img->Table = t;
        }
        DC dc = SelectInto(*img);
        ASSERT_TRUE(PatBltWhite(dc.get(), a.X, a.Y, a.W, a.H));
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 21; ++x) {
            const bool in = x >= a.X && x < a.X + a.W && y >= a.Y && y < a.Y + a.H;
            EXPECT_EQ(img->Raw(x, y), in ? img->Encode({255, 255, 255, 0}) : 0)
                << Name(f) << (topDown ? " top-down " : " ") << a.X << "," << a.Y << " " << a.W << "x" << a.H
                << " at " << x << "," << y;
          }
      }
}

// ---- palettes --------------------------------------------------------------

struct PaletteDeleter {
  void operator()(HPALETTE p) const { DeleteObject(p); }
};
using Palette = std::unique_ptr<HPALETTE__, PaletteDeleter>;

Palette MakePalette(const std::vector<PALETTEENTRY>& entries) {
  std::vector<uint8_t> raw(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(raw.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(entries.size());
  if (!entries.empty())
    std::memcpy(lp->palPalEntry, entries.data(), entries.size() * sizeof(PALETTEENTRY));
  return Palette(CreatePalette(lp));
}

TEST(Palettes, CreateReadAndCount) {
  std::vector<PALETTEENTRY> e{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, PC_NOCOLLAPSE}};
  Palette p = MakePalette(e);
  ASSERT_TRUE(p);
  WORD count = 0;
  EXPECT_EQ(GetObject(p.get(), sizeof count, &count), int(sizeof(WORD)));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(GetPaletteEntries(p.get(), 0, 0, nullptr), 3u);
  PALETTEENTRY out[4]{};
  EXPECT_EQ(GetPaletteEntries(p.get(), 1, 10, out), 2u);
  EXPECT_EQ(out[0].peRed, 4);
  EXPECT_EQ(out[1].peFlags, PC_NOCOLLAPSE);
  EXPECT_EQ(GetPaletteEntries(p.get(), 3, 1, out), 0u);

  EXPECT_FALSE(MakePalette({}));
  EXPECT_TRUE(MakePalette(std::vector<PALETTEENTRY>(256)));
  EXPECT_FALSE(MakePalette(std::vector<PALETTEENTRY>(257)));
}

TEST(Palettes, NearestIndexIsTheFirstOfTheSmallestDistance) {
  struct Case {
    COLORREF Colour;
    UINT Want;
  };
  Palette p = MakePalette({{0, 10, 10, 0}, {20, 10, 10, 0}, {20, 10, 10, 0}, {200, 0, 0, 0}, {255, 255, 255, 0}});
  const Case cases[] = {
      {RGB(10, 10, 10), 0},    // equally far from 0 and 1: the lower index
      {RGB(20, 10, 10), 1},    // exact at 1 and 2
      {RGB(19, 10, 10), 1},
      {RGB(150, 0, 0), 3},
      {RGB(255, 255, 250), 4},
      {RGB(110, 5, 5), 1},     // 8150 from 1 and from 3: the lower index
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetNearestPaletteIndex(p.get(), c.Colour), c.Want) << std::hex << c.Colour;
}

TEST(Palettes, StockPaletteHoldsTheTwentyStaticColours) {
  HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(GetStockObject(DEFAULT_PALETTE), stock);
  const BYTE want[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                            {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                            {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                            {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                            {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  WORD count = 0;
  EXPECT_EQ(GetObject(stock, sizeof count, &count), 2);
  EXPECT_EQ(count, 20);
  PALETTEENTRY e[20]{};
  ASSERT_EQ(GetPaletteEntries(stock, 0, 20, e), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(e[i].peRed, want[i][0]) << i;
    EXPECT_EQ(e[i].peGreen, want[i][1]) << i;
    EXPECT_EQ(e[i].peBlue, want[i][2]) << i;
  }
  // Deleting a stock object leaves it in place.
  DeleteObject(stock);
  EXPECT_EQ(GetPaletteEntries(stock, 0, 0, nullptr), 20u);
}

TEST(Palettes, HalftonePaletteLayout) {
  HDC screen = GetDC(nullptr);
  Palette p(CreateHalftonePalette(screen));
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(p);
  std::vector<PALETTEENTRY> e(256);
  ASSERT_EQ(GetPaletteEntries(p.get(), 0, 256, e.data()), 256u);
  std::vector<PALETTEENTRY> stat(20);
  GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, stat.data());
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(e[size_t(i)].peRed, stat[size_t(i)].peRed) << i;
    EXPECT_EQ(e[size_t(i)].peGreen, stat[size_t(i)].peGreen) << i;
    EXPECT_EQ(e[size_t(i)].peBlue, stat[size_t(i)].peBlue) << i;
    EXPECT_EQ(e[size_t(246 + i)].peRed, stat[size_t(10 + i)].peRed) << i;
    EXPECT_EQ(e[size_t(246 + i)].peGreen, stat[size_t(10 + i)].peGreen) << i;
    EXPECT_EQ(e[size_t(246 + i)].peBlue, stat[size_t(10 + i)].peBlue) << i;
  }
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        const PALETTEENTRY& c = e[size_t(10 + 36 * r + 6 * g + b)];
        EXPECT_EQ(c.peRed, 51 * r);
        EXPECT_EQ(c.peGreen, 51 * g);
        EXPECT_EQ(c.peBlue, 51 * b);
      }
  for (int i = 226; i < 246; ++i) {
    const PALETTEENTRY& c = e[size_t(i)];
    EXPECT_EQ(c.peRed, c.peGreen);
    EXPECT_EQ(c.peRed, c.peBlue);
    EXPECT_NE(c.peRed % 51, 0) << "greys lie between the cube's levels";
    if (i > 226) {
      EXPECT_GT(c.peRed, e[size_t(i - 1)].peRed);
    }
  }
}

TEST(Palettes, SelectionIntoDCs) {
  Palette p = MakePalette({{1, 1, 1, 0}, {2, 2, 2, 0}});
  HDC dc = CreateCompatibleDC(nullptr);
  HPALETTE before = SelectPalette(dc, p.get(), FALSE);
  EXPECT_EQ(before, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), p.get());
  EXPECT_EQ(RealizePalette(dc), 2u);
  EXPECT_FALSE(DeleteObject(p.get()));  // selected
  EXPECT_EQ(SelectPalette(dc, before, FALSE), p.get());
  DeleteDC(dc);
}

// ---- the screen ------------------------------------------------------------

TEST(Screen, TestPatternThroughTheScreenDC) {
  SetScreenSource(nullptr);
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1024);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 768);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), -1);
  EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 0);
  EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
  HDC memory = CreateCompatibleDC(screen);
  EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 1024);

  // Bars: white, yellow, cyan, green, magenta, red, blue, black, 128 wide.
  const COLORREF bars[8] = {RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(0, 255, 0),
                            RGB(255, 0, 255),   RGB(255, 0, 0),   RGB(0, 0, 255),   RGB(0, 0, 0)};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(GetPixel(screen, i * 128, 0), bars[i]) << i;
    EXPECT_EQ(GetPixel(screen, i * 128 + 127, 511), bars[i]) << i;
  }
  for (int x : {0, 1, 511, 1022, 1023}) {
    const BYTE v = BYTE(x * 255 / 1023);
    EXPECT_EQ(GetPixel(screen, x, 512), RGB(v, v, v)) << x;
  }
  EXPECT_EQ(GetPixel(screen, 1024, 0), CLR_INVALID);

  // Copy across the screen's right edge: outside reads black, alpha 0.
  ImagePtr img = MakeImage(Fmt::B32, 4, 2, false, 0);
  {
    DC dc = SelectInto(*img);
    for (int x = 0; x < 4; ++x) img->SetRaw(x, 0, 0xFFFFFFFF);
    ASSERT_TRUE(BitBlt(dc.get(), 0, 0, 4, 2, screen, 1022, 767, SRCCOPY));
  }
  EXPECT_EQ(img->Raw(0, 0), 0x00FFFFFFu & uint32_t((1022 * 255 / 1023) * 0x010101));
  EXPECT_EQ(img->Raw(2, 0), 0u);
  EXPECT_EQ(img->Raw(0, 1), 0u);
  EXPECT_EQ(SelectObject(screen, img->Handle), nullptr);  // the screen takes no bitmap
  DeleteDC(memory);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(1)), nullptr);
}

class FakeScreen : public IScreenSource {
 public:
  int Width() const override { return 3; }
  int Height() const override { return 2; }
  int BitsPerPixel() const override { return 8; }
  void Read(int x, int y, int w, int h, uint32_t* out) const override {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const int xx = x + i, yy = y + j;
        out[j * w + i] = xx >= 0 && yy >= 0 && xx < 3 && yy < 2 ? 0x00010203u * uint32_t(1 + xx + 3 * yy) : 0;
      }
  }
};

TEST(Screen, HostSourceReplacesThePatternAndDCsKeepTheirs) {
  SetScreenSource(std::make_shared<FakeScreen>());
  HDC screen = GetDC(nullptr);
  SetScreenSource(nullptr);  // an open DC keeps the source it was made with
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 3);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
  EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, RC_PALETTE);
  EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
  ImagePtr img = MakeImage(Fmt::B24, 3, 2, true, 0);
  {
    DC dc = SelectInto(*img);
    ASSERT_TRUE(StretchBlt(dc.get(), 0, 0, 3, 2, screen, 0, 0, 3, 2, SRCCOPY));
  }
  EXPECT_EQ(img->Raw(2, 1), 0x010203u * 6);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(GetScreenSource()->Width(), 1024);  // back to the pattern

  auto pattern = MakeTestPatternScreen(-5, 3);
  EXPECT_EQ(pattern->Width(), 0);
  uint32_t px = 1;
  pattern->Read(0, 0, 1, 1, &px);
  EXPECT_EQ(px, 0u);
}

// ---- kernel ----------------------------------------------------------------

TEST(MulDiv, RoundsHalfAwayFromZero) {
  struct Case {
    int N, Num, Den, Want;
  };
  const Case cases[] = {
      {10, 3, 4, 8},   {-10, 3, 4, -8}, {10, -3, 4, -8}, {10, 3, -4, -8}, {5, 1, 2, 3},
      {-5, 1, 2, -3},  {7, 1, 3, 2},    {8, 1, 3, 3},    {1, 1, 0, -1},   {INT_MAX, 2, 1, -1},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, 1, 1, INT_MIN}, {0, 5, 7, 0},
      {300, 96, 72, 400},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.N, c.Num, c.Den), c.Want) << c.N << "*" << c.Num << "/" << c.Den;
}

}  // namespace

namespace {

// Random calls with extreme arguments over sections of every depth: under
// the sanitizers this shows that no argument makes a call touch memory
// outside a section. The images are checked against a copy made before
// each call that may not write (a source, or a failed call).
TEST(Robustness, RandomCallsWithExtremeArguments) {
  std::vector<ImagePtr> images;
  std::vector<DC> dcs;
  uint32_t seed = 2024;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (Fmt f : kAll)
    for (bool td : {false, true}) {
      images.push_back(MakeImage(f, int(1 + next() % 13), int(1 + next() % 5), td, int(next() % 7)));
      dcs.push_back(SelectInto(*images.back()));
    }
  HDC screen = GetDC(nullptr);
  const int extremes[] = {0, 1, -1, 2, 3, 7, -7, 12, 1000, -1000, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1, 1 << 20, -(1 << 20)};
  auto pick = [&] { return next() % 4 == 0 ? int(next() % 16) - 3 : extremes[next() % 16]; };
  for (int iter = 0; iter < 3000; ++iter) {
    const size_t d = next() % dcs.size(), s = next() % dcs.size();
    HDC src = next() % 8 == 0 ? screen : dcs[s].get();
    std::vector<uint8_t> srcBefore;
    const Image& si = *images[s];
    if (src != screen && s != d) srcBefore.assign(si.Bits, si.Bits + si.Stride * si.H);
    switch (next() % 5) {
      case 0: BitBlt(dcs[d].get(), pick(), pick(), pick(), pick(), src, pick(), pick(), SRCCOPY); break;
      case 1:
        StretchBlt(dcs[d].get(), pick(), pick(), pick(), pick(), src, pick(), pick(), pick(), pick(), SRCCOPY);
        break;
      case 2: PatBltWhite(dcs[d].get(), pick(), pick(), pick(), pick()); break;
      case 3: SetPixel(dcs[d].get(), pick(), pick(), next()); break;
      default: GetPixel(src, pick(), pick()); break;
    }
    if (!srcBefore.empty()) {
      ASSERT_EQ(std::memcmp(srcBefore.data(), si.Bits, srcBefore.size()), 0) << "iteration " << iter;
    }
  }
  ReleaseDC(nullptr, screen);
}

}  // namespace
