#include "effects/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- kernels -----------------------------------------------------------------
//
// Each kernel takes and answers a single; what lies between is computed in
// double and rounded where a single is stored, so that the weights come out
// the same on every machine.

namespace {

float BoxKernel(float x) { return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f; }

float TriangleKernel(float x) {
  const double t = std::fabs(double(x));
  return t < 1 ? float(1 - t) : 0.0f;
}

float HermiteKernel(float x) {
  const double t = std::fabs(double(x));
  return t < 1 ? float((2 * t - 3) * (t * t) + 1) : 0.0f;
}

float BellKernel(float x) {
  const double t = std::fabs(double(x));
  if (t < 0.5) return float(0.75 - t * t);
  if (t < 1.5) {
    const double u = t - 1.5;
    return float(0.5 * (u * u));
  }
  return 0.0f;
}

float BSplineKernel(float x) {
  const double t = std::fabs(double(x));
  const double tt = float(t * t);
  if (t < 1) return float(0.5 * tt * t - tt + 2.0 / 3.0);
  if (t < 2) {
    const double u = 2 - t;
    return float(u * u * u / 6);
  }
  return 0.0f;
}

float Lanczos3Kernel(float x) {
  const double t = std::fabs(double(x));
  if (t < 3) return float(double(SincKernel(x)) * double(SincKernel(float(double(x) / 3))));
  return 0.0f;
}

float MitchellKernel(float x) {
  const double t = std::fabs(double(x));
  const double tt = float(t * t);
  if (t < 1) return float((7 * tt * t - 12 * tt + 16.0 / 3.0) / 6);
  if (t < 2) return float((-7.0 / 3.0 * tt * t + 12 * tt - 20 * t + 32.0 / 3.0) / 6);
  return 0.0f;
}

}  // namespace

float SincKernel(float x) {
  if (x == 0) return 1.0f;
  const double a = float(M_PI * double(x));
  return float(std::sin(a) / a);
}

const float FilterDefaultRadius[ResampleFilterCount] = {0.5f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f, 2.0f};
const TFilterKernel FilterKernel[ResampleFilterCount] = {
    BoxKernel, TriangleKernel, HermiteKernel, BellKernel, BSplineKernel, Lanczos3Kernel,
    MitchellKernel};

int32_t ClampByte(int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// ---- contributors --------------------------------------------------------------

namespace {

// Mirrors an index into 0..len-1: about the first pixel (not repeated) and
// about the last pixel's outer edge (repeated), as often as a wide kernel on
// a short line needs. The two mirrors together repeat with period 2*len - 1.
int32_t Reflect(int64_t j, int32_t len) {
  if (len <= 1) return 0;
  if (j >= 0 && j < len) return int32_t(j);
  const int64_t period = 2 * int64_t(len) - 1;
  int64_t m = j % period;
  if (m < 0) m += period;
  return int32_t(m < len ? m : period - m);
}

// A strong reduction spreads a target pixel over so many source pixels
// that each of them, times the scale, rounds to a weight of 0, and the
// pixel would turn black. Such a list takes the same kernel values at the
// kernel's own height instead (times 256, not times the scale as well):
// applying it divides by the weights' own sum, so a uniform line keeps its
// colour. The factor is halved until 255 times the sum of the weights'
// magnitudes fits the 32-bit sums of the passes.
void AddFineWeights(TContributorTable& table, const std::vector<float>& values, int64_t lo,
                    int srcLen) {
  double factor = 256;
  for (;;) {
    int64_t reach = 0;
    for (const float k : values) reach += std::llabs(int64_t(std::nearbyint(double(k) * factor)));
    if (255 * reach < (int64_t(1) << 31)) break;
    factor /= 2;
  }
  for (size_t n = 0; n < values.size(); ++n) {
    const int32_t weight = int32_t(std::nearbyint(double(values[n]) * factor));
    if (weight != 0) table.Items.push_back({weight, Reflect(lo + int64_t(n), srcLen)});
  }
}

}  // namespace

TContributorTable BuildContributors(int srcLen, int dstLen, TFilterKernel kernel, float radius) {
  TContributorTable table;
  if (srcLen < 1 || dstLen < 1) {
    table.First.assign(1, 0);
    return table;
  }
  table.First.reserve(size_t(dstLen) + 1);
  table.WeightSum.reserve(size_t(dstLen));
  table.First.push_back(0);

  // The first and last pixels map onto the first and last pixels of the new
  // line. A single target pixel has no last pixel of its own: it stands for
  // the middle of the line, and the kernel is widened over the whole line.
  float scale;
  float middle = 0;
  if (srcLen == 1) {
    scale = float(dstLen) / float(srcLen);
  } else if (dstLen == 1) {
    scale = 1.0f / float(srcLen);
    middle = float(double(srcLen - 1) / 2);
  } else {
    scale = float(dstLen - 1) / float(srcLen - 1);
  }
  const bool single = srcLen > 1 && dstLen == 1;

  auto add = [&](int64_t j, double w) {
    const int32_t weight = int32_t(std::nearbyint(w));
    if (weight == 0) return;
    table.Items.push_back({weight, Reflect(j, srcLen)});
  };
  std::vector<float> values;
  for (int i = 0; i < dstLen; ++i) {
    const float center = single ? middle : float(i) / scale;
    if (scale < 1) {
      const float width = radius / scale;
      const int64_t lo = int64_t(std::floor(double(center) - double(width)));
      const int64_t hi = int64_t(std::ceil(double(center) + double(width)));
      values.clear();
      for (int64_t j = lo; j <= hi; ++j) {
        const float k = kernel(float((double(center) - double(j)) * double(scale)));
        values.push_back(k);
        add(j, double(k) * double(scale) * 256);
      }
      if (table.Items.size() == table.First.back()) AddFineWeights(table, values, lo, srcLen);
    } else {
      const int64_t lo = int64_t(std::floor(double(center) - double(radius)));
      const int64_t hi = int64_t(std::ceil(double(center) + double(radius)));
      for (int64_t j = lo; j <= hi; ++j) {
        const float k = kernel(float(double(center) - double(j)));
        add(j, double(k) * 256);
      }
    }
    int32_t sum = 0;
    for (size_t n = table.First.back(); n < table.Items.size(); ++n) sum += table.Items[n].Weight;
    table.WeightSum.push_back(sum);
    table.First.push_back(uint32_t(table.Items.size()));
  }
  return table;
}

// ---- passes ------------------------------------------------------------------

namespace {

// sum div wsum limited to a byte; without weights the sum is shifted as an
// unsigned number (a negative sum gives 255).
inline uint8_t Finish(int32_t sum, int32_t wsum) {
  if (wsum != 0) return uint8_t(ClampByte(sum / wsum));
  return uint8_t(ClampByte(int32_t(uint32_t(sum) >> 8)));
}

// The division of a list done as a multiplication in singles. It is exact
// when the sums stay below 2^24 and the weight sum is small: the reciprocal
// is raised a few units so that whole quotients never fall short, and the
// error then stays below the distance to the next whole quotient.
struct TDivider {
  float Inverse = 0;  // 0: divide the plain way
  int32_t WeightSum = 0;
};

TDivider MakeDivider(const TContributor* list, int count, int32_t wsum) {
  TDivider d;
  d.WeightSum = wsum;
  int64_t reach = 0;
  for (int n = 0; n < count; ++n) reach += std::abs(int64_t(list[n].Weight));
  if (wsum < 1 || wsum > 2048 || reach * 255 >= (int64_t(1) << 24)) return d;
  float inv = 1.0f / float(wsum);
  while (double(inv) * wsum < 1 + std::ldexp(1.0, -23))
    inv = std::nextafter(inv, std::numeric_limits<float>::infinity());
  d.Inverse = inv;
  return d;
}

// The contributors of a table taken two at a time, with both weights in one
// word, as the pair-wise multiply-add wants them; an odd list ends with a
// pair whose second weight is 0.
struct TPairTable {
  std::vector<int32_t> Pixel0, Pixel1;
  std::vector<uint32_t> Weights;
  std::vector<uint32_t> First;
  std::vector<TDivider> Divider;
};

TPairTable MakePairs(const TContributorTable& t, int dstLen) {
  TPairTable p;
  p.First.reserve(size_t(dstLen) + 1);
  p.First.push_back(0);
  for (int i = 0; i < dstLen; ++i) {
    const TContributor* list = t.List(i);
    const int count = t.Count(i);
    for (int n = 0; n < count; n += 2) {
      const TContributor a = list[n];
      const TContributor b = n + 1 < count ? list[n + 1] : TContributor{0, list[n].Pixel};
      p.Pixel0.push_back(a.Pixel);
      p.Pixel1.push_back(b.Pixel);
      p.Weights.push_back(uint32_t(uint16_t(int16_t(a.Weight))) |
                          uint32_t(uint16_t(int16_t(b.Weight))) << 16);
    }
    p.First.push_back(uint32_t(p.Pixel0.size()));
    p.Divider.push_back(MakeDivider(list, count, t.WeightSum[size_t(i)]));
  }
  return p;
}

std::vector<uint8_t*> Rows(TBitmap& b) {
  std::vector<uint8_t*> rows(size_t(b.Height()));
  for (int y = 0; y < b.Height(); ++y) rows[size_t(y)] = static_cast<uint8_t*>(b.ScanLine(y));
  return rows;
}

// Weights fit 16 bits when no kernel value exceeds 1: the pair-wise
// multiply-add can take them.
bool FitsPairs(const TContributorTable& t) {
  for (const TContributor& c : t.Items)
    if (c.Weight < -32768 || c.Weight > 32767) return false;
  return true;
}

// One pass of any pixel size, channel by channel: the plain way, for 24-bit
// images and for weights the fast passes cannot take.
template <int Bpp>
void HorizontalPlain(const TContributorTable& t, const std::vector<uint8_t*>& src,
                     const std::vector<uint8_t*>& dst, int dstW) {
  for (size_t y = 0; y < src.size(); ++y) {
    const uint8_t* s = src[y];
    uint8_t* d = dst[y];
    for (int i = 0; i < dstW; ++i) {
      int32_t sum[Bpp] = {};
      const TContributor* list = t.List(i);
      for (int n = 0, count = t.Count(i); n < count; ++n) {
        const uint8_t* p = s + size_t(list[n].Pixel) * Bpp;
        for (int c = 0; c < Bpp; ++c) sum[c] += list[n].Weight * int32_t(p[c]);
      }
      for (int c = 0; c < Bpp; ++c) d[size_t(i) * Bpp + c] = Finish(sum[c], t.WeightSum[size_t(i)]);
    }
  }
}

template <int Bpp>
void VerticalPlain(const TContributorTable& t, const std::vector<uint8_t*>& src,
                   const std::vector<uint8_t*>& dst, int dstW) {
  const size_t bytes = size_t(dstW) * Bpp;
  std::vector<int32_t> acc(bytes);
  for (size_t y = 0; y < dst.size(); ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    const TContributor* list = t.List(int(y));
    for (int n = 0, count = t.Count(int(y)); n < count; ++n) {
      const uint8_t* s = src[size_t(list[n].Pixel)];
      const int32_t w = list[n].Weight;
      for (size_t k = 0; k < bytes; ++k) acc[k] += w * int32_t(s[k]);
    }
    const int32_t wsum = t.WeightSum[y];
    uint8_t* d = dst[y];
    for (size_t k = 0; k < bytes; ++k) d[k] = Finish(acc[k], wsum);
  }
}

#if defined(__SSE2__)

inline uint32_t FinishPixel(__m128i acc, const TDivider& div) {
  if (div.Inverse != 0) {
    __m128i q = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(acc), _mm_set1_ps(div.Inverse)));
    q = _mm_packs_epi32(q, q);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
  }
  alignas(16) int32_t s[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(s), acc);
  return uint32_t(Finish(s[0], div.WeightSum)) | uint32_t(Finish(s[1], div.WeightSum)) << 8 |
         uint32_t(Finish(s[2], div.WeightSum)) << 16 | uint32_t(Finish(s[3], div.WeightSum)) << 24;
}

// Rows: the four channels of a pixel in one register, two contributors per
// multiply-add.
void Horizontal32(const TPairTable& p, const std::vector<uint8_t*>& src,
                  const std::vector<uint8_t*>& dst, int dstW) {
  const __m128i zero = _mm_setzero_si128();
  for (size_t y = 0; y < src.size(); ++y) {
    const uint8_t* s = src[y];
    uint32_t* d = reinterpret_cast<uint32_t*>(dst[y]);
    for (int i = 0; i < dstW; ++i) {
      __m128i acc = zero;
      for (uint32_t n = p.First[size_t(i)], end = p.First[size_t(i) + 1]; n < end; ++n) {
        uint32_t a, b;
        std::memcpy(&a, s + size_t(p.Pixel0[n]) * 4, 4);
        std::memcpy(&b, s + size_t(p.Pixel1[n]) * 4, 4);
        const __m128i ab =
            _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b))),
                              zero);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(ab, _mm_set1_epi32(int(p.Weights[n]))));
      }
      d[i] = FinishPixel(acc, p.Divider[size_t(i)]);
    }
  }
}

// Columns: whole rows at a time, sixteen bytes of two source rows per step,
// the accumulators kept in registers over all the contributors of a target
// row.
void Vertical32(const TPairTable& p, const std::vector<uint8_t*>& src,
                const std::vector<uint8_t*>& dst, int dstW) {
  const __m128i zero = _mm_setzero_si128();
  const size_t bytes = size_t(dstW) * 4;
  for (size_t y = 0; y < dst.size(); ++y) {
    const uint32_t first = p.First[y], end = p.First[y + 1];
    const TDivider& div = p.Divider[y];
    uint8_t* d = dst[y];
    size_t k = 0;
    if (div.Inverse != 0) {
      const __m128 inv = _mm_set1_ps(div.Inverse);
      for (; k + 16 <= bytes; k += 16) {
        __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
        for (uint32_t n = first; n < end; ++n) {
          const __m128i w = _mm_set1_epi32(int(p.Weights[n]));
          const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[size_t(p.Pixel0[n])] + k));
          const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[size_t(p.Pixel1[n])] + k));
          const __m128i lo = _mm_unpacklo_epi8(r0, r1), hi = _mm_unpackhi_epi8(r0, r1);
          a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
          a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
          a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
          a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
        }
        auto q = [&](__m128i a) { return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(a), inv)); };
        const __m128i out = _mm_packus_epi16(_mm_packs_epi32(q(a0), q(a1)), _mm_packs_epi32(q(a2), q(a3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), out);
      }
    }
    // The rest of the row (and rows whose division cannot be a
    // multiplication), byte by byte.
    for (; k < bytes; ++k) {
      int32_t sum = 0;
      for (uint32_t n = first; n < end; ++n) {
        const uint32_t w = p.Weights[n];
        sum += int32_t(int16_t(uint16_t(w))) * src[size_t(p.Pixel0[n])][k] +
               int32_t(int16_t(uint16_t(w >> 16))) * src[size_t(p.Pixel1[n])][k];
      }
      d[k] = Finish(sum, div.WeightSum);
    }
  }
}

#endif

template <int Bpp>
void Resample(TFilterKernel kernel, TBitmap& source, TBitmap& target, float radius,
              TPixelFormat format) {
  const int sw = source.Width(), sh = source.Height();
  const int dw = target.Width(), dh = target.Height();
  if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return;

  TBitmap work;
  work.SetPixelFormat(format);
  work.SetSize(dw, sh);

  const std::vector<uint8_t*> srcRows = Rows(source), workRows = Rows(work),
                              dstRows = Rows(target);
  {
    const TContributorTable h = BuildContributors(sw, dw, kernel, radius);
#if defined(__SSE2__)
    if (Bpp == 4 && FitsPairs(h)) {
      Horizontal32(MakePairs(h, dw), srcRows, workRows, dw);
    } else
#endif
      HorizontalPlain<Bpp>(h, srcRows, workRows, dw);
  }
  const TContributorTable v = BuildContributors(sh, dh, kernel, radius);
#if defined(__SSE2__)
  if (Bpp == 4 && FitsPairs(v)) {
    Vertical32(MakePairs(v, dh), workRows, dstRows, dw);
    return;
  }
#endif
  VerticalPlain<Bpp>(v, workRows, dstRows, dw);
}

}  // namespace

void Resample32(TFilterKernel kernel, TBitmap& source, TBitmap& target, float radius) {
  Resample<4>(kernel, source, target, radius, pf32bit);
}

void Resample24(TFilterKernel kernel, TBitmap& source, TBitmap& target, float radius) {
  Resample<3>(kernel, source, target, radius, pf24bit);
}

void ResampleBitmap(int newWidth, int newHeight, TResampleFilter filter, float radius,
                    TBitmap& bitmap) {
  if (newWidth < 1 || newHeight < 1) return;
  if (bitmap.Width() < 1 || bitmap.Height() < 1) return;  // nothing to sample
  const int index = int(filter) < ResampleFilterCount ? int(filter) : int(TResampleFilter::Mitchell);
  if (radius == 0 || !std::isfinite(radius)) radius = FilterDefaultRadius[index];
  TFilterKernel kernel = FilterKernel[index];

  TBitmap target;
  if (bitmap.PixelFormat() == pf32bit) {
    target.SetPixelFormat(pf32bit);
    target.SetSize(newWidth, newHeight);
    Resample32(kernel, bitmap, target, radius);
  } else {
    target.SetPixelFormat(pf24bit);
    target.SetSize(newWidth, newHeight);
    bitmap.SetPixelFormat(pf24bit);
    Resample24(kernel, bitmap, target, radius);
  }
  // The image itself changes hands: no copy of the pixels.
  bitmap.SetHandle(target.ReleaseHandle(), true);
}
