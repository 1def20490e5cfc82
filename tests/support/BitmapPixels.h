// TBitmap pixels as RGBA, read straight from the scan lines and the palette
// (no conversion of the platform layer involved), for comparing a bitmap
// with what an independent tool decoded.
#pragma once

#include <array>

#include "tests/support/TestSupport.h"

class TBitmap;

namespace orvix::test {

// Paletted formats through the palette, 15/16 bits widened as v << 3 | v >> 2
// (6 bits: v << 2 | v >> 4), 24 bits opaque, 32 bits with the alpha byte as
// stored.
RgbaImage BitmapToRgba(TBitmap& bitmap);

// Largest difference of any R, G or B sample (alpha too when withAlpha),
// after both sides were cut to the top bits of each channel (red, green,
// blue, then alpha); INT_MAX when the sizes differ.
int MaxDifference(const RgbaImage& a, const RgbaImage& b, bool withAlpha,
                  std::array<int, 3> bits = {8, 8, 8}, int alphaBits = 8);
// Mean absolute difference of the R, G and B samples (sizes must agree).
double MeanDifference(const RgbaImage& a, const RgbaImage& b);

}  // namespace orvix::test
