// Helpers that the effect routines of TBmp share; private to effects/.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Bmp_.h"

namespace bmp_detail {

// The source rectangle whose destinations lie inside Dest, computed in 64
// bits so that no offset can overflow.
struct TSpan {
  int x0, x1, y0, y1;  // inclusive; empty when x1 < x0 or y1 < y0
  bool Empty() const { return x1 < x0 || y1 < y0; }
};

inline TSpan SourceSpan(int x, int y, int srcW, int srcH, int dstW, int dstH) {
  const int64_t x0 = std::max<int64_t>(0, -int64_t(x));
  const int64_t x1 = std::min<int64_t>(int64_t(srcW) - 1, int64_t(dstW) - x - 1);
  const int64_t y0 = std::max<int64_t>(0, -int64_t(y));
  const int64_t y1 = std::min<int64_t>(int64_t(srcH) - 1, int64_t(dstH) - y - 1);
  if (x1 < x0 || y1 < y0) return {0, -1, 0, -1};
  return {int(x0), int(x1), int(y0), int(y1)};
}

// Asking for row 0 also brings each row table up to date.
inline bool Both32(TBmp* self, TBmp* dest) {
  return self->PixelFormat() == pf32bit && dest->PixelFormat() == pf32bit && self->ScanLine(0) &&
         dest->ScanLine(0);
}

// The transparent colour as the low three bytes of a pixel in memory order
// (B low, then G, then R).
inline uint32_t TransparentKey(const TBitmap& bmp) {
  const uint32_t c = uint32_t(bmp.TransparentColor());
  return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

inline uint32_t* Row(TBmp* bmp, int row) { return reinterpret_cast<uint32_t*>(bmp->ScanLine(row)); }

}  // namespace bmp_detail
