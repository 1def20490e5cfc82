// Helpers that the effect routines of TBmp share; private to effects/.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Bmp_.h"

// The row kernels are built twice, for the baseline processor and with
// AVX2; which copies run is chosen once, when the library loads: AVX2 where
// the processor has it, unless the environment variable
// ORVIX_EFFECTS_KERNELS is "baseline" (so that the baseline copies can be
// tested on any machine).
#if defined(__x86_64__) && defined(__GNUC__)
#define BMP_HAS_AVX2_KERNELS 1
#define BMP_AVX2_KERNEL __attribute__((target("avx2")))
#else
#define BMP_HAS_AVX2_KERNELS 0
#endif

namespace bmp_detail {

// "avx2" or "baseline": the copies of the row kernels that run.
const char* RowKernels();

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

// ---- the hue shift in integers ------------------------------------------------
//
// The hue shift is defined by the HSL conversions in doubles (HSL_.h): hue
// index n = round(h * 359) of the pixel, turned by the shift modulo 360, and
// the colour of hue n / 359 at the pixel's saturation and lightness. Worked
// out in exact fractions that comes to small integers: with mx, mn the
// largest and smallest channel and d = mx - mn, the hue index is
// round(359 num / 6d) for the position num in 0 .. 6d - 1 along the six
// sides of the colour hexagon, and the new colour has one channel mx, one mn
// and the third mn + round(d F / 359) for F in 0 .. 359, which channel being
// which given by the sixth n / 60 of the turn. None of these quotients lies
// within 1/3060 of a rounding boundary except the exact half at num = 3d,
// where round-half-up gives the even 180 as the doubles do, so float steps
// with a small bias give exactly the quotients; the effects' tests check
// every colour and every turn against the doubles.

// The hue index round(h * 359) of the pixel (B low, then G, then R); 0 for
// greys.
inline int HueIndex(int r, int g, int b) {
  const int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b)), d = mx - mn;
  // The sides in the order the conversion tests them: red largest first,
  // then green.
  int num = 4 * d + r - g;
  num = g == mx ? 2 * d + b - r : num;
  num = r == mx ? g - b : num;
  num += num < 0 ? 6 * d : 0;
  // 359 num / 6d lies at least 1/(12 d) > 3e-4 from every half but 179.5,
  // and the float steps err by under 1e-4: a bias of 1.5e-4 above the half
  // rounds 179.5 up and moves no other quotient across a boundary.
  return int(float(num) * ((359.0f / 6.0f) / float(std::max(d, 1))) + 0.50015f);
}

// The pixel with its hue index turned to (index + turn) mod 360, turn in
// 0..359; alpha 0. Written without branches so that a loop over a row
// vectorises.
inline uint32_t HueShiftPixel(uint32_t p, int turn) {
  const int b = int(p & 0xFF), g = int((p >> 8) & 0xFF), r = int((p >> 16) & 0xFF);
  const int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b)), d = mx - mn;
  int n = HueIndex(r, g, b) + turn;
  n -= n >= 360 ? 360 : 0;
  // F = |6n - 718 k| for the nearest side boundary k; the middle channel
  // mn + round(d F / 359) = mn + floor((2 d F + 359) / 718), a quotient at
  // least 1/718 from an integer since the numerator is odd.
  const int base = 718 * (int(n >= 60) + int(n >= 180) + int(n >= 300));
  const int f = std::abs(6 * n - base);
  const int mid = mn + int((float(d) * float(f) * 2.0f + 359.0f) * (1.0f / 718.0f) + 0.0004f);
  // Sixths 0..5 of the turn: red, green, blue as (mx, mid, mn), (mid, mx,
  // mn), (mn, mx, mid), (mn, mid, mx), (mid, mn, mx), (mx, mn, mid).
  auto pick = [&](bool top, bool bottom) {
    const int t = -int(top), u = -int(bottom);
    return uint32_t((mx & t) | (mn & u) | (mid & ~(t | u)));
  };
  const uint32_t R = pick(unsigned(n - 60) >= 240u, unsigned(n - 120) < 120u);
  const uint32_t G = pick(unsigned(n - 60) < 120u, n >= 240);
  const uint32_t B = pick(unsigned(n - 180) < 120u, n < 120);
  return R << 16 | G << 8 | B;
}

}  // namespace bmp_detail
