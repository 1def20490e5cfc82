// The Wavefront RLA reader: RGB images, with or without a matte, into a
// 24-bit or 32-bit bitmap. Rows are found through a table of offsets from
// the start of the file; each row holds its channels one after another, each
// a 16-bit byte count and that many run-length coded bytes. Samples are taken
// as 8 bits (a channel size of 8, or 0 when unset); other sizes are refused.
#include <cstring>
#include <vector>

#include "codecs/ImageCompression.h"
#include "codecs/ImageFormats.h"
#include "platform/vcl/ImageInput.h"

DEFINE_GRAPHIC_CLASS(TRLAGraphic, TBitmap)

namespace {

const char* const RLANotRGB = "RLA: image must be RGB(A).";

constexpr uint64_t kHeaderSize = 740;

// The header fields the reader uses, at their offsets (big-endian, 16-bit
// values signed).
struct TRLAHeader {
  int16_t ActiveLeft, ActiveRight, ActiveBottom, ActiveTop;
  int16_t ColorChannels, MatteChannels;
  int16_t ChannelBits, MatteBits;
};

TRLAHeader ReadHeader(TStream& in) {
  uint8_t bytes[kHeaderSize];
  StreamReadExact(in, bytes, sizeof bytes);
  TByteReader h(bytes);
  TRLAHeader r{};
  h.Seek(8);
  r.ActiveLeft = h.I16BE();
  r.ActiveRight = h.I16BE();
  r.ActiveBottom = h.I16BE();
  r.ActiveTop = h.I16BE();
  h.Seek(20);
  r.ColorChannels = h.I16BE();
  r.MatteChannels = h.I16BE();
  h.Seek(658);
  r.ChannelBits = h.I16BE();
  h.Seek(662);
  r.MatteBits = h.I16BE();
  return r;
}

}  // namespace

void TRLAGraphic::LoadFromStream(TStream& Stream) {
  FreeImage();
  // A file held in memory was refused over this size, and is still.
  if (StreamBytesLeft(Stream) > uint64_t(MaxStreamInMemory)) throw EReadError(SReadError);
  // Offsets count from the start of the file, the header's first byte.
  TStreamWindow in(Stream);
  const TRLAHeader h = ReadHeader(Stream);
  in.Seek(kHeaderSize);
  if (h.ColorChannels != 3 && h.ColorChannels != 4) throw Exception(RLANotRGB);
  const bool matte = h.MatteChannels != 0;
  // A size of 0 is a field its writer left unset: 8-bit samples.
  auto eightBits = [](int16_t bits) { return bits == 8 || bits == 0; };
  if (!eightBits(h.ChannelBits) || (matte && !eightBits(h.MatteBits))) throw Exception(RLANotRGB);

  const int64_t width = int64_t(h.ActiveRight) - h.ActiveLeft + 1;
  const int64_t bottom = h.ActiveBottom, top = h.ActiveTop;
  const int64_t height = (bottom > top ? bottom - top : top - bottom) + 1;
  // The usual order stores the bottom row first.
  const bool bottomFirst = bottom < top;
  const int channels = matte ? 4 : 3;
  if (width < 1 || height < 1) throw Exception(RLANotRGB);
  // The offset table, then per row and channel a byte count and at least a
  // 2-byte run packet for every 128 pixels: a channel that decodes short of
  // the width is damage, so a file cannot hold fewer.
  const uint64_t leastChannel = 2 + (uint64_t(width) + 127) / 128 * 2;
  const uint64_t least = CheckedMul(uint64_t(height), 4 + leastChannel * uint64_t(channels));
  CheckBitmapSize(width, height, least, in.Remaining());

  std::vector<uint32_t> offsets(size_t(height), 0);
  for (uint32_t& offset : offsets) offset = in.U32BE();

  SetPixelFormat(matte ? pf32bit : pf24bit);
  // Every row is written below, whole (a channel short of the width fails).
  SetSizeForOverwrite(int(width), int(height));

  TRLADecoder decoder;
  std::vector<uint8_t> planes(size_t(width) * 4);
  uint8_t* plane[4] = {&planes[0], &planes[size_t(width)], &planes[2 * size_t(width)], &planes[3 * size_t(width)]};
  for (int64_t i = 0; i < height; ++i) {
    in.Seek(offsets[size_t(i)]);
    for (int c = 0; c < channels; ++c) {
      auto coded = in.Bytes(in.U16BE());
      const uint8_t* source = coded.data();
      if (decoder.Decode(source, plane[c], int64_t(coded.size()), width) < width) in.Fail();
    }
    auto* row = static_cast<uint8_t*>(ScanLine(int(bottomFirst ? height - 1 - i : i)));
    if (matte) {
      for (int64_t x = 0; x < width; ++x, row += 4) {
        row[0] = plane[2][x], row[1] = plane[1][x], row[2] = plane[0][x], row[3] = plane[3][x];
      }
    } else {
      for (int64_t x = 0; x < width; ++x, row += 3) row[0] = plane[2][x], row[1] = plane[1][x], row[2] = plane[0][x];
    }
  }
}

// No writer of its own: saving writes BMP data.
void TRLAGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
