// The writers' rule for 32-bit images whose alpha bytes are all zero.
#include "codecs/ImageFormats.h"

bool AlphaAllZero(TBitmap& bitmap) {
  // pfDevice has the 32-bit layout too.
  if ((bitmap.PixelFormat() != pf32bit && bitmap.PixelFormat() != pfDevice) || bitmap.Empty()) return false;
  const int width = bitmap.Width();
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < width; ++x)
      if (row[4 * x + 3] != 0) return false;
  }
  return true;
}
