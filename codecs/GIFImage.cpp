// The GIF reader: the first image of a GIF stream as an 8-bit paletted
// bitmap. Extensions, the image's place on the logical screen, the
// background colour and every later image are passed over.
//
// The image data is decoded a sub-block at a time as it is read, into the
// bitmap's rows: neither the file nor the image's packed data is ever held
// whole. A GIF that is cut off inside its image data still loads, as GIF
// viewers show what arrived: the indices that were never decoded are 0.
// Everything before the image data must be there whole.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/ImageCompression.h"
#include "codecs/ImageFormats.h"
#include "platform/vcl/ImageInput.h"

DEFINE_GRAPHIC_CLASS(TGIFGraphic, TBitmap)

namespace {

const char* const GIFInvalidFile = "Not a valid GIF file.";

constexpr uint8_t kExtensionIntroducer = 0x21;  // "!"
constexpr uint8_t kImageSeparator = 0x2C;       // ","
constexpr uint8_t kTrailer = 0x3B;              // ";"

// A colour table of 2 << (flags and 7) entries into the 256-entry block,
// from entry 0; answers the entry count.
int ReadColorTable(TStreamWindow& in, uint8_t flags, PALETTEENTRY (&entries)[256]) {
  const int count = 2 << (flags & 7);
  auto rgb = in.Bytes(uint64_t(count) * 3);
  for (int i = 0; i < count; ++i)
    entries[i] = PALETTEENTRY{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
  return count;
}

// Passes over blocks up to the first image descriptor or the trailer, and
// answers which it was. An extension is its label and its sub-blocks up to
// the zero length, so that zero bytes inside an extension's data (a delay of
// 0, a transparent index of 44) are never taken for the end or for a ",".
uint8_t ScanBlocks(TStreamWindow& in) {
  for (;;) {
    const uint8_t b = in.U8();
    if (b == kImageSeparator || b == kTrailer) return b;
    if (b != kExtensionIntroducer) continue;  // stray bytes between blocks
    in.Skip(1);                               // label
    for (uint8_t length = in.U8(); length != 0; length = in.U8()) in.Skip(length);
  }
}

// Interlaced rows come in four passes: every 8th row from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(size_t(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  return rows;
}

// The decoded indices as they come, laid into the bitmap's rows in the
// order the file gives them.
class TRowFiller {
 public:
  TRowFiller(TBitmap& bitmap, int width, std::vector<int> rows)
      : FBitmap(bitmap), FWidth(size_t(width)), FRows(std::move(rows)) {}
  void Put(const uint8_t* indices, size_t count) {
    while (count > 0) {
      if (FX == 0) FRow = static_cast<uint8_t*>(FBitmap.ScanLine(FRows[FNext]));
      const size_t n = std::min(count, FWidth - FX);
      std::memcpy(FRow + FX, indices, n);
      indices += n, count -= n, FX += n;
      if (FX == FWidth) FX = 0, ++FNext;
    }
  }
  // Index 0 in every pixel not reached.
  void ClearTheRest() {
    if (FX != 0) std::memset(FRow + FX, 0, FWidth - FX), ++FNext;
    for (; FNext < FRows.size(); ++FNext) std::memset(FBitmap.ScanLine(FRows[FNext]), 0, FWidth);
  }

 private:
  TBitmap& FBitmap;
  size_t FWidth;
  std::vector<int> FRows;
  size_t FNext = 0, FX = 0;
  uint8_t* FRow = nullptr;
};

}  // namespace

void TGIFGraphic::LoadFromStream(TStream& Stream) {
  FreeImage();
  SetPixelFormat(pf8bit);
  // A GIF without colour tables shows the platform's 8-bit default, also
  // when this object held another palette before.
  SetPalette(CreateHalftonePalette(nullptr));
  uint8_t header[6];
  StreamReadExact(Stream, header, sizeof header);
  if (UpperCase(std::string(header, header + 3)) != "GIF") throw Exception(GIFInvalidFile);
  TStreamWindow in(Stream);

  const uint16_t screenWidth = in.U16LE();
  const uint16_t screenHeight = in.U16LE();
  const uint8_t screenFlags = in.U8();
  in.Skip(2);  // background colour index, pixel aspect ratio

  PALETTEENTRY entries[256] = {};
  if (screenFlags & 0x80) {
    const int count = ReadColorTable(in, screenFlags, entries);
    SetPalette(CreateLogPalette(entries, size_t(count)));
  }

  if (ScanBlocks(in) == kTrailer) return;

  in.Skip(4);  // image left and top
  uint16_t width = in.U16LE();
  uint16_t height = in.U16LE();
  const uint8_t imageFlags = in.U8();
  if (width == 0) width = screenWidth;
  if (height == 0) height = screenHeight;
  // The data may be cut short (the rest is index 0), so only the sides are
  // checked here, not the bytes behind them.
  CheckBitmapSize(width, height, 0, 0, TReadFailure(GIFInvalidFile));

  if (imageFlags & 0x80) {
    const int count = ReadColorTable(in, imageFlags, entries);
    SetPalette(CreateLogPalette(entries, size_t(count)));
  }
  TGIFLZW decoder;
  decoder.FInitialCodeSize = in.U8();
  // Every pixel is written below, decoded or index 0.
  SetSizeForOverwrite(width, height);

  // Each sub-block is decoded into a buffer that holds the most one block
  // can give, so that no string is ever cut between two calls.
  const int64_t pixels = int64_t(width) * height;
  const int64_t room = std::min(pixels, TGIFLZW::MostOutput(255));
  std::unique_ptr<uint8_t[]> indices(new uint8_t[size_t(room)]);
  TRowFiller rows(*this, width, RowOrder(height, imageFlags & 0x40));
  decoder.Begin();
  for (int64_t done = 0; done < pixels && !decoder.Ended() && !in.AtEnd();) {
    const uint8_t length = in.U8();
    if (length == 0) break;
    auto block = in.UpTo(length);
    const int64_t got =
        decoder.Continue(block.data(), int64_t(block.size()), indices.get(), std::min(room, pixels - done));
    rows.Put(indices.get(), size_t(got));
    done += got;
  }
  rows.ClearTheRest();
}

// No writer of its own: saving writes BMP data.
void TGIFGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
