#include "graphicio/gfx/gfx_syswrapper.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace gfx {

namespace {

struct DIBLayout {
  int64_t HeaderSize;
  int64_t RowBytes;
  int64_t Height;
  int ColorCount;
  bool Masks;
};

bool Layout(HBITMAP Bitmap, DIBSECTION& ds, DIBLayout& out) {
  if (!Bitmap) return false;
  std::memset(&ds, 0, sizeof ds);
  if (::GetObject(Bitmap, sizeof ds, &ds) < int(sizeof ds)) return false;
  if (!ds.dsBm.bmBits || ds.dsBm.bmWidth <= 0 || ds.dsBm.bmHeight == 0) return false;
  const int bpp = ds.dsBm.bmBitsPixel;
  out.ColorCount = bpp <= 8 ? 1 << bpp : 0;
  out.Masks = ds.dsBmih.biCompression == BI_BITFIELDS;
  out.HeaderSize = int64_t(sizeof(BITMAPINFOHEADER)) + int64_t(out.ColorCount) * 4 + (out.Masks ? 12 : 0);
  out.RowBytes = (int64_t(ds.dsBm.bmWidth) * bpp + 31) / 32 * 4;
  out.Height = ds.dsBm.bmHeight < 0 ? -int64_t(ds.dsBm.bmHeight) : ds.dsBm.bmHeight;
  return true;
}

}  // namespace

bool GetDIBSizes(HBITMAP Bitmap, int64_t& InfoHeaderSize, int64_t& ImageSize) {
  DIBSECTION ds;
  DIBLayout l;
  if (!Layout(Bitmap, ds, l)) return false;
  InfoHeaderSize = l.HeaderSize;
  ImageSize = l.RowBytes * l.Height;
  return true;
}

bool GetDIB(HBITMAP Bitmap, HPALETTE Palette, void* BitmapInfo, void* Bits) {
  DIBSECTION ds;
  DIBLayout l;
  if (!Layout(Bitmap, ds, l) || !BitmapInfo || !Bits) return false;
  ::GdiFlush();
  auto* head = static_cast<uint8_t*>(BitmapInfo);
  std::memset(head, 0, size_t(l.HeaderSize));
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = ds.dsBm.bmWidth;
  h.biHeight = LONG(l.Height);
  h.biPlanes = 1;
  h.biBitCount = ds.dsBm.bmBitsPixel;
  h.biCompression = l.Masks ? BI_BITFIELDS : BI_RGB;
  h.biSizeImage = l.RowBytes * l.Height <= std::numeric_limits<DWORD>::max()
                      ? DWORD(l.RowBytes * l.Height) : 0;
  h.biClrUsed = DWORD(l.ColorCount);
  std::memcpy(head, &h, sizeof h);
  uint8_t* table = head + sizeof h;
  if (l.Masks) {
    std::memcpy(table, ds.dsBitfields, 12);
  } else if (l.ColorCount > 0 && Palette) {
    PALETTEENTRY entries[256];
    const UINT n = ::GetPaletteEntries(Palette, 0, UINT(l.ColorCount), entries);
    for (UINT i = 0; i < n && i < UINT(l.ColorCount); ++i) {
      table[4 * i] = entries[i].peBlue;
      table[4 * i + 1] = entries[i].peGreen;
      table[4 * i + 2] = entries[i].peRed;
      table[4 * i + 3] = 0;
    }
  }
  const int64_t srcStride = ds.dsBm.bmWidthBytes > 0 ? ds.dsBm.bmWidthBytes : l.RowBytes;
  const size_t copy = size_t(std::min(srcStride, l.RowBytes));
  const bool srcBottomUp = ds.dsBmih.biHeight >= 0;
  const auto* src = static_cast<const uint8_t*>(ds.dsBm.bmBits);
  auto* dst = static_cast<uint8_t*>(Bits);
  for (int64_t row = 0; row < l.Height; ++row) {
    const int64_t from = srcBottomUp ? row : l.Height - 1 - row;
    std::memcpy(dst + row * l.RowBytes, src + from * srcStride, copy);
  }
  return true;
}

HPALETTE CopyPalette(HPALETTE Palette) {
  if (!Palette) return nullptr;
  WORD count = 0;
  if (::GetObject(Palette, sizeof count, &count) <= 0 || count == 0) return nullptr;
  if (count > 256) count = 256;
  alignas(LOGPALETTE) uint8_t record[sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY)] = {};
  auto* lp = reinterpret_cast<LOGPALETTE*>(record);
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(::GetPaletteEntries(Palette, 0, count, lp->palPalEntry));
  if (lp->palNumEntries == 0) return nullptr;
  return ::CreatePalette(lp);
}

HDC GetDC(HWND Wnd) { return ::GetDC(Wnd); }
int ReleaseDC(HWND Wnd, HDC DC) { return ::ReleaseDC(Wnd, DC); }
bool DeleteObject(HGDIOBJ Object) { return ::DeleteObject(Object) != FALSE; }
UINT GetPaletteEntries(HPALETTE Palette, UINT Start, UINT Count, PALETTEENTRY* Entries) {
  return ::GetPaletteEntries(Palette, Start, Count, Entries);
}
HPALETTE CreatePalette(const LOGPALETTE* Record) { return ::CreatePalette(Record); }
HPALETTE CreateHalftonePalette(HDC DC) { return ::CreateHalftonePalette(DC); }
HGDIOBJ GetStockObject(int Which) { return ::GetStockObject(Which); }
int GetObject(HGDIOBJ Object, int Size, void* Out) { return ::GetObject(Object, Size, Out); }
bool GdiFlush() { return ::GdiFlush() != FALSE; }

void* GlobalAllocPtr(UINT Flags, int64_t Bytes) {
  if (Bytes < 0 || uint64_t(Bytes) > std::numeric_limits<SIZE_T>::max()) return nullptr;
  HGLOBAL h = ::GlobalAlloc(Flags, SIZE_T(Bytes));
  if (!h) return nullptr;
  void* p = ::GlobalLock(h);
  if (!p) ::GlobalFree(h);
  return p;
}

void GlobalFreePtr(void* Pointer) {
  if (!Pointer) return;
  HGLOBAL h = ::GlobalHandle(Pointer);
  if (!h) return;
  ::GlobalUnlock(h);
  ::GlobalFree(h);
}

}  // namespace gfx
