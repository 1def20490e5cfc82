// The sizes a bitmap may have, for every piece that makes or checks one: our
// GDI's DIB sections, TBitmap, each image reader and the host's image check.
// Kept in one place so that nothing accepts an image another refuses.
#pragma once

#include <cstdint>

// Each side at most GdiMaxBitmapSide, the pixel count at most
// GdiMaxBitmapPixels.
constexpr int64_t GdiMaxBitmapSide = int64_t(1) << 20;
constexpr int64_t GdiMaxBitmapPixels = int64_t(1) << 27;

// Whether width by height (neither below 0) keeps within the caps; an empty
// size does.
constexpr bool BitmapSizeWithinLimits(int64_t width, int64_t height) {
  return width <= GdiMaxBitmapSide && height <= GdiMaxBitmapSide &&
         width * height <= GdiMaxBitmapPixels;
}

// Whether a claimed image size is one a bitmap can hold: both sides at least
// 1 and within the caps.
constexpr bool BitmapSizeFits(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && BitmapSizeWithinLimits(width, height);
}
