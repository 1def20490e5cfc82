// The TIFF writer: a bitmap as a little-endian, uncompressed, single-strip
// TIFF file in one of three layouts (bilevel, palette, RGB).
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

// Writes Bitmap at the stream's position; every offset in the file counts
// from there, and the stream is left at the file's end. A bitmap without an
// image, or of 15 or 16 bits, writes nothing. A failed write raises.
void WriteTiffToStream(TStream& Stream, TBitmap& Bitmap);
