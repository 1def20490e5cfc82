// Changing a bitmap's size with one of seven reconstruction filters, in two
// separable passes: rows first, into an image of the new width and the old
// height, then columns.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vcl/Graphics.h"

enum class TResampleFilter : uint8_t {
  Box = 0,
  Triangle = 1,
  Hermite = 2,
  Bell = 3,
  BSpline = 4,
  Lanczos3 = 5,
  Mitchell = 6,
};
constexpr int ResampleFilterCount = 7;

using TFilterKernel = float (*)(float x);

extern const float FilterDefaultRadius[ResampleFilterCount];
extern const TFilterKernel FilterKernel[ResampleFilterCount];

float SincKernel(float x);
int32_t ClampByte(int32_t value);

// One source pixel of a target pixel: the kernel value times 256 (times the
// scale when shrinking), rounded, and the index into the source line. A
// list whose weights would all round to 0 that way (a strong reduction)
// keeps the kernel values without the scale, so that it still holds pixels.
struct TContributor {
  int32_t Weight;
  int32_t Pixel;
};

// The contributors of every target pixel of one line size and filter, built
// once and kept in one block: those of target i are
// Items[First[i]] .. Items[First[i + 1] - 1]. Indices are always inside the
// source line.
struct TContributorTable {
  std::vector<TContributor> Items;
  std::vector<uint32_t> First;      // target count + 1 entries
  std::vector<int32_t> WeightSum;   // per target
  int Count(int i) const { return int(First[size_t(i) + 1] - First[size_t(i)]); }
  const TContributor* List(int i) const { return Items.data() + First[size_t(i)]; }
};
TContributorTable BuildContributors(int srcLen, int dstLen, TFilterKernel kernel, float radius);

// The bitmap is changed in place: afterwards it holds the resampled image,
// newWidth by newHeight, at 32 bits when it was a 32-bit one and at 24 bits
// otherwise. Radius 0 is the filter's default. A size below 1 changes
// nothing.
void ResampleBitmap(int newWidth, int newHeight, TResampleFilter filter, float radius,
                    TBitmap& bitmap);

// The target has its size and pixel format already.
void Resample32(TFilterKernel kernel, TBitmap& source, TBitmap& target, float radius);
void Resample24(TFilterKernel kernel, TBitmap& source, TBitmap& target, float radius);
