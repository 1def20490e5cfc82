// Windows BMP data: the file form (14-byte file header) and the packed DIB
// form (info header, colour table, bits) that member media carry.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Classes.h"

class TBitmap;

// Reads a packed DIB: BITMAPINFOHEADER (or the 12-byte core header, or the
// longer V4/V5 headers), colour table, pixels. 1/4/8 bits with short colour
// tables, 16 bits 5-5-5 and bit fields, 24, 32 (BI_RGB and bit fields),
// RLE4/RLE8, bottom-up and top-down. 16-bit bit fields of 5-6-5 give pf16bit,
// 5-5-5 data (BI_RGB or its bit fields) pf15bit, other 16-bit bit fields
// pf24bit (pf32bit when they have an alpha mask) so that no channel loses
// bits; 32 bits give pf32bit with the alpha bytes as stored. Raises
// EInvalidGraphic "Bitmap image is not valid" for anything damaged or
// unsupported, EOutOfResources "Bitmap image is too large" for sizes over
// TBitmap's limits, EReadError "Stream read error" when data is missing.
void ReadDIB(std::span<const uint8_t> dib, TBitmap& bitmap);
// Reads a BMP file ("BM" header, then a packed DIB) from the stream's position.
void ReadBMP(TStream& stream, TBitmap& bitmap);

// Packs the bitmap at its own depth: 40-byte header, BI_RGB (BI_BITFIELDS for
// pf16bit's 5-6-5), 5000 pixels per metre both ways, the colour table the
// depth needs, bottom-up rows. widened: a 24-bit bitmap is packed as
// SetPixelFormat(pf32bit) would have made it, a row at a time, with no
// converted copy of the image.
std::vector<uint8_t> WriteDIB(TBitmap& bitmap, bool widened = false);
// Writes a BMP file: file header and WriteDIB. widened: a 24-bit bitmap is
// written as the 32-bit file SetPixelFormat(pf32bit) would give, a row at a
// time.
void WriteBMP(TStream& stream, TBitmap& bitmap, bool widened = false);
