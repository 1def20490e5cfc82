// Drop shadow and outline: the shape of an image, found by its alpha or by
// leaving out the transparent colour, blurred or counted over a square
// window and blended in a colour around it.
#include <algorithm>
#include <vector>

#include "Bmp_.h"
#include "Bmp_Private.h"
#include "Col_.h"

namespace {

using namespace bmp_detail;

// Sums of a grid of bytes over the (2r + 1) x (2r + 1) window centred on
// each position, counting only positions inside the grid. Rows are asked
// for in order from the top; each costs O(width) whatever r is: the column
// sums over the window's rows move down one row at a time, and the sums
// along a row are differences of their running total.
class TWindowSums {
 public:
  TWindowSums(const std::vector<uint8_t>& grid, int w, int h, int64_t r)
      : FGrid(grid), FW(w), FH(h), FR(int(std::min<int64_t>(r, std::max(w, h)))),
        FCol(size_t(w), 0), FTotal(size_t(w) + 1, 0), FOut(size_t(w), 0) {}

  const uint64_t* Next() {
    const int y = FNext++;
    if (y == 0) {
      for (int row = 0; row <= std::min(FH - 1, FR); ++row) Add(row, 1u);
    } else {
      if (y - 1 - FR >= 0) Add(y - 1 - FR, ~0u);
      if (int64_t(y) + FR <= FH - 1) Add(y + FR, 1u);
    }
    for (int x = 0; x < FW; ++x) FTotal[size_t(x) + 1] = FTotal[size_t(x)] + FCol[size_t(x)];
    for (int x = 0; x < FW; ++x) {
      const int lo = std::max(0, x - FR);
      const int hi = int(std::min<int64_t>(FW - 1, int64_t(x) + FR));
      FOut[size_t(x)] = FTotal[size_t(hi) + 1] - FTotal[size_t(lo)];
    }
    return FOut.data();
  }

 private:
  void Add(int row, uint32_t sign) {
    const uint8_t* g = FGrid.data() + size_t(row) * size_t(FW);
    for (int x = 0; x < FW; ++x) FCol[size_t(x)] += g[x] * sign;
  }

  const std::vector<uint8_t>& FGrid;
  int FW, FH, FR;
  int FNext = 0;
  std::vector<uint32_t> FCol;
  std::vector<uint64_t> FTotal;
  std::vector<uint64_t> FOut;
};

// Lays Color over Dest's pixel (px, py) with weight a / 256 and gives it
// alpha a; positions outside Dest are ignored.
void BlendInto(TBmp* dest, TColorAlpha& blender, int64_t px, int64_t py, uint32_t color,
               uint8_t a) {
  if (px < 0 || py < 0 || px >= dest->Width() || py >= dest->Height()) return;
  blender.Color = dest->GetPixel(int(px), int(py));
  blender.SetAlpha(a);
  dest->SetPixel(int(px), int(py), blender.Blend(color) | uint32_t(a) << 24);
}

bool Inside(TBmp* bmp, int64_t px, int64_t py) {
  return px >= 0 && py >= 0 && px < bmp->Width() && py < bmp->Height();
}

}  // namespace

void TBmp::DropShadow(int x, int y, TBmp* dest, int rowOffset, int columnOffset, int opacity,
                      int radius, uint32_t color, bool useAlpha) {
  dest->SetPixelFormat(pf32bit);
  SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const int w = Width(), h = Height();
  const int r = std::clamp(radius, 1, 8);
  const uint32_t area = uint32_t((2 * r + 1) * (2 * r + 1));
  // Up to 256 the blend alpha (S x Opacity) shr 8 stays a byte (256 gives S
  // itself); beyond it would wrap around.
  const uint32_t op = uint32_t(std::clamp(opacity, 0, 256));
  const uint32_t key = TransparentKey(*this);
  auto isKey = [key](uint32_t p) { return ((p ^ key) & 0xFFFFFFu) == 0; };

  std::vector<uint8_t> mask(size_t(w) * size_t(h)), strength(size_t(w) * size_t(h));
  for (int yy = 0; yy < h; ++yy) {
    const uint32_t* row = Row(this, yy);
    uint8_t* m = mask.data() + size_t(yy) * size_t(w);
    for (int xx = 0; xx < w; ++xx)
      m[xx] = useAlpha ? uint8_t(row[xx] >> 24) : isKey(row[xx]) ? 0 : 255;
  }
  // The pixel at the drawing position, in the layout of GetPixel's memory
  // order: 0 (black, alpha 0) outside Self.
  auto drawn = [&](int xx, int yy) -> uint32_t {
    const int64_t u = int64_t(xx) + columnOffset, v = int64_t(yy) + rowOffset;
    return Inside(this, u, v) ? Row(this, int(v))[u] : 0u;
  };
  TWindowSums sums(mask, w, h, r);
  for (int yy = 0; yy < h; ++yy) {
    const uint64_t* s = sums.Next();
    uint8_t* out = strength.data() + size_t(yy) * size_t(w);
    for (int xx = 0; xx < w; ++xx) {
      const uint32_t p = drawn(xx, yy);
      const bool shadowed = useAlpha ? (p >> 24) != 255 : isKey(p);
      out[xx] = shadowed ? uint8_t(s[xx] / area) : 0;
    }
  }

  TColorAlpha blender;
  if (!useAlpha) {
    for (int yy = 0; yy < h; ++yy) {
      const uint32_t* row = Row(this, yy);
      for (int xx = 0; xx < w; ++xx) {
        const int64_t px = int64_t(x) + xx, py = int64_t(y) + yy;
        if (Inside(dest, px, py))
          reinterpret_cast<uint32_t*>(dest->ScanLine(int(py)))[px] = row[xx] | 0xFF000000u;
      }
    }
  }
  for (int yy = 0; yy < h; ++yy) {
    const uint8_t* st = strength.data() + size_t(yy) * size_t(w);
    for (int xx = 0; xx < w; ++xx) {
      const int64_t px = int64_t(x) + xx + columnOffset, py = int64_t(y) + yy + rowOffset;
      if (st[xx]) {
        BlendInto(dest, blender, px, py, color, uint8_t((st[xx] * op) >> 8));
      } else if (useAlpha) {
        const uint32_t p = drawn(xx, yy);
        if ((p >> 24) != 0 && Inside(dest, px, py))
          reinterpret_cast<uint32_t*>(dest->ScanLine(int(py)))[px] = p;
      }
    }
  }
  if (!useAlpha) return;
  // The positions of Self that no drawing position reaches (the first rows
  // and columns for positive offsets, the last ones for negative) would
  // otherwise keep Dest's own pixels: they take Self's pixel as any drawing
  // position without shadow does, so the offsets never cut the picture.
  const int64_t reachedX0 = std::max<int64_t>(0, columnOffset);
  const int64_t reachedX1 = std::min<int64_t>(w, int64_t(w) + columnOffset);
  for (int v = 0; v < h; ++v) {
    const int64_t from = int64_t(v) - rowOffset;
    const bool rowReached = from >= 0 && from < h;
    const uint32_t* row = Row(this, v);
    for (int64_t u = 0; u < w; ++u) {
      if (rowReached && u >= reachedX0 && u < reachedX1) {
        u = reachedX1 - 1;
        continue;
      }
      const int64_t px = int64_t(x) + u, py = int64_t(y) + v;
      if ((row[u] >> 24) != 0 && Inside(dest, px, py))
        reinterpret_cast<uint32_t*>(dest->ScanLine(int(py)))[px] = row[u];
    }
  }
}

void TBmp::Outline(int x, int y, TBmp* dest, int width, int opacity, uint32_t color,
                   bool useAlpha) {
  dest->SetPixelFormat(pf32bit);
  SetPixelFormat(pf32bit);
  if (!Both32(this, dest)) return;
  const int64_t r = width / 2 + 1;
  if (r < 0) return;  // an empty window: nothing to count
  const int64_t area = (2 * r + 1) * (2 * r + 1);
  const int64_t op = std::clamp(opacity, 0, 255);
  const int w = Width(), h = Height();
  const uint32_t key = TransparentKey(*this);

  // Bit 0: part of the shape; bit 1: fully opaque. Both are taken from Self
  // before anything is written, so the outline may be drawn in place.
  std::vector<uint8_t> mask(size_t(w) * size_t(h)), kind(size_t(w) * size_t(h));
  for (int yy = 0; yy < h; ++yy) {
    const uint32_t* row = Row(this, yy);
    const size_t at = size_t(yy) * size_t(w);
    for (int xx = 0; xx < w; ++xx) {
      const uint32_t p = row[xx];
      const bool shape = useAlpha ? (p >> 24) != 0 : ((p ^ key) & 0xFFFFFFu) != 0;
      mask[at + size_t(xx)] = shape ? 1 : 0;
      kind[at + size_t(xx)] = uint8_t((shape ? 1 : 0) | ((p >> 24) == 255 ? 2 : 0));
    }
  }
  // The counts are kept whole: a window of 256 shape pixels or more still
  // draws.
  TColorAlpha blender;
  TWindowSums counts(mask, w, h, r);
  for (int yy = 0; yy < h; ++yy) {
    const uint64_t* c = counts.Next();
    const uint8_t* k = kind.data() + size_t(yy) * size_t(w);
    for (int xx = 0; xx < w; ++xx) {
      if (!c[xx]) continue;
      const uint8_t a = uint8_t(std::min<int64_t>(255, int64_t(c[xx]) * 255 / area + op));
      const int64_t px = int64_t(x) + xx, py = int64_t(y) + yy;
      if (useAlpha) {
        if (!(k[xx] & 2)) BlendInto(dest, blender, px, py, color, a);
      } else if (!(k[xx] & 1)) {
        BlendInto(dest, blender, px, py, color, a);
      } else if (Inside(dest, px, py)) {
        dest->SetPixel(int(px), int(py), dest->GetPixel(int(px), int(py)) | 0xFF000000u);
      }
    }
  }
}
