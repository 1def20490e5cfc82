// Colour reduction of a 24-bit bitmap to an 8-bit paletted one: the palette
// is optimised from the image, fixed, or the caller's, and pixels are mapped
// to it by nearest colour or by error diffusion.
#pragma once

#include <cstdint>

#include "platform/vcl/Graphics.h"
#include "platform/win/Windows.h"

using TPaletteKind = uint8_t;
using TDitherKind = uint8_t;

// Source must be 24 bits per pixel (except for palette mode 0, which makes
// Dest a 24-bit copy). Bits (1..8) is read by palette mode 7 only,
// CustomPalette (0 for none) by palette mode 9 only; it stays the caller's.
void QuantizeBitmap(TBitmap* Source, TBitmap* Dest, TPaletteKind PaletteMode,
                    TDitherKind DitherMode, int32_t Bits, HPALETTE CustomPalette);
