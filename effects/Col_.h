// A colour with alpha in the pixel-value layout A<<24 | B<<16 | G<<8 | R.
#pragma once

#include <cstdint>

class TColorAlpha {
 public:
  uint32_t Color = 0;

  uint8_t GetAlpha() const { return uint8_t(Color >> 24); }
  uint8_t GetBlue() const { return uint8_t(Color >> 16); }
  uint8_t GetGreen() const { return uint8_t(Color >> 8); }
  uint8_t GetRed() const { return uint8_t(Color); }
  void SetAlpha(uint8_t a) { Color = (Color & 0x00FFFFFFu) | (uint32_t(a) << 24); }

  // Lays c over the stored colour with the stored alpha as its weight. The
  // weights are A and 256 - A over 256, so full alpha still keeps 1/256 of
  // the stored colour. The result has alpha 0.
  uint32_t Blend(uint32_t c) const;
};
