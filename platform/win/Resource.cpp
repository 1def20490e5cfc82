// The module's resources: the table its library hands over at load, and
// LoadBitmap over it. Each Xtra carries its own copy of the platform, so
// "this module" is the library this copy is linked into.
#include <cstring>

#include "platform/win/Windows.h"

namespace {

const RESOURCEENTRY* gTable = nullptr;
size_t gCount = 0;

// The handle of this module: an address of its own, never a library handle.
char gModuleTag;
HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&gModuleTag); }

const RESOURCEENTRY* Find(UINT type, UINT id) {
  for (size_t i = 0; i < gCount; ++i)
    if (gTable[i].Type == type && gTable[i].Id == id) return &gTable[i];
  return nullptr;
}


}  // namespace

void SetModuleResources(const RESOURCEENTRY* table, size_t count) {
  gTable = table;
  gCount = table ? count : 0;
}

HINSTANCE GetModuleHandle(const char* moduleName) { return moduleName ? nullptr : ThisModule(); }

// The resource's header decides everything: a packed DIB with the 40-byte
// header, an uncompressed depth CreateDIBSection takes, a colour table and
// rows that are all there.
HBITMAP LoadBitmap(HINSTANCE instance, const char* name) {
  if (instance != ThisModule() || !IS_INTRESOURCE(name)) return nullptr;
  const RESOURCEENTRY* r = Find(RT_BITMAP, UINT(reinterpret_cast<uintptr_t>(name)));
  if (!r || !r->Data || r->Size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, r->Data, sizeof h);
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || h.biPlanes != 1) return nullptr;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  const int64_t width = h.biWidth;
  const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  if (width <= 0 || height <= 0 || width > GdiMaxBitmapSide || height > GdiMaxBitmapSide ||
      width * height > GdiMaxBitmapPixels)
    return nullptr;
  const uint64_t full = bpp <= 8 ? uint64_t(1) << bpp : 0;
  const uint64_t colours = bpp <= 8 ? (h.biClrUsed == 0 ? full : h.biClrUsed) : 0;
  if (colours > full) return nullptr;
  const uint64_t rowBytes = (uint64_t(width) * uint64_t(bpp) + 31) / 32 * 4;
  const uint64_t bitsOffset = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
  const uint64_t bitsBytes = rowBytes * uint64_t(height);
  if (bitsOffset + bitsBytes > r->Size) return nullptr;
  // The header and its colour table as CreateDIBSection reads them.
  alignas(BITMAPINFO) BYTE info[sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)];
  std::memcpy(info, r->Data, size_t(bitsOffset));
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS, &bits,
                                 nullptr, 0);
  if (!bmp || !bits) return nullptr;
  std::memcpy(bits, r->Data + bitsOffset, size_t(bitsBytes));
  return bmp;
}
