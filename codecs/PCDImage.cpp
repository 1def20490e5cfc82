// The Kodak Photo-CD reader: one uncompressed base image of an image pack,
// PhotoYCC to RGB, turned by the pack's orientation.
//
// A base image is stored as pairs of luma rows, each pair followed by the
// two chroma lines that cover it at half resolution both ways. The reader
// keeps one pair and the next (whose chroma the second row interpolates
// with) and seeks to each pair, so it never holds more than two groups.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/ImageFormats.h"
#include "platform/vcl/ImageInput.h"

DEFINE_GRAPHIC_CLASS(TPCDGraphic, TBitmap)

namespace {

const char* const PCDWrongFormat = "PCD: wrong image format.";

constexpr int64_t kTagOffset = 2048;
constexpr int64_t kOrientationOffset = 194635;

struct TBaseImage {
  int64_t Offset;
  int Width, Height;
};

// Base/16, base/4 and base. Only the base image is read: nothing in the
// system chooses another.
constexpr TBaseImage kBaseImages[3] = {{8192, 192, 128}, {47104, 384, 256}, {196608, 768, 512}};
constexpr int kResolution = 2;

// The nearest integer, halves to even (the default rounding mode's), held
// to a byte.
ORVIX_PIXEL_LOOP inline __attribute__((always_inline)) uint8_t Clamp(double v) {
#if defined(__SSE2__)
  const int r = _mm_cvtsd_si32(_mm_set_sd(v));
#else
  const int r = int(std::nearbyint(v));
#endif
  return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

// The conversion from PhotoYCC, by tables: red and blue each depend on luma
// and one chroma only, so they are looked up whole; green is summed from
// its three terms. The tables hold the formulas' own products, summed in
// their order, so every pixel is what the formulas give.
struct TYCCTables {
  uint8_t Red[256][256], Blue[256][256];  // [luma][chroma 2], [luma][chroma 1]
  double Luma[256], GreenC2[256], GreenC1[256];
  TYCCTables() {
    for (int i = 0; i < 256; ++i) {
      Luma[i] = 1.3584 * i;
      GreenC2[i] = 0.9271435 * (i - 137);
      GreenC1[i] = 0.4302726 * (i - 156);
    }
    for (int y = 0; y < 256; ++y)
      for (int c = 0; c < 256; ++c) {
        Red[y][c] = Clamp(Luma[y] + 1.8215 * (c - 137));
        Blue[y][c] = Clamp(Luma[y] + 2.2179 * (c - 156));
      }
  }
};

const TYCCTables& Tables() {
  static const TYCCTables tables;
  return tables;
}

// One pixel from luma and widened chroma, written blue, green, red.
ORVIX_PIXEL_LOOP inline __attribute__((always_inline)) void YCCToBGR(const TYCCTables& t, int y, int c1, int c2,
                                                                      uint8_t* out) {
  out[2] = t.Red[y][c2];
  out[1] = Clamp(t.Luma[y] - t.GreenC2[c2] - t.GreenC1[c1]);
  out[0] = t.Blue[y][c1];
}

// The two rows of a group, from its luma rows and its chroma lines widened
// with those of the next group (the last group is its own next). The upper
// row takes a line's samples and the means between them; the lower row the
// means with the line below, and at each odd pixel the mean of four. At the
// right edge a line's last sample stands for the one after it.
ORVIX_PIXEL_LOOP void DecodeGroup(const TYCCTables& t, const uint8_t* group, const uint8_t* next, int width,
                                  uint8_t* upper, uint8_t* lower) {
  const int half = width / 2;
  const uint8_t *c1 = group + 2 * width, *c2 = c1 + half;
  const uint8_t *n1 = next + 2 * width, *n2 = n1 + half;
  const uint8_t *y0 = group, *y1 = group + width;
  for (int h = 0; h < half; ++h) {
    const int r = h + 1 < half ? h + 1 : h;
    const int x = 2 * h;
    YCCToBGR(t, y0[x], c1[h], c2[h], upper + 3 * x);
    YCCToBGR(t, y0[x + 1], (c1[h] + c1[r]) / 2, (c2[h] + c2[r]) / 2, upper + 3 * x + 3);
    YCCToBGR(t, y1[x], (c1[h] + n1[h]) / 2, (c2[h] + n2[h]) / 2, lower + 3 * x);
    YCCToBGR(t, y1[x + 1], (c1[h] + c1[r] + n1[h] + n1[r]) / 4, (c2[h] + c2[r] + n2[h] + n2[r]) / 4,
             lower + 3 * x + 3);
  }
}

// Stored row r, of width pixels, to its place in a bitmap of rows turned by
// the orientation (1 a quarter turn to the left, 2 half a turn, 3 three
// quarters); height is the stored image's.
ORVIX_PIXEL_LOOP void PlaceTurned(int orientation, int r, const uint8_t* bgr, int width, int height,
                                  uint8_t* const* rows) {
  for (int i = 0; i < width; ++i) {
    uint8_t* to;
    switch (orientation) {
      case 1: to = rows[width - 1 - i] + 3 * r; break;
      case 2: to = rows[height - 1 - r] + 3 * (width - 1 - i); break;
      default: to = rows[i] + 3 * (height - 1 - r); break;
    }
    const uint8_t* from = bgr + 3 * i;
    to[0] = from[0], to[1] = from[1], to[2] = from[2];
  }
}

}  // namespace

void TPCDGraphic::LoadFromStream(TStream& Stream) {
  FreeImage();
  const int64_t start = Stream.Position();

  char tag[7];
  Stream.SetPosition(start + kTagOffset);
  StreamReadExact(Stream, tag, sizeof tag);
  if (std::memcmp(tag, "PCD_IPI", 7) != 0) throw Exception(PCDWrongFormat);
  uint8_t orientationByte;
  Stream.SetPosition(start + kOrientationOffset);
  StreamReadExact(Stream, &orientationByte, 1);
  const int orientation = orientationByte & 3;

  const TBaseImage& base = kBaseImages[kResolution];
  const int W = base.Width, H = base.Height;
  const int64_t groupBytes = 3 * int64_t(W);
  // The whole image must be there before the bitmap is made.
  Stream.SetPosition(start + base.Offset);
  if (StreamBytesLeft(Stream) < uint64_t(groupBytes * (H / 2))) TReadFailure().Raise();

  SetPixelFormat(pf24bit);
  const bool turned = orientation == 1 || orientation == 3;
  // Every pixel is decoded below (the whole image is there).
  SetSizeForOverwrite(turned ? H : W, turned ? W : H);

  // Unturned, the rows are decoded where they go; turned, through two
  // lines placed pixel by pixel.
  std::vector<uint8_t*> rows(static_cast<size_t>(Height()));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t*>(ScanLine(int(i)));
  const size_t groupSize = static_cast<size_t>(groupBytes);
  std::vector<uint8_t> group(groupSize), next(groupSize), upper, lower;
  if (orientation != 0) upper.resize(3 * size_t(W)), lower.resize(3 * size_t(W));
  const TYCCTables& terms = Tables();

  Stream.SetPosition(start + base.Offset);
  StreamReadExact(Stream, group.data(), group.size());
  for (int y = 0; y < H; y += 2) {
    const bool last = y >= H - 2;
    if (!last) StreamReadExact(Stream, next.data(), next.size());
    const uint8_t* below = last ? group.data() : next.data();
    if (orientation == 0) {
      DecodeGroup(terms, group.data(), below, W, rows[size_t(y)], rows[size_t(y + 1)]);
    } else {
      DecodeGroup(terms, group.data(), below, W, upper.data(), lower.data());
      PlaceTurned(orientation, y, upper.data(), W, H, rows.data());
      PlaceTurned(orientation, y + 1, lower.data(), W, H, rows.data());
    }
    group.swap(next);
  }
}

// No writer: saving writes no bytes.
void TPCDGraphic::SaveToStream(TStream&) {}
