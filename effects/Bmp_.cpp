#include "Bmp_.h"
#include "Bmp_Private.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "HSL_.h"
#include "platform/vcl/Random.h"
#include "platform/win/Kernel.h"

// ---- row table -------------------------------------------------------------

void TBmpFast::RefreshRows() {
  FRowsHandle = Handle();
  F32 = PixelFormat() == pf32bit;
  FRows.clear();
  if (!FRowsHandle) return;
  const int h = Height();
  FRows.resize(size_t(h));
  for (int y = 0; y < h; ++y) FRows[size_t(y)] = static_cast<uint8_t*>(TBitmap::ScanLine(y));
}

void TBmpFast::SetHeight(int value) {
  TBitmap::SetHeight(value);
  RefreshRows();
}

void TBmpFast::SetWidth(int value) {
  TBitmap::SetWidth(value);
  RefreshRows();
}

void TBmpFast::SetSize(int width, int height) {
  TBitmap::SetSize(width, height);
  RefreshRows();
}

void TBmpFast::SetPixelFormat(TPixelFormat value) {
  TBitmap::SetPixelFormat(value);
  RefreshRows();
}

void TBmpFast::SetHandle(HBITMAP value, bool owned) {
  TBitmap::SetHandle(value, owned);
  RefreshRows();
}

HBITMAP TBmpFast::ReleaseHandle() {
  HBITMAP h = TBitmap::ReleaseHandle();
  RefreshRows();
  return h;
}

void TBmpFast::FreeImage() {
  TBitmap::FreeImage();
  RefreshRows();
}

void TBmpFast::Assign(const TPersistent* source) {
  TBitmap::Assign(source);
  RefreshRows();
}

void TBmpFast::LoadFromStream(TStream& stream) {
  // Refresh also when the reader fails half-way: it may have replaced the
  // image before it raised.
  struct Refresh {
    TBmpFast* self;
    ~Refresh() { self->RefreshRows(); }
  } refresh{this};
  TBitmap::LoadFromStream(stream);
}

TBmp::TBmp(bool transparent) {
  SetPixelFormat(pf32bit);
  SetTransparent(transparent);
}

// ---- tone and colour effects -----------------------------------------------

namespace {

using namespace bmp_detail;

inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Byte-wise pixel access in the memory order B, G, R, A.
constexpr int kB = 0, kG = 1, kR = 2;  // alpha is byte 3

// Runs fn(src, dst) for every processed pixel, with pointers to the four
// bytes of the source and destination pixels. Rows go top-down and pixels
// left to right, each source pixel read before its destination is written.
template <typename Fn>
void ForEachPixel(TBmp* self, int x, int y, TBmp* dest, Fn fn) {
  const TSpan s = SourceSpan(x, y, self->Width(), self->Height(), dest->Width(), dest->Height());
  if (s.Empty()) return;
  for (int sy = s.y0; sy <= s.y1; ++sy) {
    uint8_t* src = self->ScanLine(sy) + size_t(s.x0) * 4;
    uint8_t* dst = dest->ScanLine(sy + y) + (size_t(s.x0) + size_t(int64_t(x))) * 4;
    for (int sx = s.x0; sx <= s.x1; ++sx, src += 4, dst += 4) fn(src, dst);
  }
}

// The transparent colour test of the first three tone effects: a pixel
// whose R, G and B equal the transparent colour's is skipped, when Self is
// transparent.
struct TSkip {
  bool active;
  uint8_t r, g, b;
  explicit TSkip(TBmp* self) : active(self->Transparent()) {
    const uint32_t c = active ? uint32_t(self->TransparentColor()) : 0;
    r = uint8_t(c);
    g = uint8_t(c >> 8);
    b = uint8_t(c >> 16);
  }
  bool operator()(const uint8_t* p) const {
    return active && p[kR] == r && p[kG] == g && p[kB] == b;
  }
};

}  // namespace

namespace {

// -1 until chosen, then 0 (baseline) or 1 (AVX2).
int gAvx2Kernels = -1;

void ChooseRowKernels() {
  char choice[16] = {};
  const DWORD n = GetEnvironmentVariable("ORVIX_EFFECTS_KERNELS", choice, sizeof choice);
  const bool baseline = n > 0 && n < sizeof choice && std::strcmp(choice, "baseline") == 0;
#if BMP_HAS_AVX2_KERNELS
  gAvx2Kernels = !baseline && __builtin_cpu_supports("avx2") ? 1 : 0;
#else
  (void)baseline;
  gAvx2Kernels = 0;
#endif
}

// Chosen at load; a program that uses the effects without loading the
// library (the unit tests) has them chosen at the first row.
[[maybe_unused]] bool UseAvx2Kernels() {
  if (gAvx2Kernels < 0) ChooseRowKernels();
  return gAvx2Kernels == 1;
}

// One row of black and white: each channel c moves by ((t - c) l) shr 8,
// an arithmetic shift, toward t = (R + G + B) div 3. Worked in 16 bits so
// that the loop vectorises eight pixels wide: t is the high half of
// sum * 21846, exact for sums up to 765, and ((t - c) l) shr 8 the high half
// of 2 (t - c) times 128 l, both factors within 16 bits. With Skip, pixels
// of the transparent colour keep Dest's. Rows of one bitmap that overlap
// are left to the compiler's overlap check, which then runs the pixels in
// order.
template <bool Skip>
inline void GreyRow(const uint32_t* src, uint32_t* dst, int n, int l, uint32_t key) {
  const int16_t l7 = int16_t(l << 7);
  for (int i = 0; i < n; ++i) {
    const uint32_t p = src[i];
    const uint16_t b = uint16_t(p & 0xFF), g = uint16_t((p >> 8) & 0xFF), r = uint16_t((p >> 16) & 0xFF);
    const uint16_t t = uint16_t((uint32_t(uint16_t(b + g + r)) * 21846u) >> 16);
    const int16_t db = int16_t((t - b) * 2), dg = int16_t((t - g) * 2), dr = int16_t((t - r) * 2);
    const uint32_t nb = uint8_t(b + int16_t((int32_t(db) * l7) >> 16));
    const uint32_t ng = uint8_t(g + int16_t((int32_t(dg) * l7) >> 16));
    const uint32_t nr = uint8_t(r + int16_t((int32_t(dr) * l7) >> 16));
    const uint32_t out = (dst[i] & 0xFF000000u) | nr << 16 | ng << 8 | nb;
    if constexpr (Skip)
      dst[i] = ((p ^ key) & 0xFFFFFFu) == 0 ? dst[i] : out;
    else
      dst[i] = out;
  }
}

// The two kinds of row, each built for the processors apart.
void GreyRowOpaqueBaseline(const uint32_t* src, uint32_t* dst, int n, int l) {
  GreyRow<false>(src, dst, n, l, 0);
}
void GreyRowKeyedBaseline(const uint32_t* src, uint32_t* dst, int n, int l, uint32_t key) {
  GreyRow<true>(src, dst, n, l, key);
}
#if BMP_HAS_AVX2_KERNELS
BMP_AVX2_KERNEL void GreyRowOpaqueAvx2(const uint32_t* src, uint32_t* dst, int n, int l) {
  GreyRow<false>(src, dst, n, l, 0);
}
BMP_AVX2_KERNEL void GreyRowKeyedAvx2(const uint32_t* src, uint32_t* dst, int n, int l,
                                      uint32_t key) {
  GreyRow<true>(src, dst, n, l, key);
}
#endif

void GreyRowOpaque(const uint32_t* src, uint32_t* dst, int n, int l) {
#if BMP_HAS_AVX2_KERNELS
  if (UseAvx2Kernels()) return GreyRowOpaqueAvx2(src, dst, n, l);
#endif
  GreyRowOpaqueBaseline(src, dst, n, l);
}
void GreyRowKeyed(const uint32_t* src, uint32_t* dst, int n, int l, uint32_t key) {
#if BMP_HAS_AVX2_KERNELS
  if (UseAvx2Kernels()) return GreyRowKeyedAvx2(src, dst, n, l, key);
#endif
  GreyRowKeyedBaseline(src, dst, n, l, key);
}

}  // namespace

void TBmp::BlackAndWhite(int x, int y, TBmp* dest, uint8_t percent) {
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const int l = uint8_t((int(percent) * 255) / 100);
  const bool skip = Transparent();
  const uint32_t key = skip ? TransparentKey(*this) : 0;
  const TSpan s = SourceSpan(x, y, Width(), Height(), dest->Width(), dest->Height());
  if (s.Empty()) return;
  for (int sy = s.y0; sy <= s.y1; ++sy) {
    const uint32_t* src = Row32(sy) + s.x0;
    uint32_t* dst = dest->Row32(sy + y) + (int64_t(s.x0) + x);
    const int n = s.x1 - s.x0 + 1;
    if (skip)
      GreyRowKeyed(src, dst, n, l, key);
    else
      GreyRowOpaque(src, dst, n, l);
  }
}

void TBmp::AdjustLumCont(int x, int y, TBmp* dest, int luminosity, int contrast) {
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const int64_t t = (int64_t(contrast) * 255) / 100;
  std::array<uint8_t, 256> table;
  for (int c = 0; c < 256; ++c) {
    const int64_t v = c + ((int64_t(c) - 128) * t) / 255 + luminosity;
    table[size_t(c)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  const TSkip skip(this);
  ForEachPixel(
      this, x, y, dest,
      [&](const uint8_t* s, uint8_t* d) {
        if (skip(s)) return;
        const uint8_t b = table[s[kB]], g = table[s[kG]], r = table[s[kR]];
        d[kB] = b;
        d[kG] = g;
        d[kR] = r;
      });
}

void TBmp::AdjustRGB(int x, int y, TBmp* dest, int r, int g, int b) {
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  std::array<uint8_t, 256> tr, tg, tb;
  for (int c = 0; c < 256; ++c) {
    auto one = [c](int pct) {
      const int64_t v = c + (int64_t(c) * pct) / 100;
      return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    tr[size_t(c)] = one(r);
    tg[size_t(c)] = one(g);
    tb[size_t(c)] = one(b);
  }
  const TSkip skip(this);
  ForEachPixel(
      this, x, y, dest,
      [&](const uint8_t* s, uint8_t* d) {
        if (skip(s)) return;
        const uint8_t nb = tb[s[kB]], ng = tg[s[kG]], nr = tr[s[kR]];
        d[kB] = nb;
        d[kG] = ng;
        d[kR] = nr;
      });
}

void TBmp::Negative(int x, int y, TBmp* dest) {
  SetPixelFormat(pf32bit);
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const TSpan s = SourceSpan(x, y, Width(), Height(), dest->Width(), dest->Height());
  if (s.Empty()) return;
  for (int sy = s.y0; sy <= s.y1; ++sy) {
    const uint32_t* src = Row32(sy) + s.x0;
    uint32_t* dst = dest->Row32(sy + y) + (int64_t(s.x0) + x);
    const int n = s.x1 - s.x0 + 1;
    // In memory order B, G, R, A: the three colour bytes inverted, alpha 0.
    for (int i = 0; i < n; ++i) dst[i] = ~src[i] & 0x00FFFFFFu;
  }
}

void TBmp::ColorLevel(uint32_t color) {
  SetPixelFormat(pf32bit);
  if (!Is32()) return;
  std::array<uint8_t, 256> tr, tg, tb;
  const uint32_t cr = color & 0xFF, cg = (color >> 8) & 0xFF, cb = (color >> 16) & 0xFF;
  for (uint32_t c = 0; c < 256; ++c) {
    tr[c] = uint8_t((c * cr) >> 8);
    tg[c] = uint8_t((c * cg) >> 8);
    tb[c] = uint8_t((c * cb) >> 8);
  }
  const int w = Width(), h = Height();
  for (int yy = 0; yy < h; ++yy) {
    uint8_t* p = ScanLine(yy);
    for (int xx = 0; xx < w; ++xx, p += 4) {
      p[kB] = tb[p[kB]];
      p[kG] = tg[p[kG]];
      p[kR] = tr[p[kR]];
    }
  }
}

void TBmp::ColorizeRect(const RECT& rect, int hue, int sat) {
  SetPixelFormat(pf32bit);
  if (!Is32()) return;
  const int h = Clamp255(hue), s = Clamp255(sat);
  const int x0 = std::max<int>(0, rect.left), x1 = std::min<int>(Width() - 1, rect.right);
  const int y0 = std::max<int>(0, rect.top), y1 = std::min<int>(Height() - 1, rect.bottom);
  if (x1 < x0 || y1 < y0) return;
  // The new colour depends on the pixel only through (max + min) div 2, so
  // the 256 possible results are computed once. The divisor 254 lets a Hue or
  // Sat of 255 pass a value a little above 1; the channels are then clamped
  // to a byte rather than wrapped, so a saturated mid-grey does not turn black.
  std::array<uint32_t, 256> table;
  for (int i = 0; i < 256; ++i) {
    const THSLChannels c = HSLToRGBChannels(double(h) / 254, double(s) / 254, double(i) / 255);
    table[size_t(i)] = uint32_t(Clamp255(c.B)) | uint32_t(Clamp255(c.G)) << 8 |
                       uint32_t(Clamp255(c.R)) << 16;
  }
  for (int yy = y0; yy <= y1; ++yy) {
    uint32_t* row = Row32(yy);
    for (int xx = x0; xx <= x1; ++xx) {
      const uint32_t p = row[xx];
      const int b = int(p & 0xFF), g = int((p >> 8) & 0xFF), r = int((p >> 16) & 0xFF);
      const int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
      row[xx] = table[size_t((mx + mn) / 2)];
    }
  }
}

void TBmp::Colorize(int hue, int sat) {
  ColorizeRect(RECT{0, 0, Width() - 1, Height() - 1}, hue, sat);
}

namespace {

void HueShiftRowBaseline(uint32_t* row, int w, int turn) {
  for (int i = 0; i < w; ++i) row[i] = HueShiftPixel(row[i], turn);
}
#if BMP_HAS_AVX2_KERNELS
BMP_AVX2_KERNEL void HueShiftRowAvx2(uint32_t* row, int w, int turn) {
  for (int i = 0; i < w; ++i) row[i] = HueShiftPixel(row[i], turn);
}
#endif

void HueShiftRow(uint32_t* row, int w, int turn) {
#if BMP_HAS_AVX2_KERNELS
  if (UseAvx2Kernels()) return HueShiftRowAvx2(row, w, turn);
#endif
  HueShiftRowBaseline(row, w, turn);
}

// Images with few colours repeat them from pixel to pixel: a small
// direct-mapped cache of colour -> result then beats even the vectorised
// arithmetic. An entry holds the colour in its low 24 bits, a valid flag
// above them and the result in the upper half. Answers how many pixels
// missed.
int HueShiftRowCached(uint32_t* row, int w, int turn, uint64_t* cache, int bits) {
  int misses = 0;
  for (int i = 0; i < w; ++i) {
    const uint32_t p = row[i] & 0x00FFFFFFu;
    const uint64_t key = uint64_t(p) | (uint64_t(1) << 24);
    uint64_t& e = cache[(p * 0x9E3779B1u) >> (32 - bits)];
    if ((e & 0x1FFFFFFu) != key) {
      e = key | uint64_t(HueShiftPixel(p, turn)) << 32;
      ++misses;
    }
    row[i] = uint32_t(e >> 32);
  }
  return misses;
}

}  // namespace

void TBmp::HueShift(int shift) {
  SetPixelFormat(pf32bit);
  if (!Is32()) return;
  const int turn = int(((int64_t(shift) % 360) + 360) % 360);
  // Rows go through the cache while it hits; once a row misses for more
  // than a tenth of its pixels, the next rows are worked out in full, and
  // the cache is tried again after 16 rows, then after twice as many each
  // time it fails again. A try takes two rows: the first fills the cache
  // with what the rows around hold, the second judges it. Both ways give
  // the same pixels.
  constexpr int kBits = 12, kFirstRun = 16, kLongestRun = 1024;
  std::vector<uint64_t> cache(size_t(1) << kBits, 0);
  const int w = Width(), h = Height();
  int inFull = 0, run = kFirstRun;
  bool filled = false;
  for (int yy = 0; yy < h; ++yy) {
    uint32_t* row = Row32(yy);
    if (inFull > 0) {
      HueShiftRow(row, w, turn);
      if (--inFull == 0) filled = false;
      continue;
    }
    const int64_t misses = HueShiftRowCached(row, w, turn, cache.data(), kBits);
    if (!filled) {
      filled = true;
    } else if (misses * 10 > w) {
      inFull = run;
      run = std::min(2 * run, kLongestRun);
    } else {
      run = kFirstRun;
    }
  }
}

void TBmp::MirrorV() {
  if (!Is32()) return;
  const int w = Width(), h = Height();
  for (int yy = 0; yy < h; ++yy) {
    uint32_t* row = Row32(yy);
    std::reverse(row, row + w);
  }
}

void TBmp::MirrorH() {
  if (!Is32()) return;
  const int w = Width(), h = Height();
  for (int yy = 0; yy < h / 2; ++yy)
    std::swap_ranges(Row32(yy), Row32(yy) + w, Row32(h - 1 - yy));
}

const char* bmp_detail::RowKernels() { return UseAvx2Kernels() ? "avx2" : "baseline"; }

void BmpInitialization() {
  Randomize();
  ChooseRowKernels();
}
