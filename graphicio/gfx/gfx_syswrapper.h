// One-line wrappers of the system calls the colour-reduction modules make,
// so that every call into the platform goes through one place.
#pragma once

#include <cstdint>

#include "platform/win/Windows.h"

namespace gfx {

// Bytes of the header with its colour table (or bit masks), and of the
// pixel rows, of a DIB of the bitmap in its own format; false when the
// handle is not a DIB section.
bool GetDIBSizes(HBITMAP Bitmap, int64_t& InfoHeaderSize, int64_t& ImageSize);
// Fills BitmapInfo (InfoHeaderSize bytes) and Bits (ImageSize bytes) with
// the bitmap in its own format, rows bottom-up; a colour table is taken
// from Palette. False when the handle is not a DIB section.
bool GetDIB(HBITMAP Bitmap, HPALETTE Palette, void* BitmapInfo, void* Bits);
// A new palette with the entries of Palette; 0 when it is not a palette.
HPALETTE CopyPalette(HPALETTE Palette);

HDC GetDC(HWND Wnd);
int ReleaseDC(HWND Wnd, HDC DC);
bool DeleteObject(HGDIOBJ Object);
UINT GetPaletteEntries(HPALETTE Palette, UINT Start, UINT Count, PALETTEENTRY* Entries);
HPALETTE CreatePalette(const LOGPALETTE* Record);
HPALETTE CreateHalftonePalette(HDC DC);
HGDIOBJ GetStockObject(int Which);
int GetObject(HGDIOBJ Object, int Size, void* Out);
bool GdiFlush();

// Moveable global memory handed out locked, and given back by its address.
void* GlobalAllocPtr(UINT Flags, int64_t Bytes);
void GlobalFreePtr(void* Pointer);

}  // namespace gfx
