// The effects that move pixels: ripple, rotation, fish-eye and twirl. Each
// computes, for every pixel it writes, the position of Self it shows.
//
// The float steps are stored as single precision where the effects have
// always stored them so, everything between in double; the file is built
// without fused multiply-adds so that each step rounds as written.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Bmp_.h"
#include "Bmp_Private.h"

namespace {

using namespace bmp_detail;

const float kHalfPi = float(std::numbers::pi / 2);

// Bilinear sampling of the source with positions wrapped into the image.
// Answers false, and leaves the pixel alone, for a position that is not a
// number or infinite: it has no integer part to work with.
class TSampler {
 public:
  explicit TSampler(TBmp* src) : FW(src->Width()), FH(src->Height()), FRows(size_t(FH)) {
    for (int y = 0; y < FH; ++y) FRows[size_t(y)] = src->ScanLine(y);
  }

  bool Sample(float sx, float sy, uint32_t& pixel) const {
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
    int ix, ix2, iy, iy2;
    float wc[2], wr[2];
    Axis(sx, FW, ix, ix2, wc);
    Axis(sy, FH, iy, iy2, wr);
    const int cols[2] = {ix, ix2}, rows[2] = {iy, iy2};
    float sum[3] = {0, 0, 0};
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        const float w = float(double(wc[j]) * double(wr[i]));
        const uint8_t* p = FRows[size_t(rows[i])] + size_t(cols[j]) * 4;
        for (int c = 0; c < 3; ++c) sum[c] = float(double(sum[c]) + double(p[c]) * double(w));
      }
    uint32_t out = pixel & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      const double v = std::nearbyint(double(sum[c]));
      out |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * c);
    }
    pixel = out;
    return true;
  }

 private:
  // The integer position, its neighbour and the two weights along one axis.
  // The integer part is taken and wrapped in double, where it is exact for
  // every finite float, so that far positions wrap as near ones do.
  static void Axis(float s, int size, int& i0, int& i1, float w[2]) {
    const double t = std::trunc(double(s));
    if (s >= 0) {
      const float f = float(double(s) - t);
      w[0] = float(1.0 - double(f));
      w[1] = f;
    } else {
      w[0] = float(t - double(s));
      w[1] = float(1.0 - double(w[0]));
    }
    double p = t;
    if (p < 0)
      p = double(size - 1) - std::fmod(-p, double(size));
    else if (p > size - 1)
      p = std::fmod(p, double(size));
    i0 = int(p);
    i1 = i0 + 1 == size ? 0 : i0 + 1;
  }

  int FW, FH;
  std::vector<const uint8_t*> FRows;
};

}  // namespace

float AngleOf(float x, float y) {
  if (x == 0) return y > 0 ? kHalfPi : -kHalfPi;
  double t = std::atan(double(y) / double(x));
  if (x < 0) t += std::numbers::pi;
  return float(t);
}

// ---- ripple ----------------------------------------------------------------

void TBmp::Ripple(int x, int y, TBmp* dest, int amplitude, int waveLength) {
  // Self is read through its rows as 32-bit pixels, so it is made 32-bit too.
  SetPixelFormat(pf32bit);
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const int sw = Width(), sh = Height();
  const int W = std::min(sw, dest->Width()), H = std::min(sh, dest->Height());
  if (W == 0 || H == 0) return;
  const int64_t cx = W / 2, cy = H / 2;
  const int64_t R = int64_t(std::sqrt(double(cx * cx + cy * cy)));
  // R is 0 only for a single pixel, which is the centre and does not move.
  const float f = R ? float(double(waveLength) / double(R)) : 0.0f;
  auto displacement = [&](int64_t a, int64_t b) -> int32_t {
    if (a == 0 && b == 0) return 0;
    if (b == 0) b = 1;  // the centre row takes the values of the row next to it
    const double v = std::trunc(std::sin(std::sqrt(double(a * a + b * b)) * double(f)) *
                                double(amplitude));
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
  };
  // The sine is evaluated for one quarter only and mirrored to the others.
  const size_t tw = size_t(cx + 1), th = size_t(cy + 1);
  std::vector<int32_t> table(tw * th);
  for (size_t a = 0; a < tw; ++a)
    for (size_t b = 0; b < th; ++b) table[a * th + b] = displacement(int64_t(a), int64_t(b));

  const TSpan span = SourceSpan(x, y, sw, sh, dest->Width(), dest->Height());
  if (span.Empty()) return;
  const uint32_t key = TransparentKey(*this);
  std::vector<const uint32_t*> rows(static_cast<size_t>(sh));
  for (int r = 0; r < sh; ++r) rows[size_t(r)] = Row(this, r);
  for (int sy = span.y0; sy <= span.y1; ++sy) {
    uint32_t* dst = Row(dest, sy + y);
    const int64_t b = std::abs(sy - cy);
    for (int sx = span.x0; sx <= span.x1; ++sx) {
      if (((rows[size_t(sy)][sx] ^ key) & 0xFFFFFFu) == 0) continue;
      const int64_t a = std::abs(sx - cx);
      // Pixels beyond the quarter the table covers (a source larger than
      // Dest seen through a negative X or Y) get their value directly.
      const int64_t d = a <= cx && b <= cy ? table[size_t(a) * th + size_t(b)] : displacement(a, b);
      const int64_t ox = R ? ((sx - cx) * d) / R : 0, oy = R ? ((sy - cy) * d) / R : 0;
      const int64_t px = std::abs(sx + ox) % W, py = std::abs(sy + oy) % H;
      const uint32_t v = rows[size_t(py)][px];
      if (((v ^ key) & 0xFFFFFFu) == 0) continue;
      dst[int64_t(sx) + x] = v;
    }
  }
}

// ---- rotation --------------------------------------------------------------

void TBmp::Rotate(int x, int y, TBmp* dest, float angle, int centerX, int centerY) {
  SetPixelFormat(pf32bit);
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const int sw = Width(), sh = Height(), dw = dest->Width(), dh = dest->Height();
  const double a = -double(angle) * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  const uint32_t key = TransparentKey(*this);  // alpha 0
  const TSpan span = SourceSpan(x, y, dw, dh, dw, dh);
  if (span.Empty()) return;
  std::vector<const uint32_t*> rows(static_cast<size_t>(sh));
  for (int r = 0; r < sh; ++r) rows[size_t(r)] = Row(this, r);
  for (int yy = span.y0; yy <= span.y1; ++yy) {
    uint32_t* dst = Row(dest, yy + y);
    const double dy = double(int64_t(yy) - centerY);
    for (int xx = span.x0; xx <= span.x1; ++xx) {
      const double dx = double(int64_t(xx) - centerX);
      // Compared as doubles: a turn by an angle that is not a number gives
      // positions that are no pixel, and they show the transparent colour.
      const double u = std::nearbyint(dx * c - dy * s) + centerX;
      const double v = std::nearbyint(dx * s + dy * c) + centerY;
      uint32_t pixel = key;
      if (u >= 0 && u <= sw - 1 && v >= 0 && v <= sh - 1) pixel = rows[size_t(v)][size_t(u)];
      dst[int64_t(xx) + x] = pixel;
    }
  }
}

// ---- fish-eye --------------------------------------------------------------

void TBmp::FishEye(TBmp* dest, long double level) {
  SetPixelFormat(pf32bit);
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const int dw = dest->Width(), dh = dest->Height();
  const int cx = Width() / 2, cy = Height() / 2;
  const float k = float(static_cast<long double>(dw) * level);
  const TSampler sampler(this);
  for (int yy = 0; yy < dh; ++yy) {
    uint32_t* dst = Row(dest, yy);
    const float dy = float(yy - cy);
    for (int xx = 0; xx < dw; ++xx) {
      const float dx = float(xx - cx);
      const float r = float(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy)));
      float sx = float(cx), sy = float(cy);
      if (r != 0) {
        // At r = k, or with k = 0, the lens formula leaves the numbers; the
        // sampler then leaves the pixel as it is.
        const float u =
            float((1.0 / (1.0 - double(r) / double(k)) - 1.0) * (double(k) / 2));
        sx = float(double(dx) * double(u) / double(r) + cx);
        sy = float(double(dy) * double(u) / double(r) + cy);
      }
      sampler.Sample(sx, sy, dst[xx]);
    }
  }
}

// ---- twirl -----------------------------------------------------------------

void TBmp::Twirl(TBmp* dest, int level) {
  SetPixelFormat(pf32bit);
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const int w = std::min(Width(), dest->Width()), h = std::min(Height(), dest->Height());
  const float cx = float(double(Width() - 1) / 2), cy = float(double(Height() - 1) / 2);
  const TSampler sampler(this);
  for (int yy = 0; yy < h; ++yy) {
    uint32_t* dst = Row(dest, yy);
    const float dy = float(double(yy) - double(cy));
    for (int xx = 0; xx < w; ++xx) {
      const float dx = float(double(xx) - double(cx));
      const float r = float(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy)));
      float u = 0, v = 0;
      if (r != 0) {
        // Level 0 turns by an infinite angle: the pixel is left as it is.
        if (level == 0) continue;
        const float t = float(double(AngleOf(dx, dy)) - double(r) / double(level) + double(kHalfPi));
        u = float(std::cos(double(t)) * double(r));
        v = float(std::sin(double(t)) * double(r));
      }
      sampler.Sample(float(double(u) + double(cx)), float(double(v) + double(cy)), dst[xx]);
    }
  }
}
