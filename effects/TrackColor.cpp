// Where a colour occurs in an image, or does not: square cells tested for
// the colour, runs of hit cells joined into rectangles, rectangles of
// successive cell rows merged.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/Bmp_.h"
#include "effects/OrvixGraphicEffectUnit.h"

namespace {

struct TTrackRect {
  int32_t Left, Top, Right, Bottom;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};

// An empty result is marked absorbed whether or not S added anything: an
// empty cell at the start of a run (the last row or column of the image)
// is then removed with the others instead of being answered.
void Union(TTrackRect& d, const TTrackRect& s) {
  if (!s.Empty()) {
    d.Left = std::min(d.Left, s.Left);
    d.Top = std::min(d.Top, s.Top);
    d.Right = std::max(d.Right, s.Right);
    d.Bottom = std::max(d.Bottom, s.Bottom);
  }
  if (d.Empty()) d = {0, 0, 0, 0};
}

int64_t Centre(const TTrackRect& r) {
  const int64_t w = int64_t(r.Right) - r.Left;
  return r.Left + w / 2;
}

void RemoveEmptyRects(std::vector<TTrackRect>& rects) {
  std::erase_if(rects, [](const TTrackRect& r) { return r.Left == 0 && r.Right == 0; });
}

}  // namespace

bool TOrvixGraphicEffect::ColorMatch(uint32_t Color, uint32_t Pixel, int32_t Range) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    d = std::max(d, std::abs(int((Color >> shift) & 0xFF) - int((Pixel >> shift) & 0xFF)));
  return d <= Range;
}

void TOrvixGraphicEffect::TrackColorBounds(TBmp& B, uint32_t Color, int32_t Range,
                                           int32_t Padding, bool MatchFlag, std::string& Text) {
  // A cell smaller than one pixel would never move on.
  const int64_t p = std::max<int32_t>(Padding, 1);
  const int64_t w = B.Width(), h = B.Height();
  std::vector<TTrackRect> rects;

  // ScanCells. Only pixels inside the image are tested: the cells of the
  // right and bottom edges are cut to it.
  for (int64_t y0 = 0; y0 < h; y0 += p) {
    bool prev = false;
    const int64_t y1 = std::min(y0 + p, h);
    for (int64_t x0 = 0; x0 < w; x0 += p) {
      const int64_t x1 = std::min(x0 + p, w);
      bool hit = false;
      for (int64_t y = y0; y < y1 && !hit; ++y)
        for (int64_t x = x0; x < x1; ++x)
          if (ColorMatch(Color, B.GetPixel(int(x), int(y)), Range) == MatchFlag) {
            hit = true;
            break;
          }
      if (hit) {
        const TTrackRect cell{int32_t(x0), int32_t(y0), int32_t(std::min(x0 + p, w - 1)),
                              int32_t(std::min(y0 + p, h - 1))};
        if (prev && !rects.empty())
          Union(rects.back(), cell);
        else
          rects.push_back(cell);
      }
      prev = hit;
    }
  }

  // MergeColumnRects: equal-width rectangles stacked on one another.
  for (size_t i = 0; i < rects.size(); ++i)
    for (size_t j = i + 1; j < rects.size(); ++j) {
      TTrackRect& a = rects[i];
      TTrackRect& b = rects[j];
      if (a.Right == 0 || b.Right == 0) continue;
      if (a.Left == b.Left && a.Right == b.Right && (a.Top == b.Bottom || a.Bottom == b.Top)) {
        Union(a, b);
        b = {0, 0, 0, 0};
      }
    }
  RemoveEmptyRects(rects);

  // MergeNearRects: touching rectangles of nearly the same place and width.
  for (size_t i = 0; i < rects.size(); ++i)
    for (size_t j = i + 1; j < rects.size(); ++j) {
      TTrackRect& a = rects[i];
      TTrackRect& b = rects[j];
      if (a.Right == 0 || b.Right == 0) continue;
      const int64_t wa = int64_t(a.Right) - a.Left, wb = int64_t(b.Right) - b.Left;
      if ((b.Bottom == a.Top || b.Top == a.Bottom) && std::llabs(Centre(a) - Centre(b)) < p &&
          std::llabs(wa - wb) < 2 * p) {
        Union(a, b);
        b = {0, 0, 0, 0};
      }
    }
  RemoveEmptyRects(rects);

  Text = "[";
  for (size_t i = 0; i < rects.size(); ++i) {
    const TTrackRect& r = rects[i];
    if (i) Text += ",";
    Text += "rect(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
            std::to_string(r.Right) + "," + std::to_string(r.Bottom) + ")";
  }
  Text += "]";
}
