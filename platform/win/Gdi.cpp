// Our GDI: every bitmap is a DIB section in memory, every DC a memory DC or
// the screen's. A handle is the address of one of the objects below; a table
// of live objects lets each call refuse a stale handle, or one of another
// kind, instead of touching memory that is no longer (or never was) ours.
//
// Pixels move between depths through one intermediate form: a row of 32-bit
// values holding the bytes B, G, R, A. A source row is unpacked into it and
// the destination row packed from it, with the depth chosen once per row.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/win/Screen.h"
#include "platform/win/SystemFont.h"
#include "platform/win/Windows.h"

namespace orvix_gdi {

enum class Kind { Bitmap, Palette, Dc, Font };

struct GdiObject {
  explicit GdiObject(Kind kind) : ObjKind(kind) {}
  virtual ~GdiObject() = default;
  Kind ObjKind;
};

}  // namespace orvix_gdi

using orvix_gdi::GdiObject;
using orvix_gdi::Kind;

struct HBITMAP__ : GdiObject {
  HBITMAP__() : GdiObject(Kind::Bitmap) {}
  int Width = 0;
  int Height = 0;  // always positive; TopDown keeps the sign of biHeight
  bool TopDown = false;
  int Bpp = 0;
  DWORD Compression = BI_RGB;
  DWORD Masks[3] = {0, 0, 0};  // red, green, blue for 16 and 32 bits
  int64_t RowBytes = 0;
  std::unique_ptr<uint8_t[]> Bits;  // the section's own rows; none over another's
  uint8_t* Pixels = nullptr;        // the rows: Bits, or the memory it was made over
  std::vector<RGBQUAD> Table;  // the colour table of 1-, 4- and 8-bit sections
  BITMAPINFOHEADER Header{};
  HANDLE Section = nullptr;
  DWORD Offset = 0;
  HDC__* SelectedIn = nullptr;

  // Row y counted from the top of the image, whatever the storage order.
  uint8_t* Row(int y) const {
    const int64_t stored = TopDown ? y : int64_t(Height) - 1 - y;
    return Pixels + stored * RowBytes;
  }
};

struct HPALETTE__ : GdiObject {
  HPALETTE__() : GdiObject(Kind::Palette) {}
  std::vector<PALETTEENTRY> Entries;
  bool Stock = false;
  int Selections = 0;
};

// There is one font, the stock one (SystemFont.h); the object gives it a
// handle that DCs select.
struct HFONT__ : GdiObject {
  HFONT__() : GdiObject(Kind::Font) {}
};

struct HDC__ : GdiObject {
  HDC__() : GdiObject(Kind::Dc) {}
  bool Screen = false;
  std::shared_ptr<IScreenSource> Source;  // the screen DC's, held while it lives
  HBITMAP__* Bitmap = nullptr;
  HPALETTE__* Palette = nullptr;
  HFONT__* Font = nullptr;
  COLORREF TextColor = RGB(0, 0, 0);
  COLORREF BkColor = RGB(255, 255, 255);
  int BkMode = OPAQUE;
};

namespace {

// ---- the table of live objects ---------------------------------------------

// The table goes with the library (at exit, or when the host unloads an
// Xtra); a call that comes later, from another static destructor, finds
// nothing instead of touching the destroyed table. The flag is a plain bool,
// readable at any time.
bool gRegistryGone = false;

struct Registry {
  std::mutex Lock;
  std::unordered_map<const void*, GdiObject*> Objects;
  ~Registry() { gRegistryGone = true; }
};

Registry& Objects() {
  static Registry registry;
  return registry;
}

// Keyed by the handle, the address of the most derived object.
template <class T>
void Register(T* obj) {
  if (gRegistryGone) return;
  Registry& r = Objects();
  std::lock_guard<std::mutex> guard(r.Lock);
  r.Objects[static_cast<const void*>(obj)] = obj;
}

template <class T>
void Unregister(T* obj) {
  if (gRegistryGone) return;
  Registry& r = Objects();
  std::lock_guard<std::mutex> guard(r.Lock);
  r.Objects.erase(static_cast<const void*>(obj));
}

GdiObject* FindAny(const void* handle) {
  if (!handle || gRegistryGone) return nullptr;
  Registry& r = Objects();
  std::lock_guard<std::mutex> guard(r.Lock);
  auto it = r.Objects.find(handle);
  return it == r.Objects.end() ? nullptr : it->second;
}

template <class T>
T* Find(const void* handle, Kind kind) {
  GdiObject* obj = FindAny(handle);
  return obj && obj->ObjKind == kind ? static_cast<T*>(obj) : nullptr;
}

HBITMAP__* FindBitmap(const void* h) { return Find<HBITMAP__>(h, Kind::Bitmap); }
HPALETTE__* FindPalette(const void* h) { return Find<HPALETTE__>(h, Kind::Palette); }
HDC__* FindDc(const void* h) { return Find<HDC__>(h, Kind::Dc); }
HFONT__* FindFont(const void* h) { return Find<HFONT__>(h, Kind::Font); }

// ---- palettes --------------------------------------------------------------

struct Rgb {
  BYTE R, G, B;
};

// The 20 static colours of the system palette, in the platform's order.
constexpr std::array<Rgb, 20> kStaticColours{{
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

PALETTEENTRY Entry(Rgb c) { return PALETTEENTRY{c.R, c.G, c.B, 0}; }

struct StockObjects {
  HPALETTE__ DefaultPalette;
  HFONT__ SystemFont;
  StockObjects() {
    DefaultPalette.Stock = true;
    for (const Rgb& c : kStaticColours) DefaultPalette.Entries.push_back(Entry(c));
    Register(&DefaultPalette);
    Register(&SystemFont);
  }
};

StockObjects& Stock() {
  // Made after the table (Register builds it first), so gone before it.
  static StockObjects stock;
  return stock;
}

HPALETTE__* StockPalette() { return &Stock().DefaultPalette; }
HFONT__* StockFont() { return &Stock().SystemFont; }

// First index of the smallest squared RGB distance, so ties go to the lower
// index.
template <class GetRgb>
UINT NearestIndex(size_t count, GetRgb get, int r, int g, int b) {
  UINT best = 0;
  int bestDistance = 0x7FFFFFFF;
  for (size_t i = 0; i < count; ++i) {
    const Rgb e = get(i);
    const int dr = r - e.R, dg = g - e.G, db = b - e.B;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = UINT(i);
      if (d == 0) break;
    }
  }
  return best;
}

// ---- pixel formats ---------------------------------------------------------

struct Channel {
  int Shift = 0;
  int Bits = 0;  // 0 for an empty mask
};

Channel ChannelOf(DWORD mask) {
  Channel c;
  if (mask == 0) return c;
  while (!(mask & 1)) {
    mask >>= 1;
    ++c.Shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++c.Bits;
  }
  return c;
}

bool Contiguous(DWORD mask) {
  if (mask == 0) return false;
  while (!(mask & 1)) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

void DefaultMasks(int bpp, DWORD masks[3]) {
  if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bpp == 32) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  } else {
    masks[0] = masks[1] = masks[2] = 0;
  }
}

// A channel of up to 32 bits unpacked to 8: the top bits, and for narrow
// channels the high bits repeated below (5 bits: v << 3 | v >> 2).
struct Unpacker {
  Channel C;
  int DropBits = 0;
  std::array<uint8_t, 256> Widen{};

  explicit Unpacker(Channel c) : C(c) {
    const int bits = std::min(c.Bits, 8);
    DropBits = c.Bits > 8 ? c.Bits - 8 : 0;
    if (bits == 0) return;
    for (int v = 0; v < (1 << bits); ++v) {
      int out = 0;
      int filled = 0;
      while (filled < 8) {
        const int shift = 8 - filled - bits;
        out |= shift >= 0 ? v << shift : v >> -shift;
        filled += bits;
      }
      Widen[size_t(v)] = uint8_t(out);
    }
  }
  uint32_t operator()(uint32_t pixel) const {
    if (C.Bits == 0) return 0;
    const uint32_t v = (pixel >> C.Shift) & ((uint64_t(1) << C.Bits) - 1);
    return Widen[v >> DropBits];
  }
};

// 8 bits packed into a channel: low bits dropped for narrow channels.
struct Packer {
  Channel C;
  uint32_t operator()(uint32_t v8) const {
    if (C.Bits == 0) return 0;
    const uint32_t v = C.Bits <= 8 ? v8 >> (8 - C.Bits) : v8 << (C.Bits - 8);
    return v << C.Shift;
  }
};

bool StandardMasks32(const HBITMAP__& b) {
  return b.Masks[0] == 0x00FF0000 && b.Masks[1] == 0x0000FF00 && b.Masks[2] == 0x000000FF;
}

inline uint32_t Bgra(BYTE b, BYTE g, BYTE r, BYTE a) {
  return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

uint32_t TableColour(const HBITMAP__& b, uint32_t index) {
  if (index >= b.Table.size()) return 0;
  const RGBQUAD& q = b.Table[index];
  return Bgra(q.rgbBlue, q.rgbGreen, q.rgbRed, 0);
}

inline uint32_t IndexAt(const uint8_t* row, int bpp, int64_t x) {
  switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default: return row[x];
  }
}

inline void SetIndexAt(uint8_t* row, int bpp, int64_t x, uint32_t index) {
  switch (bpp) {
    case 1: {
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      if (index & 1)
        row[x >> 3] |= bit;
      else
        row[x >> 3] &= uint8_t(~bit);
      break;
    }
    case 4:
      if (x & 1)
        row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (index & 0x0F));
      else
        row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
      break;
    default: row[x] = uint8_t(index);
  }
}

// Where a source row comes from: a DIB section or the screen.
struct Source {
  const HBITMAP__* Bitmap = nullptr;
  const IScreenSource* Screen = nullptr;
  int Width() const { return Bitmap ? Bitmap->Width : Screen->Width(); }
  int Height() const { return Bitmap ? Bitmap->Height : Screen->Height(); }
};

// Unpacks n pixels of source row y from column x0 on; pixels outside the
// source are black with alpha 0.
class RowReader {
 public:
  explicit RowReader(const Source& src) : FSrc(src) {
    if (src.Bitmap && (src.Bitmap->Bpp == 16 || src.Bitmap->Bpp == 32)) {
      for (int i = 0; i < 3; ++i) FUnpack[i] = Unpacker(ChannelOf(src.Bitmap->Masks[i]));
      FRaw32 = src.Bitmap->Bpp == 32 && StandardMasks32(*src.Bitmap);
    }
  }

  void Read(int64_t y, int64_t x0, int64_t n, uint32_t* out) const {
    std::fill(out, out + n, 0u);
    if (y < 0 || y >= FSrc.Height()) return;
    const int64_t a = std::max<int64_t>(x0, 0);
    const int64_t e = std::min<int64_t>(x0 + n, FSrc.Width());
    if (a >= e) return;
    uint32_t* dst = out + (a - x0);
    const int64_t count = e - a;
    if (FSrc.Screen) {
      FSrc.Screen->Read(int(a), int(y), int(count), 1, dst);
      return;
    }
    const HBITMAP__& b = *FSrc.Bitmap;
    const uint8_t* row = b.Row(int(y));
    switch (b.Bpp) {
      case 1:
      case 4:
        for (int64_t i = 0; i < count; ++i) dst[i] = TableColour(b, IndexAt(row, b.Bpp, a + i));
        break;
      case 8:
        for (int64_t i = 0; i < count; ++i) dst[i] = TableColour(b, row[a + i]);
        break;
      case 16:
        for (int64_t i = 0; i < count; ++i) {
          const uint8_t* p = row + (a + i) * 2;
          const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
          dst[i] = Bgra(BYTE(FUnpack[2](v)), BYTE(FUnpack[1](v)), BYTE(FUnpack[0](v)), 0);
        }
        break;
      case 24:
        for (int64_t i = 0; i < count; ++i) {
          const uint8_t* p = row + (a + i) * 3;
          dst[i] = Bgra(p[0], p[1], p[2], 0);
        }
        break;
      case 32:
        if (FRaw32) {
          std::memcpy(dst, row + a * 4, size_t(count) * 4);
        } else {
          for (int64_t i = 0; i < count; ++i) {
            const uint8_t* p = row + (a + i) * 4;
            const uint32_t v =
                uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            dst[i] = Bgra(BYTE(FUnpack[2](v)), BYTE(FUnpack[1](v)), BYTE(FUnpack[0](v)), 0);
          }
        }
        break;
    }
  }

 private:
  Source FSrc;
  std::array<Unpacker, 3> FUnpack{Unpacker(Channel{}), Unpacker(Channel{}), Unpacker(Channel{})};
  bool FRaw32 = false;
};

// Packs rows into a section; paletted sections take the nearest entry of
// their colour table, remembered per colour for the length of one copy.
class RowWriter {
 public:
  explicit RowWriter(HBITMAP__& dest) : FDest(dest) {
    if (dest.Bpp == 16 || dest.Bpp == 32) {
      for (int i = 0; i < 3; ++i) FPack[i] = Packer{ChannelOf(dest.Masks[i])};
      FRaw32 = dest.Bpp == 32 && StandardMasks32(dest);
    }
  }

  void Write(int64_t y, int64_t x0, int64_t n, const uint32_t* in) {
    uint8_t* row = FDest.Row(int(y));
    switch (FDest.Bpp) {
      case 1:
      case 4:
        for (int64_t i = 0; i < n; ++i) SetIndexAt(row, FDest.Bpp, x0 + i, Nearest(in[i]));
        break;
      case 8:
        for (int64_t i = 0; i < n; ++i) row[x0 + i] = uint8_t(Nearest(in[i]));
        break;
      case 16:
        for (int64_t i = 0; i < n; ++i) {
          const uint32_t c = in[i];
          const uint32_t v = FPack[0]((c >> 16) & 0xFF) | FPack[1]((c >> 8) & 0xFF) | FPack[2](c & 0xFF);
          uint8_t* p = row + (x0 + i) * 2;
          p[0] = uint8_t(v);
          p[1] = uint8_t(v >> 8);
        }
        break;
      case 24:
        for (int64_t i = 0; i < n; ++i) {
          uint8_t* p = row + (x0 + i) * 3;
          p[0] = uint8_t(in[i]);
          p[1] = uint8_t(in[i] >> 8);
          p[2] = uint8_t(in[i] >> 16);
        }
        break;
      case 32:
        if (FRaw32) {
          std::memcpy(row + x0 * 4, in, size_t(n) * 4);
        } else {
          for (int64_t i = 0; i < n; ++i) {
            const uint32_t c = in[i];
            const uint32_t v =
                FPack[0]((c >> 16) & 0xFF) | FPack[1]((c >> 8) & 0xFF) | FPack[2](c & 0xFF);
            uint8_t* p = row + (x0 + i) * 4;
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v >> 16);
            p[3] = uint8_t(v >> 24);
          }
        }
        break;
    }
  }

  uint32_t Nearest(uint32_t bgra) {
    const uint32_t key = bgra & 0x00FFFFFF;
    // A single pixel (SetPixel) is not worth a cache.
    if (FCache.empty()) {
      if (++FUncached <= 16) return Search(key);
      FCache.assign(kCacheSize, CacheSlot{});
    }
    CacheSlot& slot = FCache[(key * 2654435761u) >> (32 - kCacheBits)];
    if (slot.Valid && slot.Key == key) return slot.Index;
    const uint32_t index = Search(key);
    slot = CacheSlot{key, index, true};
    return index;
  }

 private:
  static constexpr int kCacheBits = 12;
  static constexpr size_t kCacheSize = size_t(1) << kCacheBits;
  struct CacheSlot {
    uint32_t Key = 0;
    uint32_t Index = 0;
    bool Valid = false;
  };
  uint32_t Search(uint32_t key) const {
    const auto& table = FDest.Table;
    return NearestIndex(
        table.size(),
        [&](size_t i) { return Rgb{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue}; },
        int((key >> 16) & 0xFF), int((key >> 8) & 0xFF), int(key & 0xFF));
  }

  HBITMAP__& FDest;
  int FUncached = 0;
  std::array<Packer, 3> FPack{};
  bool FRaw32 = false;
  std::vector<CacheSlot> FCache;
};

bool SameTable(const HBITMAP__& a, const HBITMAP__& b) {
  if (a.Table.size() != b.Table.size()) return false;
  for (size_t i = 0; i < a.Table.size(); ++i) {
    const RGBQUAD &p = a.Table[i], &q = b.Table[i];
    if (p.rgbRed != q.rgbRed || p.rgbGreen != q.rgbGreen || p.rgbBlue != q.rgbBlue) return false;
  }
  return true;
}

// Same depth and the same meaning of every bit pattern: rows copy unchanged.
bool SameLayout(const HBITMAP__& a, const HBITMAP__& b) {
  if (a.Bpp != b.Bpp) return false;
  if (a.Bpp <= 8) return SameTable(a, b);
  if (a.Bpp == 24) return true;
  return a.Masks[0] == b.Masks[0] && a.Masks[1] == b.Masks[1] && a.Masks[2] == b.Masks[2];
}

struct Span {
  int64_t X0, X1, Y0, Y1;
  bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
};

Span ClipToBitmap(const HBITMAP__& b, int x, int y, int w, int h) {
  return Span{std::max<int64_t>(x, 0), std::min<int64_t>(int64_t(x) + w, b.Width),
              std::max<int64_t>(y, 0), std::min<int64_t>(int64_t(y) + h, b.Height)};
}

// SRCCOPY of the destination area (x, y, w, h) from (sx, sy) on.
BOOL Copy(HBITMAP__& dest, int x, int y, int w, int h, const Source& src, int sx, int sy) {
  if (w <= 0 || h <= 0) return TRUE;
  const Span s = ClipToBitmap(dest, x, y, w, h);
  if (s.Empty()) return TRUE;
  const int64_t n = s.X1 - s.X0;
  const int64_t dx = int64_t(sx) - x;  // source column = dest column + dx
  const int64_t dy = int64_t(sy) - y;
  const bool sameBitmap = src.Bitmap == &dest;
  // Within one bitmap, rows are visited so that none is overwritten before
  // it has been read.
  const bool upward = sameBitmap && dy < 0;

  const bool rawRows = src.Bitmap && SameLayout(*src.Bitmap, dest) && dest.Bpp >= 8;
  const bool indexRows = src.Bitmap && SameLayout(*src.Bitmap, dest) && dest.Bpp < 8;
  const int64_t bytesPerPixel = dest.Bpp / 8;

  std::vector<uint32_t> buffer;
  std::vector<uint32_t> indices;
  try {
    buffer.resize(size_t(n));
    if (indexRows) indices.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  RowReader reader(src);
  RowWriter writer(dest);
  const int64_t srcW = src.Width(), srcH = src.Height();

  for (int64_t k = 0; k < s.Y1 - s.Y0; ++k) {
    const int64_t yy = upward ? s.Y1 - 1 - k : s.Y0 + k;
    const int64_t syy = yy + dy;
    const int64_t sx0 = s.X0 + dx;
    const bool inside = syy >= 0 && syy < srcH && sx0 >= 0 && sx0 + n <= srcW;
    if (rawRows && inside) {
      std::memmove(dest.Row(int(yy)) + s.X0 * bytesPerPixel,
                   src.Bitmap->Row(int(syy)) + sx0 * bytesPerPixel, size_t(n * bytesPerPixel));
      continue;
    }
    if (indexRows && inside) {
      const uint8_t* srow = src.Bitmap->Row(int(syy));
      for (int64_t i = 0; i < n; ++i) indices[size_t(i)] = IndexAt(srow, dest.Bpp, sx0 + i);
      uint8_t* drow = dest.Row(int(yy));
      for (int64_t i = 0; i < n; ++i) SetIndexAt(drow, dest.Bpp, s.X0 + i, indices[size_t(i)]);
      continue;
    }
    reader.Read(syy, sx0, n, buffer.data());
    writer.Write(yy, s.X0, n, buffer.data());
  }
  return TRUE;
}

bool SourceOf(const HDC__* dc, Source& src) {
  if (!dc) return false;
  if (dc->Screen) {
    if (!dc->Source) return false;
    src.Screen = dc->Source.get();
    return true;
  }
  if (!dc->Bitmap) return false;
  src.Bitmap = dc->Bitmap;
  return true;
}

void Deselect(HDC__* dc) {
  if (dc->Bitmap) dc->Bitmap->SelectedIn = nullptr;
  dc->Bitmap = nullptr;
}

UINT ReadTable(const HBITMAP__* b, UINT start, UINT count, RGBQUAD* colors) {
  if (!b || !colors || b->Bpp > 8 || start >= b->Table.size()) return 0;
  const UINT n = UINT(std::min<size_t>(count, b->Table.size() - start));
  std::copy_n(b->Table.begin() + start, n, colors);
  return n;
}

UINT WriteTable(HBITMAP__* b, UINT start, UINT count, const RGBQUAD* colors) {
  if (!b || !colors || b->Bpp > 8 || start >= b->Table.size()) return 0;
  const UINT n = UINT(std::min<size_t>(count, b->Table.size() - start));
  std::copy_n(colors, n, b->Table.begin() + start);
  for (UINT i = 0; i < n; ++i) b->Table[start + i].rgbReserved = 0;
  return n;
}

}  // namespace

// ---- DIB sections, DCs, objects -------------------------------------------

namespace {

// The section a header describes, checked, with no rows yet (0 for a header
// our sections refuse).
std::unique_ptr<HBITMAP__> SectionOfHeader(const BITMAPINFO* bmi, UINT usage) {
  if (!bmi || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  // The info header, the longer V4 and V5 headers: masks sit at offset 40 in
  // all of them, the colour table follows the header.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 124) return nullptr;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
    return nullptr;
  const int64_t width = h.biWidth;
  const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  if (!BitmapSizeFits(width, height)) return nullptr;

  auto b = std::make_unique<HBITMAP__>();
  b->Width = int(width);
  b->Height = int(height);
  b->TopDown = h.biHeight < 0;
  b->Bpp = bpp;
  b->Compression = h.biCompression;
  const auto* raw = reinterpret_cast<const uint8_t*>(bmi);
  if (h.biCompression == BI_BITFIELDS) {
    std::memcpy(b->Masks, raw + sizeof(BITMAPINFOHEADER), sizeof(b->Masks));
    const DWORD all = b->Masks[0] | b->Masks[1] | b->Masks[2];
    if (!Contiguous(b->Masks[0]) || !Contiguous(b->Masks[1]) || !Contiguous(b->Masks[2]) ||
        (b->Masks[0] & b->Masks[1]) || (b->Masks[0] & b->Masks[2]) || (b->Masks[1] & b->Masks[2]) ||
        (bpp == 16 && (all >> 16) != 0))
      return nullptr;
  } else {
    DefaultMasks(bpp, b->Masks);
  }
  if (bpp <= 8) {
    const DWORD full = DWORD(1) << bpp;
    const DWORD n = h.biClrUsed == 0 ? full : std::min(h.biClrUsed, full);
    b->Table.resize(n);
    std::memcpy(b->Table.data(), raw + h.biSize, size_t(n) * sizeof(RGBQUAD));
    for (RGBQUAD& q : b->Table) q.rgbReserved = 0;
  }
  b->RowBytes = (width * bpp + 31) / 32 * 4;
  const int64_t bytes = b->RowBytes * height;
  b->Header = h;
  b->Header.biSize = sizeof(BITMAPINFOHEADER);
  b->Header.biSizeImage = DWORD(bytes);
  b->Header.biClrUsed = bpp <= 8 ? DWORD(b->Table.size()) : 0;
  b->Header.biPlanes = 1;
  return b;
}

}  // namespace

namespace {

// A section of the header with rows of its own, zeroed or (cleared false)
// left as the allocator gives them but for each row's tail.
HBITMAP NewSectionOfHeader(const BITMAPINFO* bmi, UINT usage, void** bits, bool cleared) {
  if (bits) *bits = nullptr;
  std::unique_ptr<HBITMAP__> b = SectionOfHeader(bmi, usage);
  if (!b) return nullptr;
  const size_t bytes = size_t(b->RowBytes * b->Height);
  b->Bits.reset(new (std::nothrow) uint8_t[bytes]);
  if (!b->Bits) return nullptr;
  b->Pixels = b->Bits.get();
  CommitMemory(b->Pixels, bytes);
  const int64_t whole = int64_t(b->Width) * b->Bpp / 8;
  if (cleared) {
    std::memset(b->Pixels, 0, bytes);
  } else if (whole < b->RowBytes) {
    for (int y = 0; y < b->Height; ++y)
      std::memset(b->Pixels + y * b->RowBytes + whole, 0, size_t(b->RowBytes - whole));
  }
  if (bits) *bits = b->Pixels;
  Register(b.get());
  return b.release();
}

}  // namespace

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  (void)hdc;
  if (bits) *bits = nullptr;
  if (section) return nullptr;
  HBITMAP h = NewSectionOfHeader(bmi, usage, bits, true);
  if (h) {
    h->Section = section;
    h->Offset = offset;
  }
  return h;
}

HBITMAP CreateDIBSectionForOverwrite(const BITMAPINFO* bmi, void** bits) {
  return NewSectionOfHeader(bmi, DIB_RGB_COLORS, bits, false);
}

HBITMAP CreateDIBSectionOver(const BITMAPINFO* bmi, const void* bits) {
  if (!bits) return nullptr;
  std::unique_ptr<HBITMAP__> b = SectionOfHeader(bmi, DIB_RGB_COLORS);
  if (!b) return nullptr;
  // Only read through the section: its owner says so.
  b->Pixels = static_cast<uint8_t*>(const_cast<void*>(bits));
  Register(b.get());
  return b.release();
}

HDC CreateCompatibleDC(HDC hdc) {
  if (hdc && !FindDc(hdc)) return nullptr;
  auto* dc = new (std::nothrow) HDC__;
  if (!dc) return nullptr;
  dc->Palette = StockPalette();
  dc->Font = StockFont();
  Register(dc);
  return dc;
}

BOOL DeleteDC(HDC hdc) {
  HDC__* dc = FindDc(hdc);
  if (!dc) return FALSE;
  Unregister(dc);
  Deselect(dc);
  if (dc->Palette) --dc->Palette->Selections;
  delete dc;
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  HDC__* dc = FindDc(hdc);
  if (!dc || dc->Screen) return nullptr;
  if (HFONT__* font = FindFont(obj)) {
    HFONT__* previousFont = dc->Font;
    dc->Font = font;
    return previousFont;
  }
  HBITMAP__* previous = dc->Bitmap;
  if (!obj) {
    Deselect(dc);
    return previous;
  }
  HBITMAP__* b = FindBitmap(obj);
  if (!b) return nullptr;
  if (b == previous) return b;
  // A bitmap lives in one DC at a time, as on the platform.
  if (b->SelectedIn) return nullptr;
  Deselect(dc);
  dc->Bitmap = b;
  b->SelectedIn = dc;
  return previous;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  HDC__* dc = FindDc(hdc);
  if (!dc) return nullptr;
  if (type == OBJ_BITMAP) return dc->Bitmap;
  if (type == OBJ_PAL) return dc->Palette;
  if (type == OBJ_FONT) return dc->Font;
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ obj) {
  GdiObject* o = FindAny(obj);
  if (!o) return FALSE;
  if (o->ObjKind == Kind::Bitmap) {
    auto* b = static_cast<HBITMAP__*>(o);
    if (b->SelectedIn) return FALSE;
    Unregister(b);
    delete b;
    return TRUE;
  }
  if (o->ObjKind == Kind::Palette) {
    auto* p = static_cast<HPALETTE__*>(o);
    if (p->Stock) return TRUE;  // stock objects outlive every attempt to delete them
    if (p->Selections > 0) return FALSE;
    Unregister(p);
    delete p;
    return TRUE;
  }
  if (o->ObjKind == Kind::Font) return TRUE;  // the stock font
  return FALSE;
}

int GetObject(HGDIOBJ obj, int size, void* out) {
  GdiObject* o = FindAny(obj);
  if (!o) return 0;
  if (o->ObjKind == Kind::Palette) {
    if (!out) return int(sizeof(WORD));
    if (size < int(sizeof(WORD))) return 0;
    const WORD n = WORD(static_cast<HPALETTE__*>(o)->Entries.size());
    std::memcpy(out, &n, sizeof n);
    return int(sizeof(WORD));
  }
  if (o->ObjKind != Kind::Bitmap) return 0;
  const auto* b = static_cast<HBITMAP__*>(o);
  if (!out) return int(sizeof(DIBSECTION));
  if (size < int(sizeof(BITMAP))) return 0;
  DIBSECTION ds{};
  ds.dsBm.bmType = 0;
  ds.dsBm.bmWidth = b->Width;
  ds.dsBm.bmHeight = b->Height;
  ds.dsBm.bmWidthBytes = LONG(b->RowBytes);
  ds.dsBm.bmPlanes = 1;
  ds.dsBm.bmBitsPixel = WORD(b->Bpp);
  ds.dsBm.bmBits = b->Pixels;
  if (size < int(sizeof(DIBSECTION))) {
    std::memcpy(out, &ds.dsBm, sizeof(BITMAP));
    return int(sizeof(BITMAP));
  }
  ds.dsBmih = b->Header;
  std::memcpy(ds.dsBitfields, b->Masks, sizeof(ds.dsBitfields));
  ds.dshSection = b->Section;
  ds.dsOffset = b->Offset;
  std::memcpy(out, &ds, sizeof ds);
  return int(sizeof(DIBSECTION));
}

BOOL GdiFlush() { return TRUE; }  // drawing is never batched here

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors) {
  HDC__* dc = FindDc(hdc);
  return dc ? ReadTable(dc->Bitmap, start, count, colors) : 0;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
  HDC__* dc = FindDc(hdc);
  return dc ? WriteTable(dc->Bitmap, start, count, colors) : 0;
}

UINT GetDIBSectionColorTable(HBITMAP bmp, UINT start, UINT count, RGBQUAD* colors) {
  return ReadTable(FindBitmap(bmp), start, count, colors);
}

UINT SetDIBSectionColorTable(HBITMAP bmp, UINT start, UINT count, const RGBQUAD* colors) {
  return WriteTable(FindBitmap(bmp), start, count, colors);
}

// ---- copying ---------------------------------------------------------------

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  if (rop != SRCCOPY) return FALSE;
  HDC__* d = FindDc(dest);
  Source s;
  if (!d || !d->Bitmap || !SourceOf(FindDc(src), s)) return FALSE;
  return Copy(*d->Bitmap, x, y, w, h, s, sx, sy);
}

BOOL BltDIBSection(HBITMAP dest, int x, int y, int w, int h, HBITMAP src, int sx, int sy) {
  HBITMAP__* d = FindBitmap(dest);
  HBITMAP__* b = FindBitmap(src);
  if (!d || !b) return FALSE;
  Source s;
  s.Bitmap = b;
  return Copy(*d, x, y, w, h, s, sx, sy);
}

namespace {
// (2i + 1) * sn / 2n for extents up to 2^32: 128 bits hold the product.
int64_t Scale(int64_t i, int64_t sn, int64_t n) {
  return int64_t((__int128(2 * i + 1) * sn) / (2 * __int128(n)));
}
}  // namespace

// Nearest neighbour: destination pixel i of a span of n takes source pixel
// (2i + 1) * sn / 2n, the one under its centre. Negative extents mirror, as
// on the platform.
BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
  if (rop != SRCCOPY) return FALSE;
  HDC__* d = FindDc(dest);
  Source s;
  if (!d || !d->Bitmap || !SourceOf(FindDc(src), s)) return FALSE;
  if (w == sw && h == sh && w > 0 && h > 0) return Copy(*d->Bitmap, x, y, w, h, s, sx, sy);
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return TRUE;

  int64_t X = x, Y = y, W = w, H = h, SX = sx, SY = sy, SW = sw, SH = sh;
  bool flipX = false, flipY = false;
  // A negative extent runs from its start pixel backwards, start included
  // (so x = w - 1, width -w mirrors a w-wide area onto itself).
  if (W < 0) { X += W + 1; W = -W; flipX = !flipX; }
  if (H < 0) { Y += H + 1; H = -H; flipY = !flipY; }
  if (SW < 0) { SX += SW + 1; SW = -SW; flipX = !flipX; }
  if (SH < 0) { SY += SH + 1; SH = -SH; flipY = !flipY; }

  HBITMAP__& db = *d->Bitmap;
  const Span span{std::max<int64_t>(X, 0), std::min<int64_t>(X + W, db.Width),
                  std::max<int64_t>(Y, 0), std::min<int64_t>(Y + H, db.Height)};
  if (span.Empty()) return TRUE;
  const int64_t n = span.X1 - span.X0;
  const int64_t srcW = s.Width();

  std::vector<int64_t> columns;
  std::vector<uint32_t> srcRow, outRow;
  std::unique_ptr<HBITMAP__> snapshot;
  try {
    columns.resize(size_t(n));
    srcRow.resize(size_t(std::max<int64_t>(srcW, 1)));
    outRow.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  for (int64_t i = 0; i < n; ++i) {
    int64_t di = span.X0 + i - X;
    if (flipX) di = W - 1 - di;
    columns[size_t(i)] = SX + Scale(di, SW, W);
  }
  // Stretching a bitmap onto itself reads from a copy of the image.
  if (s.Bitmap == &db) {
    snapshot = std::make_unique<HBITMAP__>();
    HBITMAP__& c = *snapshot;
    c.Width = db.Width;
    c.Height = db.Height;
    c.TopDown = db.TopDown;
    c.Bpp = db.Bpp;
    std::memcpy(c.Masks, db.Masks, sizeof c.Masks);
    c.RowBytes = db.RowBytes;
    c.Table = db.Table;
    const size_t bytes = size_t(db.RowBytes * db.Height);
    c.Bits.reset(new (std::nothrow) uint8_t[bytes]);
    if (!c.Bits) return FALSE;
    c.Pixels = c.Bits.get();
    std::memcpy(c.Pixels, db.Pixels, bytes);
    s.Bitmap = snapshot.get();
  }
  RowReader reader(s);
  RowWriter writer(db);
  int64_t loaded = INT64_MIN;
  for (int64_t yy = span.Y0; yy < span.Y1; ++yy) {
    int64_t dj = yy - Y;
    if (flipY) dj = H - 1 - dj;
    const int64_t syy = SY + Scale(dj, SH, H);
    if (syy != loaded) {
      reader.Read(syy, 0, srcW, srcRow.data());
      loaded = syy;
    }
    for (int64_t i = 0; i < n; ++i) {
      const int64_t c = columns[size_t(i)];
      outRow[size_t(i)] = c >= 0 && c < srcW ? srcRow[size_t(c)] : 0;
    }
    writer.Write(yy, span.X0, n, outRow.data());
  }
  return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  HDC__* dc = FindDc(hdc);
  Source s;
  if (!SourceOf(dc, s)) return CLR_INVALID;
  if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return CLR_INVALID;
  uint32_t c = 0;
  RowReader(s).Read(y, x, 1, &c);
  return RGB(BYTE(c >> 16), BYTE(c >> 8), BYTE(c));
}

// Answers the colour actually stored (the nearest entry, or the colour at
// the section's depth).
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  HDC__* dc = FindDc(hdc);
  if (!dc || !dc->Bitmap) return CLR_INVALID;
  HBITMAP__& b = *dc->Bitmap;
  if (x < 0 || y < 0 || x >= b.Width || y >= b.Height) return CLR_INVALID;
  const uint32_t c = Bgra(GetBValue(color), GetGValue(color), GetRValue(color), 0);
  RowWriter(b).Write(y, x, 1, &c);
  Source s;
  s.Bitmap = &b;
  uint32_t back = 0;
  RowReader(s).Read(y, x, 1, &back);
  return RGB(BYTE(back >> 16), BYTE(back >> 8), BYTE(back));
}

BOOL PatBltWhite(HDC hdc, int x, int y, int w, int h) {
  HDC__* dc = FindDc(hdc);
  if (!dc || !dc->Bitmap) return FALSE;
  HBITMAP__& b = *dc->Bitmap;
  if (w <= 0 || h <= 0) return TRUE;
  const Span s = ClipToBitmap(b, x, y, w, h);
  if (s.Empty()) return TRUE;
  std::vector<uint32_t> white;
  try {
    white.assign(size_t(s.X1 - s.X0), 0x00FFFFFFu);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  // One row is packed through the writer (the nearest palette entry to
  // white is searched once); the others take its bytes: the whole bytes the
  // span covers by copy, the pixels sharing a byte with pixels outside it
  // through the writer again. Every new bitmap is filled this way.
  RowWriter writer(b);
  writer.Write(s.Y0, s.X0, s.X1 - s.X0, white.data());
  if (s.X0 == 0 && s.X1 == b.Width) {
    // Whole rows lie side by side in the bits: the block doubles from one.
    uint8_t* first = b.Row(int(s.Y0));
    uint8_t* base = std::min(first, b.Row(int(s.Y1 - 1)));
    const size_t row = size_t(b.RowBytes), total = size_t(s.Y1 - s.Y0) * row;
    if (first != base) std::memcpy(base, first, row);
    for (size_t done = row; done < total; done *= 2) std::memcpy(base + done, base, std::min(done, total - done));
    return TRUE;
  }
  const int64_t firstByte = (s.X0 * b.Bpp + 7) / 8, endByte = s.X1 * b.Bpp / 8;
  const int64_t headPixels = firstByte * 8 / b.Bpp - s.X0;  // before firstByte
  const int64_t tailStart = std::max(endByte * 8 / b.Bpp, s.X0 + headPixels);
  const uint8_t* model = b.Row(int(s.Y0));
  for (int64_t yy = s.Y0 + 1; yy < s.Y1; ++yy) {
    if (endByte > firstByte)
      std::memcpy(b.Row(int(yy)) + firstByte, model + firstByte, size_t(endByte - firstByte));
    const int64_t head = std::min(headPixels, s.X1 - s.X0);
    if (head > 0) writer.Write(yy, s.X0, head, white.data());
    if (s.X1 > tailStart) writer.Write(yy, tailStart, s.X1 - tailStart, white.data());
  }
  return TRUE;
}

// ---- text ------------------------------------------------------------------

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  HDC__* dc = FindDc(hdc);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->TextColor;
  dc->TextColor = color & 0x00FFFFFF;
  return previous;
}

COLORREF GetTextColor(HDC hdc) {
  HDC__* dc = FindDc(hdc);
  return dc ? dc->TextColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  HDC__* dc = FindDc(hdc);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->BkColor;
  dc->BkColor = color & 0x00FFFFFF;
  return previous;
}

COLORREF GetBkColor(HDC hdc) {
  HDC__* dc = FindDc(hdc);
  return dc ? dc->BkColor : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode) {
  HDC__* dc = FindDc(hdc);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int previous = dc->BkMode;
  dc->BkMode = mode;
  return previous;
}

int GetBkMode(HDC hdc) {
  HDC__* dc = FindDc(hdc);
  return dc ? dc->BkMode : 0;
}

namespace {

size_t TextLength(const char* text, int count) {
  if (!text) return 0;
  return count < 0 ? std::strlen(text) : size_t(count);
}

// The lines of a text: LF ends a line, a CR before it goes with it.
std::vector<std::pair<const char*, size_t>> TextLines(const char* text, size_t n, bool single) {
  std::vector<std::pair<const char*, size_t>> lines;
  if (single) {
    lines.emplace_back(text, n);
    return lines;
  }
  size_t start = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i < n && text[i] != '\n') continue;
    size_t end = i;
    if (end > start && text[end - 1] == '\r') --end;
    lines.emplace_back(text + start, end - start);
    start = i + 1;
  }
  return lines;
}

// One line of text with its top-left corner at (x, y), clipped to clip.
void DrawLine(HBITMAP__& b, const char* text, size_t n, int64_t x, int64_t y, const Span& clip,
              const HDC__& dc) {
  using namespace orvix_gdi;
  const Span span{std::max(x, clip.X0), std::min(x + int64_t(n) * kFontAdvance, clip.X1),
                  std::max(y, clip.Y0), std::min(y + kFontHeight, clip.Y1)};
  if (span.Empty()) return;
  const uint32_t ink = Bgra(GetBValue(dc.TextColor), GetGValue(dc.TextColor), GetRValue(dc.TextColor), 0);
  const uint32_t paper = Bgra(GetBValue(dc.BkColor), GetGValue(dc.BkColor), GetRValue(dc.BkColor), 0);
  const bool opaque = dc.BkMode == OPAQUE;
  Source src;
  src.Bitmap = &b;
  RowReader reader(src);
  RowWriter writer(b);
  std::vector<uint32_t> row(size_t(span.X1 - span.X0));
  for (int64_t yy = span.Y0; yy < span.Y1; ++yy) {
    const int64_t gy = yy - y;
    reader.Read(yy, span.X0, span.X1 - span.X0, row.data());
    for (int64_t xx = span.X0; xx < span.X1; ++xx) {
      const int64_t cx = xx - x;
      const int64_t gx = cx % kFontAdvance;
      const uint8_t* glyph = FontGlyph(static_cast<unsigned char>(text[cx / kFontAdvance]));
      const bool set = gy < kFontGlyphHeight && gx < kFontGlyphWidth &&
                       (glyph[gy] >> (kFontGlyphWidth - 1 - gx) & 1);
      uint32_t& p = row[size_t(xx - span.X0)];
      if (set)
        p = ink;
      else if (opaque)
        p = paper;
    }
    writer.Write(yy, span.X0, span.X1 - span.X0, row.data());
  }
}

}  // namespace

BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size) {
  if (!FindDc(hdc) || !size || (count > 0 && !text)) return FALSE;
  size->cx = LONG(TextLength(text, count) * orvix_gdi::kFontAdvance);
  size->cy = orvix_gdi::kFontHeight;
  return TRUE;
}

int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format) {
  using namespace orvix_gdi;
  HDC__* dc = FindDc(hdc);
  if (!dc || !rect || (count > 0 && !text)) return 0;
  const size_t n = TextLength(text, count);
  const bool single = format & DT_SINGLELINE;
  const auto lines = TextLines(text ? text : "", n, single);
  int64_t widest = 0;
  for (const auto& line : lines) widest = std::max<int64_t>(widest, int64_t(line.second) * kFontAdvance);
  const int64_t height = int64_t(lines.size()) * kFontHeight;
  if (format & DT_CALCRECT) {
    rect->right = LONG(std::min<int64_t>(rect->left + widest, INT32_MAX));
    rect->bottom = LONG(std::min<int64_t>(rect->top + height, INT32_MAX));
    return int(height);
  }
  const int64_t left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
  int64_t y = top;
  if (single && (format & DT_VCENTER))
    y = top + (bottom - top - kFontHeight) / 2;
  else if (single && (format & DT_BOTTOM))
    y = bottom - kFontHeight;
  if (!dc->Bitmap) return int(height);  // nothing to draw on (the screen is read-only)
  HBITMAP__& b = *dc->Bitmap;
  Span clip{0, b.Width, 0, b.Height};
  if (!(format & DT_NOCLIP))
    clip = Span{std::max<int64_t>(left, 0), std::min<int64_t>(right, b.Width),
                std::max<int64_t>(top, 0), std::min<int64_t>(bottom, b.Height)};
  for (const auto& [line, length] : lines) {
    const int64_t w = int64_t(length) * kFontAdvance;
    int64_t x = left;
    if (format & DT_CENTER)
      x = left + (right - left - w) / 2;
    else if (format & DT_RIGHT)
      x = right - w;
    try {
      DrawLine(b, line, length, x, y, clip, *dc);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    y += kFontHeight;
  }
  return int(height);
}

// ---- palettes --------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 256) return nullptr;
  auto* p = new (std::nothrow) HPALETTE__;
  if (!p) return nullptr;
  p->Entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  Register(p);
  return p;
}

UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) {
  HPALETTE__* p = FindPalette(pal);
  if (!p) return 0;
  if (!out) return UINT(p->Entries.size());
  if (start >= p->Entries.size()) return 0;
  const UINT n = UINT(std::min<size_t>(count, p->Entries.size() - start));
  std::copy_n(p->Entries.begin() + start, n, out);
  return n;
}

UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF color) {
  HPALETTE__* p = FindPalette(pal);
  if (!p || p->Entries.empty()) return CLR_INVALID;
  const auto& e = p->Entries;
  return NearestIndex(
      e.size(), [&](size_t i) { return Rgb{e[i].peRed, e[i].peGreen, e[i].peBlue}; },
      GetRValue(color), GetGValue(color), GetBValue(color));
}

HGDIOBJ GetStockObject(int which) {
  switch (which) {
    case DEFAULT_PALETTE: return StockPalette();
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: return StockFont();
    default: return nullptr;
  }
}

// The halftone palette:
//   0..9      the first ten static colours,
//   10..225   the 6x6x6 cube, index 10 + 36 r + 6 g + b for the levels
//             0, 51, 102, 153, 204, 255 of red, green and blue,
//   226..245  twenty greys between the cube's, round(k * 255 / 21) for
//             k = 1..20 (none of them a cube level),
//   246..255  the last ten static colours.
HPALETTE CreateHalftonePalette(HDC hdc) {
  (void)hdc;
  auto* p = new (std::nothrow) HPALETTE__;
  if (!p) return nullptr;
  p->Entries.reserve(256);
  for (int i = 0; i < 10; ++i) p->Entries.push_back(Entry(kStaticColours[size_t(i)]));
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p->Entries.push_back(PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
  for (int k = 1; k <= 20; ++k) {
    const BYTE v = BYTE((k * 255 * 2 + 21) / 42);
    p->Entries.push_back(PALETTEENTRY{v, v, v, 0});
  }
  for (int i = 10; i < 20; ++i) p->Entries.push_back(Entry(kStaticColours[size_t(i)]));
  Register(p);
  return p;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL background) {
  (void)background;
  HDC__* dc = FindDc(hdc);
  HPALETTE__* p = FindPalette(pal);
  if (!dc || !p) return nullptr;
  HPALETTE__* previous = dc->Palette;
  if (previous) --previous->Selections;
  dc->Palette = p;
  ++p->Selections;
  return previous;
}

UINT RealizePalette(HDC hdc) {
  HDC__* dc = FindDc(hdc);
  return dc && dc->Palette ? UINT(dc->Palette->Entries.size()) : 0;
}

// ---- the screen ------------------------------------------------------------

HDC GetDC(HWND hwnd) {
  if (hwnd) return nullptr;  // we have no windows; only the screen has a DC
  auto* dc = new (std::nothrow) HDC__;
  if (!dc) return nullptr;
  dc->Screen = true;
  dc->Source = GetScreenSource();
  dc->Palette = StockPalette();
  dc->Font = StockFont();
  Register(dc);
  return dc;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  (void)hwnd;
  HDC__* dc = FindDc(hdc);
  if (!dc || !dc->Screen) return 0;
  return DeleteDC(hdc) ? 1 : 0;
}

// Memory DCs answer for the display they are compatible with, as on the
// platform.
int GetDeviceCaps(HDC hdc, int index) {
  HDC__* dc = FindDc(hdc);
  if (!dc) return 0;
  std::shared_ptr<IScreenSource> screen = dc->Screen ? dc->Source : GetScreenSource();
  if (!screen) return 0;
  const int bpp = screen->BitsPerPixel();
  switch (index) {
    case HORZRES: return screen->Width();
    case VERTRES: return screen->Height();
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    case NUMCOLORS: return bpp <= 8 ? 1 << bpp : -1;
    case SIZEPALETTE: return bpp <= 8 ? 1 << bpp : 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT | (bpp <= 8 ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

// ---- kernel ----------------------------------------------------------------

// Rounds half away from zero; -1 for a zero divisor or a result beyond 32 bits.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t product = int64_t(number) * numerator;
  const int64_t absProduct = product < 0 ? -product : product;
  const int64_t absDen = denominator < 0 ? -int64_t(denominator) : int64_t(denominator);
  const int64_t q = (absProduct + absDen / 2) / absDen;
  const int64_t r = ((product < 0) != (denominator < 0)) ? -q : q;
  if (r > INT32_MAX || r < INT32_MIN) return -1;
  return int(r);
}
