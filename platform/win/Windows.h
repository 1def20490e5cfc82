// The small part of the Windows API that the Xtras call: GDI (DIB sections,
// memory DCs, BitBlt, palettes, the screen DC), a few kernel helpers.
// Written from what the Xtras expect of these calls; handles are opaque
// pointers to objects of our own GDI (see Gdi.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "BitmapLimits.h"

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using BOOL = int;
using COLORREF = uint32_t;  // 0x00BBGGRR
using LPVOID = void*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Any GDI object; the typed handles below convert to it as on the platform.
using HGDIOBJ = void*;
struct HBITMAP__;
struct HDC__;
struct HPALETTE__;
struct HFONT__;
struct HWND__;
struct HINSTANCE__;
using HBITMAP = HBITMAP__*;
using HDC = HDC__*;
using HPALETTE = HPALETTE__*;
using HFONT = HFONT__*;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HANDLE = void*;

#pragma pack(push, 1)
struct RECT {
  LONG left, top, right, bottom;
};
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];  // palNumEntries entries follow
};
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // > 0: rows bottom-up; < 0: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];  // colour table, or three DWORD masks for BI_BITFIELDS
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4 && sizeof(PALETTEENTRY) == 4);
static_assert(sizeof(LOGPALETTE) == 8);

// GetObject on a DIB section fills this (natural alignment, not a file record).
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;  // biHeight keeps the sign the section was made with
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int SIZEPALETTE = 104;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_STRETCHBLT = 0x0800;

constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_PALETTE = 15;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr BYTE PC_RESERVED = 0x01;
constexpr BYTE PC_EXPLICIT = 0x02;
constexpr BYTE PC_NOCOLLAPSE = 0x04;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return BYTE(c); }
inline constexpr BYTE GetGValue(COLORREF c) { return BYTE(c >> 8); }
inline constexpr BYTE GetBValue(COLORREF c) { return BYTE(c >> 16); }

// --- GDI -------------------------------------------------------------------
// Every bitmap of our GDI is a DIB section. A DIB section keeps its pixel
// rows in the order its header asked for: bottom-up for a positive
// biHeight, top-down for a negative one, each row padded to 4 bytes.
// Our sections are capped like TBitmap: each side at most GdiMaxBitmapSide,
// the pixel count at most GdiMaxBitmapPixels (BitmapLimits.h); larger
// requests answer 0.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// Our own, beside it: a section over rows its caller keeps, laid out as the
// header says, for a caller that only reads them (nothing is drawn into it)
// and keeps them until the section is deleted, which leaves them. 0 for what
// CreateDIBSection refuses.
HBITMAP CreateDIBSectionOver(const BITMAPINFO* bmi, const void* bits);
// Our own, beside it: CreateDIBSection for a caller that writes every pixel
// before anything reads one. The rows are not cleared (a fresh image's pages
// are first touched by the caller's own writes); only each row's bytes past
// its last whole byte of pixels start zero, so the padding reads as it does
// in any section. 0 for what CreateDIBSection refuses.
HBITMAP CreateDIBSectionForOverwrite(const BITMAPINFO* bmi, void** bits);
HDC CreateCompatibleDC(HDC hdc);  // a memory DC; hdc may be 0 or any DC
BOOL DeleteDC(HDC hdc);
// Bitmaps only; answers the previous one. A memory DC starts without a
// bitmap, and selecting 0 deselects the current one (our DCs have no stock
// bitmap to put back).
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
BOOL DeleteObject(HGDIOBJ obj);  // a bitmap still selected into a DC is not deleted
int GetObject(HGDIOBJ obj, int size, void* out);  // DIBSECTION/BITMAP for bitmaps, WORD count for palettes
BOOL GdiFlush();
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors);
UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors);
// SRCCOPY between any two depths. Pixels of the source outside its bitmap
// read as black with alpha 0. Into a 32-bit destination the alpha byte is
// copied from a 32-bit source and is 0 from every other depth; into a
// paletted destination each colour is mapped to the nearest entry.
BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop);
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL PatBltWhite(HDC hdc, int x, int y, int w, int h);  // our helper: fills white, alpha 0
// Our helpers for code that owns DIB sections which may be selected into a
// DC it does not know (the platform would need that DC): BitBlt SRCCOPY and
// the colour table, straight on the sections.
BOOL BltDIBSection(HBITMAP dest, int x, int y, int w, int h, HBITMAP src, int sx, int sy);
UINT GetDIBSectionColorTable(HBITMAP bmp, UINT start, UINT count, RGBQUAD* colors);
UINT SetDIBSectionColorTable(HBITMAP bmp, UINT start, UINT count, const RGBQUAD* colors);

constexpr UINT OBJ_BITMAP = 7;
constexpr UINT OBJ_PAL = 5;
constexpr UINT OBJ_FONT = 6;

HPALETTE CreatePalette(const LOGPALETTE* lp);
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF color);
// DEFAULT_PALETTE: the 20 static colours; SYSTEM_FONT, DEFAULT_GUI_FONT:
// the one font (see "text" below).
HGDIOBJ GetStockObject(int which);
HPALETTE CreateHalftonePalette(HDC hdc);  // 256 entries: the static colours around a 6x6x6 cube
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL background);
UINT RealizePalette(HDC hdc);

// --- text -------------------------------------------------------------------
// Every DC starts with the stock font (the only one: a fixed-pitch bitmap
// font of our own, cells of 6 by 8 pixels, see SystemFont.h), black text,
// a white background colour and the OPAQUE background mode, as on the
// platform. Text pixels are written with alpha 0.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC hdc, COLORREF color);  // the previous one; CLR_INVALID for a bad DC
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);  // the previous mode; 0 for a bad DC or mode
int GetBkMode(HDC hdc);
// count -1: up to the NUL.
BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size);
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
// Draws text into rect (right and bottom exclusive), clipped to it unless
// DT_NOCLIP. Without DT_SINGLELINE each LF (or CR LF) starts a line; the
// vertical placement flags need DT_SINGLELINE, as on the platform. In the
// OPAQUE mode each line's cells are filled with the background colour
// first. DT_CALCRECT draws nothing and sets rect's right and bottom to the
// text's extent. Answers the height of the text, 0 on failure.
int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format);

// --- resources -----------------------------------------------------------------
// A module's resources, as its resource script lists them: on the platform
// the linker puts them into the module; here a module hands its (generated)
// table to the platform when it loads. A bitmap resource is a packed DIB.
constexpr UINT RT_BITMAP = 2;
struct RESOURCEENTRY {
  UINT Type;
  UINT Id;
  const BYTE* Data;
  DWORD Size;
};
inline const char* MAKEINTRESOURCE(WORD id) { return reinterpret_cast<const char*>(uintptr_t(id)); }
inline bool IS_INTRESOURCE(const char* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }
// The table stays the caller's and must outlive its use; null: none.
void SetModuleResources(const RESOURCEENTRY* table, size_t count);
// moduleName 0: this module (the one whose copy of the platform this is).
HINSTANCE GetModuleHandle(const char* moduleName);
// The runtime's HInstance: this module.
inline HINSTANCE HInstance() { return GetModuleHandle(nullptr); }
// The bitmap resource as a new DIB section at the resource's own depth
// (with its colour table); 0 when the module has no such resource or it is
// damaged. Resources are named by number only (MAKEINTRESOURCE).
HBITMAP LoadBitmap(HINSTANCE instance, const char* name);

// The screen: GetDC(0) answers a DC over the host's screen (see Screen.h).
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
int GetDeviceCaps(HDC hdc, int index);

// --- kernel ---------------------------------------------------------------
int MulDiv(int number, int numerator, int denominator);  // rounded; -1 on a zero divisor
DWORD GetTickCount();

// --- global memory (GlobalMem.cpp) -----------------------------------------
// Moveable and fixed blocks as the DIB code uses them. A fixed block's
// handle is its address; a moveable block must be locked to be used (our
// blocks never move, the lock count is kept for GlobalFlags-like checks).
using HGLOBAL = void*;
using SIZE_T = size_t;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);  // 0 when the memory cannot be had
LPVOID GlobalLock(HGLOBAL mem);                 // 0 for an unknown handle
BOOL GlobalUnlock(HGLOBAL mem);                 // TRUE while the block stays locked
HGLOBAL GlobalFree(HGLOBAL mem);                // 0 on success, else the handle
SIZE_T GlobalSize(HGLOBAL mem);                 // 0 for an unknown handle
HGLOBAL GlobalHandle(const void* mem);          // the handle of a locked address
// Our own, for a caller about to write a large fresh block whole (a new
// image and its copies): the memory behind the block's whole pages is made
// present with one request instead of a fault at each page its first write
// touches. The contents do not change; small blocks, and a system that
// cannot do it, are left as they are.
void CommitMemory(void* block, SIZE_T bytes);
// --- end of global memory --------------------------------------------------
