// What makes a DIB's bit-field masks usable, shared by the platform's DIB
// reader and the host's image check, so that the host never accepts an
// image the Xtras cannot read back.
#pragma once

#include <bit>
#include <cstdint>

// One run of set bits, not empty.
inline bool ContiguousMask(uint32_t m) {
  if (m == 0) return false;
  const uint32_t shifted = m >> std::countr_zero(m);
  return (shifted & (shifted + 1)) == 0;
}

// Red, green and blue masks must each be one run of bits inside the pixel;
// an alpha mask of 0 means no alpha, any other must be one too; no two may
// share a bit.
inline bool ValidBitFieldMasks(const uint32_t masks[4], unsigned bitsPerPixel) {
  const uint32_t limit = bitsPerPixel == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  uint32_t seen = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t m = masks[i];
    if (i == 3 && m == 0) continue;
    if (!ContiguousMask(m) || (m & ~limit) != 0 || (m & seen) != 0) return false;
    seen |= m;
  }
  return true;
}
