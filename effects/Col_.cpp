#include "Col_.h"

uint32_t TColorAlpha::Blend(uint32_t c) const {
  const uint32_t a = GetAlpha();
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t s = (Color >> shift) & 0xFF;
    const uint32_t v = (c >> shift) & 0xFF;
    result |= (((a * v + (256 - a) * s) >> 8) & 0xFF) << shift;
  }
  return result;
}
