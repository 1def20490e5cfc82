// The one font of our GDI, the stock font every DC starts with: a fixed-pitch
// bitmap font of 5 by 7 pixel glyphs for the printable ASCII characters, so
// that text comes out the same on every machine and needs no font files.
#pragma once

#include <cstdint>

namespace orvix_gdi {

constexpr int kFontGlyphWidth = 5;
constexpr int kFontGlyphHeight = 7;
// A character cell: the glyph with one blank column to its right and one
// blank row below, so that neighbouring characters and lines never touch.
constexpr int kFontAdvance = 6;
constexpr int kFontHeight = 8;
constexpr int kFontFirstChar = 0x20;
constexpr int kFontLastChar = 0x7E;

// Row r of a glyph, bit 4 the leftmost pixel. Characters outside the range
// draw as '?'.
const uint8_t* FontGlyph(unsigned char c);

}  // namespace orvix_gdi
