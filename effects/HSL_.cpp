#include "HSL_.h"

#include <cmath>

#include "Lib_.h"

namespace {

// Rounds to the nearest integer, an exact half to the even neighbour (the
// default rounding mode, which nothing in the process changes).
int32_t RoundEven(double v) { return int32_t(std::nearbyint(v)); }

double Channel(double m1, double m2, double h) {
  if (h < 0)
    h = h + 1;
  else if (h > 1)
    h = h - 1;
  // The tests are on 6h, 2h and 3h, not on h against 1/6, 1/2 and 2/3: the
  // products round differently near the boundaries.
  if (6 * h < 1) return m1 + (m2 - m1) * h * 6;
  if (2 * h < 1) return m2;
  if (3 * h < 2) return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
  return m1;
}

}  // namespace

THSLChannels HSLToRGBChannels(double h, double s, double l) {
  if (s == 0) {
    const int32_t v = RoundEven(l * 255);
    return {v, v, v};
  }
  const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  const double m1 = 2 * l - m2;
  return {RoundEven(Channel(m1, m2, h + 1.0 / 3.0) * 255), RoundEven(Channel(m1, m2, h) * 255),
          RoundEven(Channel(m1, m2, h - 1.0 / 3.0) * 255)};
}

uint32_t HSLToRGB(double h, double s, double l) {
  const THSLChannels c = HSLToRGBChannels(h, s, l);
  return (uint32_t(c.R) & 0xFF) | ((uint32_t(c.G) & 0xFF) << 8) | ((uint32_t(c.B) & 0xFF) << 16);
}

void RGBToHSL(uint32_t color, double& h, double& s, double& l) {
  const double r = double(color & 0xFF) / 255;
  const double g = double((color >> 8) & 0xFF) / 255;
  const double b = double((color >> 16) & 0xFF) / 255;
  const double max = MaxFloat(r, MaxFloat(g, b));
  const double min = MinFloat(r, MinFloat(g, b));
  l = (max + min) / 2;
  if (max == min) {
    h = 0;
    s = 0;
    return;
  }
  const double d = max - min;
  s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
  if (r == max)
    h = (g - b) / d;
  else if (g == max)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h = h / 6;
  if (h < 0) h = h + 1;
}
