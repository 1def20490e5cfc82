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

uint8_t Clamp(double v) {
  const double r = std::nearbyint(v);  // the nearest integer, halves to even
  return r <= 0 ? 0 : r >= 255 ? 255 : uint8_t(r);
}

// One pixel from luma and widened chroma, written blue, green, red.
void YCCToBGR(int y, int c1, int c2, uint8_t* out) {
  const double l = 1.3584 * y;
  out[2] = Clamp(l + 1.8215 * (c2 - 137));
  out[1] = Clamp(l - 0.9271435 * (c2 - 137) - 0.4302726 * (c1 - 156));
  out[0] = Clamp(l + 2.2179 * (c1 - 156));
}

// The chroma of one line of pixels from the half-resolution line c and the
// one below it, n: between two samples the mean, at the right edge the last
// sample (the lines hold one sample more, a copy of their last).
void WidenChroma(const int* c, const int* n, int half, bool lower, int* out) {
  for (int h = 0; h < half; ++h) {
    if (!lower) {
      out[2 * h] = c[h];
      out[2 * h + 1] = (c[h] + c[h + 1]) / 2;
    } else {
      out[2 * h] = (c[h] + n[h]) / 2;
      out[2 * h + 1] = (c[h] + c[h + 1] + n[h] + n[h + 1]) / 4;
    }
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
  const int W = base.Width, H = base.Height, half = W / 2;
  const int64_t groupBytes = 3 * int64_t(W);
  // The whole image must be there before the bitmap is made.
  Stream.SetPosition(start + base.Offset);
  if (StreamBytesLeft(Stream) < uint64_t(groupBytes * (H / 2))) TReadFailure().Raise();

  SetPixelFormat(pf24bit);
  const bool turned = orientation == 1 || orientation == 3;
  SetSize(turned ? H : W, turned ? W : H);

  const size_t line = static_cast<size_t>(W), groupSize = static_cast<size_t>(groupBytes);
  const size_t chromaSize = static_cast<size_t>(half + 1);
  std::vector<uint8_t> group(groupSize), next(groupSize), rgb(line * 3);
  std::vector<int> c1(chromaSize), c2(chromaSize), n1(chromaSize), n2(chromaSize), wide1(line), wide2(line);
  auto chroma = [&](const std::vector<uint8_t>& g, std::vector<int>& a, std::vector<int>& b) {
    for (int h = 0; h < half; ++h) {
      a[size_t(h)] = g[size_t(2 * W + h)];
      b[size_t(h)] = g[size_t(2 * W + half + h)];
    }
    a[size_t(half)] = a[size_t(half - 1)];
    b[size_t(half)] = b[size_t(half - 1)];
  };
  // Stored row r to its place in the bitmap: unturned a row copy, else
  // pixel by pixel through rows looked up once.
  std::vector<uint8_t*> rows(static_cast<size_t>(Height()));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t*>(ScanLine(int(i)));
  auto place = [&](int r, const uint8_t* bgr) {
    if (orientation == 0) {
      std::memcpy(rows[size_t(r)], bgr, 3 * line);
      return;
    }
    for (int i = 0; i < W; ++i) {
      int col, row;
      switch (orientation) {
        case 1: col = r, row = W - 1 - i; break;  // a quarter turn to the left
        case 2: col = W - 1 - i, row = H - 1 - r; break;  // half a turn
        default: col = H - 1 - r, row = i; break;  // three quarters to the left
      }
      std::memcpy(rows[size_t(row)] + 3 * col, bgr + 3 * i, 3);
    }
  };

  Stream.SetPosition(start + base.Offset);
  StreamReadExact(Stream, group.data(), group.size());
  for (int y = 0; y < H; y += 2) {
    const bool last = y >= H - 2;
    if (!last) StreamReadExact(Stream, next.data(), next.size());
    chroma(group, c1, c2);
    chroma(last ? group : next, n1, n2);
    for (int k = 0; k < 2; ++k) {
      WidenChroma(c1.data(), n1.data(), half, k == 1, wide1.data());
      WidenChroma(c2.data(), n2.data(), half, k == 1, wide2.data());
      const uint8_t* luma = group.data() + size_t(k * W);
      for (int x = 0; x < W; ++x) YCCToBGR(luma[x], wide1[size_t(x)], wide2[size_t(x)], &rgb[size_t(3 * x)]);
      place(y + k, rgb.data());
    }
    group.swap(next);
  }
}

// No writer: saving writes no bytes.
void TPCDGraphic::SaveToStream(TStream&) {}
