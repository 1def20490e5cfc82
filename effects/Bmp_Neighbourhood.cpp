// The effects whose result for a pixel depends on the pixels around it:
// box blur, bevelled edge, morphological gradient, emboss and spray.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Bmp_.h"
#include "Bmp_Private.h"
#include "platform/vcl/Random.h"

namespace {

using namespace bmp_detail;

// The source rows an effect reads while it writes Dest. Rows go top-down,
// and an effect calls Writing(row) before it reads anything for the row it
// is about to write. When Dest is the source itself at the same place, the
// original of each written row is kept in a ring of the last Keep rows,
// enough for an effect that reads up to Keep - 1 rows above the one it
// writes: no pixel is read after it was written, and no copy of the whole
// image is made. A row that has left the ring has no address any more. With Dest the source at
// an offset, a written row may be one still to be read, and the rows are
// read from a private copy of the image.
class TSourceRows {
 public:
  TSourceRows(TBmp* self, TBmp* dest, int x, int y, int keep) {
    const int w = self->Width(), h = self->Height();
    FRows.resize(size_t(h));
    for (int r = 0; r < h; ++r) FRows[size_t(r)] = reinterpret_cast<const uint32_t*>(self->ScanLine(r));
    if (self != dest) return;
    FWidth = size_t(w);
    if (x == 0 && y == 0 && keep < h) {
      FKeep = keep;
      FRing.resize(size_t(keep) * FWidth);
      FSlotRow.assign(size_t(keep), -1);
      return;
    }
    FRing.resize(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r) {
      uint32_t* copy = FRing.data() + size_t(r) * FWidth;
      std::memcpy(copy, FRows[size_t(r)], FWidth * 4);
      FRows[size_t(r)] = copy;
    }
  }
  const uint32_t* operator[](int y) const { return FRows[size_t(y)]; }
  void Writing(int y) {
    if (FKeep == 0) return;
    const size_t i = size_t(y % FKeep);
    if (FSlotRow[i] >= 0) FRows[size_t(FSlotRow[i])] = nullptr;
    uint32_t* slot = FRing.data() + i * FWidth;
    std::memcpy(slot, FRows[size_t(y)], FWidth * 4);
    FRows[size_t(y)] = slot;
    FSlotRow[i] = y;
  }

 private:
  std::vector<const uint32_t*> FRows;
  std::vector<uint32_t> FRing;
  std::vector<int> FSlotRow;  // the row each slot of the ring holds, or -1
  size_t FWidth = 0;
  int FKeep = 0;  // 0: nothing to keep (another Dest, or a full copy)
};

inline uint32_t* DestRow(TBmp* dest, int row) {
  return reinterpret_cast<uint32_t*>(dest->ScanLine(row));
}

// Exact quotients sum div n by multiplication: with inv = 2^40 div n + 1
// the estimate never falls below the quotient and stays under the next one
// as long as sum * n < 2^40, which holds for sum <= 255 n and n <= 65535.
constexpr int kMaxReciprocal = 65535;
inline uint32_t DivideBy(uint64_t sum, uint32_t n, const std::vector<uint64_t>& inv) {
  if (n < inv.size()) return uint32_t((sum * inv[n]) >> 40);
  return uint32_t(sum / n);
}

}  // namespace

// ---- blur ------------------------------------------------------------------

void TBmp::Blur(int x, int y, TBmp* dest, int radius) {
  SetPixelFormat(pf32bit);
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  if (!Transparent() && radius == 1) {
    BlurFast(x, y, dest);
    return;
  }
  if (radius < 0) return;
  const int w = Width(), h = Height();
  const TSpan span = SourceSpan(x, y, w, h, dest->Width(), dest->Height());
  if (span.Empty()) return;
  // A window wider than the image covers the same pixels as one as wide.
  const int r = int(std::min<int64_t>(radius, std::max(w, h)));
  const uint32_t key = TransparentKey(*this);
  // Each output row reads the row r + 1 above it, to take it out of the window.
  TSourceRows rows(this, dest, x, y, r + 2);

  // The window sums are kept as running sums: per column over the rows of
  // the window, and along the row over those columns. They add the same
  // integers as the window itself, so the quotients are the same.
  const int c0 = std::max(0, span.x0 - r), c1 = std::min(w - 1, span.x1 + r);
  const size_t ncol = size_t(c1 - c0 + 1);
  std::vector<uint32_t> col(ncol * 4, 0);  // B, G, R sums and the count
  auto addRow = [&](int row, uint32_t sign) {
    // sign is 1 to add the row, all ones (-1) to take it away.
    const uint32_t* p = rows[row] + c0;
    uint32_t* c = col.data();
    for (size_t i = 0; i < ncol; ++i, c += 4) {
      const uint32_t v = p[i];
      const uint32_t m = ((v ^ key) & 0xFFFFFFu) ? sign : 0u;
      c[0] += (v & 0xFF) * m;
      c[1] += ((v >> 8) & 0xFF) * m;
      c[2] += ((v >> 16) & 0xFF) * m;
      c[3] += m;
    }
  };

  const int64_t side = 2 * int64_t(r) + 1;
  const int64_t maxCount = std::min<int64_t>(side * side, int64_t(w) * h);
  std::vector<uint64_t> inv(size_t(std::min<int64_t>(maxCount, kMaxReciprocal) + 1), 0);
  for (size_t n = 1; n < inv.size(); ++n) inv[n] = (uint64_t(1) << 40) / n + 1;

  for (int row = std::max(0, span.y0 - r); row <= std::min(h - 1, span.y0 + r); ++row)
    addRow(row, 1u);
  for (int sy = span.y0; sy <= span.y1; ++sy) {
    rows.Writing(sy + y);
    if (sy > span.y0) {
      if (sy - 1 - r >= 0) addRow(sy - 1 - r, ~0u);
      if (sy + r <= h - 1) addRow(sy + r, 1u);
    }
    uint64_t b = 0, g = 0, rr = 0, n = 0;
    for (int c = std::max(0, span.x0 - r); c <= std::min(w - 1, span.x0 + r); ++c) {
      const uint32_t* s = &col[size_t(c - c0) * 4];
      b += s[0], g += s[1], rr += s[2], n += s[3];
    }
    uint32_t* dst = DestRow(dest, sy + y) + (int64_t(span.x0) + x);
    for (int sx = span.x0;; ++sx, ++dst) {
      if (n) {
        const uint32_t cn = uint32_t(n);
        *dst = (*dst & 0xFF000000u) | DivideBy(rr, cn, inv) << 16 | DivideBy(g, cn, inv) << 8 |
               DivideBy(b, cn, inv);
      }
      if (sx == span.x1) break;
      if (sx - r >= 0) {
        const uint32_t* s = &col[size_t(sx - r - c0) * 4];
        b -= s[0], g -= s[1], rr -= s[2], n -= s[3];
      }
      if (sx + 1 + r <= w - 1) {
        const uint32_t* s = &col[size_t(sx + 1 + r - c0) * 4];
        b += s[0], g += s[1], rr += s[2], n += s[3];
      }
    }
  }
}

void TBmp::BlurFast(int x, int y, TBmp* dest) {
  const int w = Width(), h = Height();
  if (w < 3 || h < 3) return;
  TSpan span = SourceSpan(x, y, w, h, dest->Width(), dest->Height());
  span.x0 = std::max(span.x0, 1);
  span.x1 = std::min(span.x1, w - 2);
  span.y0 = std::max(span.y0, 1);
  span.y1 = std::min(span.y1, h - 2);
  if (span.Empty()) return;
  TSourceRows rows(this, dest, x, y, 2);
  // Column sums of three bytes (at most 765) for the columns x0 - 1 .. x1 + 1,
  // all four bytes of each pixel so that the loops run over plain arrays;
  // the alpha sums are computed and dropped.
  const size_t n = size_t(span.x1 - span.x0 + 1);
  std::vector<uint16_t> col((n + 2) * 4);
  std::vector<uint32_t> out(n);
  for (int sy = span.y0; sy <= span.y1; ++sy) {
    rows.Writing(sy + y);
    const uint8_t* above = reinterpret_cast<const uint8_t*>(rows[sy - 1] + span.x0 - 1);
    const uint8_t* centre = reinterpret_cast<const uint8_t*>(rows[sy] + span.x0 - 1);
    const uint8_t* below = reinterpret_cast<const uint8_t*>(rows[sy + 1] + span.x0 - 1);
    uint16_t* c = col.data();
    for (size_t i = 0; i < (n + 2) * 4; ++i) c[i] = uint16_t(above[i] + centre[i] + below[i]);
    uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
    for (size_t i = 0; i < n * 4; ++i) o[i] = uint8_t(unsigned(c[i] + c[i + 4] + c[i + 8]) / 9u);
    uint32_t* dst = DestRow(dest, sy + y) + (int64_t(span.x0) + x);
    for (size_t i = 0; i < n; ++i) dst[i] = (dst[i] & 0xFF000000u) | (out[i] & 0x00FFFFFFu);
  }
}

// ---- bevelled edge ---------------------------------------------------------

void TBmp::CreateEdge(int width, bool inner) {
  SetPixelFormat(pf32bit);
  if (!Is32() || width <= 0) return;
  const int w = Width(), h = Height();
  const int d = inner ? -100 : 100;
  // Rings past the middle of the image have empty ranges.
  const int rings = int(std::min<int64_t>(width, std::max(w, h)));
  auto change = [this](int px, int py, int delta) {
    const uint32_t v = GetPixel(px, py);
    auto ch = [delta](uint32_t c) {
      const int t = int(c & 0xFF) + delta;
      return uint8_t(t < 0 ? 0 : t > 255 ? 255 : t);
    };
    SetPixelRGBA(px, py, ch(v), ch(v >> 8), ch(v >> 16), 0);
  };
  for (int i = 0; i <= rings; ++i)
    for (int px = i; px <= w - 1 - i; ++px) change(px, i, d);
  for (int i = 0; i <= rings; ++i)
    for (int px = i; px <= w - 1 - i; ++px) change(px, h - 1 - i, -d);
  for (int i = 0; i <= rings; ++i)
    for (int py = i; py <= h - 1 - i; ++py) change(i, py, d);
  for (int i = 0; i <= rings; ++i)
    for (int py = i; py <= h - 1 - i; ++py) change(w - 1 - i, py, -d);
}

// ---- morphological gradient ------------------------------------------------

void TBmp::MorphologicGradient(int x, int y, TBmp* dest) {
  SetPixelFormat(pf32bit);
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const int w = Width(), h = Height();
  if (w < 3 || h < 3) return;
  TSpan span = SourceSpan(x, y, w, h, dest->Width(), dest->Height());
  span.x0 = std::max(span.x0, 1);
  span.x1 = std::min(span.x1, w - 2);
  span.y0 = std::max(span.y0, 1);
  span.y1 = std::min(span.y1, h - 2);
  if (span.Empty()) return;
  TSourceRows rows(this, dest, x, y, 2);
  for (int sy = span.y0; sy <= span.y1; ++sy) {
    rows.Writing(sy + y);
    const uint8_t* line[3] = {reinterpret_cast<const uint8_t*>(rows[sy - 1]),
                              reinterpret_cast<const uint8_t*>(rows[sy]),
                              reinterpret_cast<const uint8_t*>(rows[sy + 1])};
    uint8_t* dst = reinterpret_cast<uint8_t*>(DestRow(dest, sy + y) + (int64_t(span.x0) + x));
    // Byte by byte along the row, so that the loop vectorises: each colour
    // byte takes half the spread of the same byte of the eight neighbours,
    // the alpha byte 0. The rows read are never Dest's own (another bitmap,
    // or kept copies), which the compiler checks.
    const size_t first = size_t(span.x0) * 4;
    const int bytes = (span.x1 - span.x0 + 1) * 4;
    const uint8_t *a = line[0] + first, *c = line[1] + first, *b = line[2] + first;
    const uint8_t *al = a - 4, *ar = a + 4, *cl = c - 4, *cr = c + 4, *bl = b - 4, *br = b + 4;
    for (int k = 0; k < bytes; ++k) {
      const uint8_t lo = std::min(std::min(std::min(al[k], a[k]), std::min(ar[k], cl[k])),
                                  std::min(std::min(cr[k], bl[k]), std::min(b[k], br[k])));
      const uint8_t hi = std::max(std::max(std::max(al[k], a[k]), std::max(ar[k], cl[k])),
                                  std::max(std::max(cr[k], bl[k]), std::max(b[k], br[k])));
      dst[k] = (k & 3) == 3 ? uint8_t(0) : uint8_t((hi - lo) >> 1);
    }
  }
}

// ---- emboss ----------------------------------------------------------------

void TBmp::Emboss(int x, int y, TBmp* dest) {
  SetPixelFormat(pf32bit);
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const int w = Width(), h = Height();
  const TSpan span = SourceSpan(x, y, w, h, dest->Width(), dest->Height());
  if (span.Empty()) return;
  // The last row of Self has no next row and is never processed.
  const int y1 = std::min(span.y1, h - 2);
  for (int sy = span.y0; sy <= y1; ++sy) {
    const uint8_t* own = ScanLine(sy);
    const uint8_t* next = ScanLine(sy + 1);
    uint8_t* dst = dest->ScanLine(sy + y);
    for (int sx = span.x0; sx <= span.x1; ++sx) {
      // The partner lies three columns to the right, for the last three
      // columns three to the left. On an image too narrow for that it is
      // the nearest pixel of the next row.
      int px = sx <= span.x1 - 3 ? sx + 3 : sx - 3;
      px = std::clamp(px, 0, w - 1);
      const uint8_t* o = own + size_t(sx) * 4;
      const uint8_t* p = next + size_t(px) * 4;
      uint8_t* d = dst + (size_t(sx) + size_t(int64_t(x))) * 4;
      const uint8_t b = uint8_t(((255 - p[0]) + o[0]) >> 1);
      const uint8_t g = uint8_t(((255 - p[1]) + o[1]) >> 1);
      const uint8_t r = uint8_t(((255 - p[2]) + o[2]) >> 1);
      d[0] = b;
      d[1] = g;
      d[2] = r;
    }
  }
}

// ---- spray -----------------------------------------------------------------

void TBmp::Spray(int x, int y, TBmp* dest, int level) {
  SetPixelFormat(pf32bit);
  dest->SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const int w = Width(), h = Height();
  const TSpan span = SourceSpan(x, y, w, h, dest->Width(), dest->Height());
  if (span.Empty()) return;
  for (int sy = span.y0; sy <= span.y1; ++sy)
    for (int sx = span.x0; sx <= span.x1; ++sx) {
      // A negative Level draws 0, as an empty range does: the pixel stays.
      const int32_t r = Random(level);
      // 2r passes the 32-bit range only for r above 2^30; the range is then
      // cut to the largest one the generator takes.
      const int32_t range = r > INT32_MAX / 2 ? INT32_MAX : 2 * r;
      const int32_t a = Random(range);
      const int32_t b = Random(range);
      const int64_t px = int64_t(sx) + r - a, py = int64_t(sy) + r - b;
      if (px < 0 || px >= w || py < 0 || py >= h) continue;
      dest->SetPixel(int(int64_t(sx) + x), int(int64_t(sy) + y), GetPixel(int(px), int(py)));
    }
}
