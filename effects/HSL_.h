// Conversions between 24-bit RGB colours (red in the low byte) and hue,
// saturation and lightness, each a double in 0..1 (a hue of 1 is a full turn).
#pragma once

#include <cstdint>

// Each channel rounded to the nearest integer (halves to even) but not yet
// cut to a byte: with S or L outside 0..1 it may lie outside 0..255.
struct THSLChannels {
  int32_t R, G, B;
};
THSLChannels HSLToRGBChannels(double h, double s, double l);

// The channels packed red low, each taken modulo 256.
uint32_t HSLToRGB(double h, double s, double l);
void RGBToHSL(uint32_t color, double& h, double& s, double& l);
