// The sample converters the image readers share: byte-order reversal, row
// converters from file samples to bitmap pixels, and the TIFF predictor.
//
// Every routine is one pass over one row with no allocation. Rows come from
// readers' strip and plane buffers at any byte offset, so 16-bit samples are
// loaded through memcpy rather than by casting the pointer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/ImageFormats.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The high byte of sample i of a row of 8- or 16-bit samples.
template <int Bits>
inline uint8_t High(const uint8_t* row, size_t i) {
  if constexpr (Bits == 8)
    return row[i];
  else
    return uint8_t(Load16(row + 2 * i) >> 8);
}
template <int Bits>
inline uint32_t Sample(const uint8_t* row, size_t i) {
  if constexpr (Bits == 8)
    return row[i];
  else
    return Load16(row + 2 * i);
}

// Windows MulDiv for the non-negative operands the inks give: a * b / c to
// the nearest integer. c is 255 or 65535, odd, so no exact halves occur.
inline uint32_t MulDivRound(uint32_t a, uint32_t b, uint32_t c) {
  return uint32_t((uint64_t(a) * b * 2 + c) / (uint64_t(c) * 2));
}

void SwapRedBlue24Scalar(const uint8_t* s, uint8_t* d, size_t pixels) {
  for (size_t k = 0; k < pixels; ++k, s += 3, d += 3) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Five pixels a step with one byte shuffle: each step writes one byte past
// its five pixels, which the next step writes again; the last pixels go
// one at a time, so nothing past either row is read or written.
__attribute__((target("ssse3"))) void SwapRedBlue24Shuffle(const uint8_t* s, uint8_t* d, size_t pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t k = 0;
  for (; k + 6 <= pixels; k += 5, s += 15, d += 15)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), order));
  SwapRedBlue24Scalar(s, d, pixels - k);
}

bool HasShuffle() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

template <int Bits>
void RGBRow(const uint8_t* s, uint8_t* d, uint32_t pixels, uint32_t stride) {
  if constexpr (Bits == 8) {
    if (stride == 3) {
      SwapRedBlue24(s, d, pixels);
      return;
    }
  }
  for (uint32_t k = 0; k < pixels; ++k, d += 3) {
    const size_t i = size_t(k) * stride;
    d[0] = High<Bits>(s, i + 2);
    d[1] = High<Bits>(s, i + 1);
    d[2] = High<Bits>(s, i);
  }
}

template <int Bits>
void RGBARow(const uint8_t* s, uint8_t* d, uint32_t pixels, uint32_t stride) {
  for (uint32_t k = 0; k < pixels; ++k, d += 4) {
    const size_t i = size_t(k) * stride;
    d[0] = High<Bits>(s, i + 2);
    d[1] = High<Bits>(s, i + 1);
    d[2] = High<Bits>(s, i);
    d[3] = High<Bits>(s, i + 3);
  }
}

// One ink under black K, as the bitmap's byte.
template <int Bits>
inline uint8_t Ink(uint32_t x, uint32_t k) {
  constexpr uint32_t kMax = Bits == 8 ? 255 : 65535;
  int64_t v = int64_t(x) - MulDivRound(x, k, kMax) + k;
  if constexpr (Bits == 16) v >>= 8;
  return uint8_t(std::clamp<int64_t>(255 - v, 0, 255));
}

template <int Bits>
inline void CMYKPixel(uint32_t c, uint32_t m, uint32_t y, uint32_t k, uint8_t* d) {
  d[0] = Ink<Bits>(y, k);
  d[1] = Ink<Bits>(m, k);
  d[2] = Ink<Bits>(c, k);
}

// sRGB encoding of a linear value in 0..1; the matrix gives linear light,
// and without the curve a mid grey (L* = 50) would land near black.
inline double SRGBEncode(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 1;
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

inline uint8_t ToByte(double v) {
  const double r = std::nearbyint(255 * SRGBEncode(v));
  return uint8_t(std::clamp(r, 0.0, 255.0));
}

// L as an unsigned byte, a and b as signed bytes.
inline void LabPixel(uint8_t l, int8_t a, int8_t b, uint8_t* d) {
  const double lp = l / 2.55;
  const double fy = (lp + 16) / 116;
  double x, y, z;
  if (lp < 7.9996) {
    y = lp / 903.3;
    x = y + a / 3893.5;
    z = y - b / 1557.4;
  } else {
    const double fx = fy + a / 500.0, fz = fy - b / 200.0;
    x = fx * fx * fx;
    y = fy * fy * fy;
    z = fz * fz * fz;
  }
  d[0] = ToByte(0.099 * x - 0.198 * y + 1.099 * z);
  d[1] = ToByte(-0.952 * x + 1.893 * y + 0.059 * z);
  d[2] = ToByte(2.998 * x - 1.458 * y - 0.541 * z);
}

}  // namespace

void SwapRedBlue24(const uint8_t* Source, uint8_t* Dest, size_t Pixels) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (HasShuffle()) {
    SwapRedBlue24Shuffle(Source, Dest, Pixels);
    return;
  }
#endif
  SwapRedBlue24Scalar(Source, Dest, Pixels);
}

// --- byte order --------------------------------------------------------------

void SwapShorts(void* Values, uint32_t Count) {
  auto* p = static_cast<uint8_t*>(Values);
  for (uint32_t i = 0; i < Count; ++i, p += 2) std::swap(p[0], p[1]);
}

void SwapLongs(void* Values, uint32_t Count) {
  auto* p = static_cast<uint8_t*>(Values);
  for (uint32_t i = 0; i < Count; ++i, p += 4) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  }
}

uint32_t SwapLong(uint32_t Value) {
  return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

// --- interleaved rows --------------------------------------------------------

void Convert16To8(const void* Source, void* Dest, uint8_t, uint32_t Pixels, uint32_t SourceStride) {
  auto* s = static_cast<const uint8_t*>(Source);
  auto* d = static_cast<uint8_t*>(Dest);
  for (uint32_t k = 0; k < Pixels; ++k) d[k] = High<16>(s, size_t(k) * SourceStride);
}

void RGBToBGR(const void* Source, void* Dest, uint8_t BitsPerSample, uint32_t Pixels, uint32_t SourceStride) {
  auto* s = static_cast<const uint8_t*>(Source);
  auto* d = static_cast<uint8_t*>(Dest);
  if (BitsPerSample == 8) RGBRow<8>(s, d, Pixels, SourceStride);
  if (BitsPerSample == 16) RGBRow<16>(s, d, Pixels, SourceStride);
}

void RGBAToBGRA(const void* Source, void* Dest, uint8_t BitsPerSample, uint32_t Pixels, uint32_t SourceStride) {
  auto* s = static_cast<const uint8_t*>(Source);
  auto* d = static_cast<uint8_t*>(Dest);
  if (BitsPerSample == 8) RGBARow<8>(s, d, Pixels, SourceStride);
  if (BitsPerSample == 16) RGBARow<16>(s, d, Pixels, SourceStride);
}

void CMYKToBGR(const void* Source, void* Dest, uint8_t BitsPerSample, uint32_t Pixels, uint32_t SourceStride) {
  auto* s = static_cast<const uint8_t*>(Source);
  auto* d = static_cast<uint8_t*>(Dest);
  auto row = [&]<int Bits>() {
    for (uint32_t k = 0; k < Pixels; ++k, d += 3) {
      const size_t i = size_t(k) * SourceStride;
      CMYKPixel<Bits>(Sample<Bits>(s, i), Sample<Bits>(s, i + 1), Sample<Bits>(s, i + 2), Sample<Bits>(s, i + 3), d);
    }
  };
  if (BitsPerSample == 8) row.template operator()<8>();
  if (BitsPerSample == 16) row.template operator()<16>();
}

void CIELabToBGR(const void* Source, void* Dest, uint8_t BitsPerSample, uint32_t Pixels, uint32_t SourceStride) {
  auto* s = static_cast<const uint8_t*>(Source);
  auto* d = static_cast<uint8_t*>(Dest);
  auto row = [&]<int Bits>() {
    for (uint32_t k = 0; k < Pixels; ++k, d += 3) {
      const size_t i = size_t(k) * SourceStride;
      LabPixel(High<Bits>(s, i), int8_t(High<Bits>(s, i + 1)), int8_t(High<Bits>(s, i + 2)), d);
    }
  };
  if (BitsPerSample == 8) row.template operator()<8>();
  if (BitsPerSample == 16) row.template operator()<16>();
}

// --- planar rows -------------------------------------------------------------

void RGBPlanarToBGR(const void* Red, const void* Green, const void* Blue, void* Dest, uint8_t BitsPerSample,
                    uint32_t Pixels) {
  auto* r = static_cast<const uint8_t*>(Red);
  auto* g = static_cast<const uint8_t*>(Green);
  auto* b = static_cast<const uint8_t*>(Blue);
  auto* d = static_cast<uint8_t*>(Dest);
  auto row = [&]<int Bits>() {
    for (uint32_t k = 0; k < Pixels; ++k, d += 3) {
      d[0] = High<Bits>(b, k);
      d[1] = High<Bits>(g, k);
      d[2] = High<Bits>(r, k);
    }
  };
  if (BitsPerSample == 8) row.template operator()<8>();
  if (BitsPerSample == 16) row.template operator()<16>();
}

void CMYKPlanarToBGR(const void* Cyan, const void* Magenta, const void* Yellow, const void* Black, void* Dest,
                     uint8_t BitsPerSample, uint32_t Pixels) {
  auto* c = static_cast<const uint8_t*>(Cyan);
  auto* m = static_cast<const uint8_t*>(Magenta);
  auto* y = static_cast<const uint8_t*>(Yellow);
  auto* k = static_cast<const uint8_t*>(Black);
  auto* d = static_cast<uint8_t*>(Dest);
  auto row = [&]<int Bits>() {
    for (uint32_t i = 0; i < Pixels; ++i, d += 3)
      CMYKPixel<Bits>(Sample<Bits>(c, i), Sample<Bits>(m, i), Sample<Bits>(y, i), Sample<Bits>(k, i), d);
  };
  if (BitsPerSample == 8) row.template operator()<8>();
  if (BitsPerSample == 16) row.template operator()<16>();
}

void CIELabPlanarToBGR(const void* Lightness, const void* A, const void* B, void* Dest, uint8_t BitsPerSample,
                       uint32_t Pixels) {
  auto* l = static_cast<const uint8_t*>(Lightness);
  auto* a = static_cast<const uint8_t*>(A);
  auto* b = static_cast<const uint8_t*>(B);
  auto* d = static_cast<uint8_t*>(Dest);
  auto row = [&]<int Bits>() {
    for (uint32_t i = 0; i < Pixels; ++i, d += 3)
      LabPixel(High<Bits>(l, i), int8_t(High<Bits>(a, i)), int8_t(High<Bits>(b, i)), d);
  };
  if (BitsPerSample == 8) row.template operator()<8>();
  if (BitsPerSample == 16) row.template operator()<16>();
}

// --- predictor ---------------------------------------------------------------

namespace {

// The running sums are locals whose address is never taken, so they stay in
// registers: reading each sum back from the byte just stored would make
// every byte wait on that store.
template <int N>
void UndoBytes(uint8_t* p, uint32_t count) {
  static_assert(N == 1 || N == 3 || N == 4);
  uint8_t s0 = p[0], s1 = N > 1 ? p[1] : 0, s2 = N > 2 ? p[2] : 0, s3 = N > 3 ? p[3] : 0;
  uint8_t* q = p + N;
  for (uint32_t i = 0; i < count; ++i, q += N) {
    q[0] = s0 = uint8_t(s0 + q[0]);
    if constexpr (N > 1) {
      q[1] = s1 = uint8_t(s1 + q[1]);
      q[2] = s2 = uint8_t(s2 + q[2]);
    }
    if constexpr (N > 3) q[3] = s3 = uint8_t(s3 + q[3]);
  }
}

}  // namespace

void UndoPredictor1(void* Row, uint32_t Count) { UndoBytes<1>(static_cast<uint8_t*>(Row), Count); }
void UndoPredictor3(void* Row, uint32_t Count) { UndoBytes<3>(static_cast<uint8_t*>(Row), Count); }
void UndoPredictor4(void* Row, uint32_t Count) { UndoBytes<4>(static_cast<uint8_t*>(Row), Count); }

void UndoPredictor(void* Row, uint32_t Count, uint32_t SamplesPerPixel, uint8_t BitsPerSample) {
  auto* p = static_cast<uint8_t*>(Row);
  const size_t spp = SamplesPerPixel;
  const size_t n = size_t(Count) * spp;
  if (BitsPerSample == 8) {
    switch (spp) {
      case 1: UndoBytes<1>(p, Count); return;
      case 3: UndoBytes<3>(p, Count); return;
      case 4: UndoBytes<4>(p, Count); return;
      default:
        for (size_t k = 0; k < n; ++k) p[k + spp] = uint8_t(p[k + spp] + p[k]);
        return;
    }
  }
  if (BitsPerSample == 16) {
    for (size_t k = 0; k < n; ++k)
      Store16(p + 2 * (k + spp), uint16_t(Load16(p + 2 * (k + spp)) + Load16(p + 2 * k)));
  }
}
