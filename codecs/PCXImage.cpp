// The ZSoft PCX reader (and Word 5.x screen captures, which share the
// layout): monochrome, 16-colour planar, 256-colour and 24-bit planar
// images, run-length coded or raw. There is no writer.
//
// The image data runs from the header to the end of the stream, except for
// a 256-colour palette there: the last 769 bytes are a palette only when
// their first byte is the marker 12, so a file without one keeps all its
// data. Coded runs may pass from one row into the next, so the whole image
// is decoded at once, after its size has been checked against the bytes
// the file holds.
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/ImageCompression.h"
#include "codecs/ImageFormats.h"
#include "platform/vcl/ImageInput.h"

DEFINE_GRAPHIC_CLASS(TPCXGraphic, TBitmap)

namespace {

const char* const PCXNotPCX = "Not a PCX or SCR file.";
const char* const PCXWrongPixelFormat = "PCX: wrong pixel format";

constexpr int64_t kHeaderSize = 128;
constexpr int64_t kPaletteSize = 769;
constexpr uint8_t kPaletteMarker = 12;

// The 16 colours the platform shows for a file that carries none: the
// system palette's first and last eight entries.
std::vector<PALETTEENTRY> StandardColours() {
  auto stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  PALETTEENTRY e[20];
  const UINT n = GetPaletteEntries(stock, 0, 20, e);
  std::vector<PALETTEENTRY> out;
  for (UINT i = 0; i < n; ++i)
    if (i < 8 || i + 8 >= n) out.push_back(PALETTEENTRY{e[i].peRed, e[i].peGreen, e[i].peBlue, 0});
  return out;
}

}  // namespace

void TPCXGraphic::LoadFromStream(TStream& Stream) {
  FreeImage();
  uint8_t header[kHeaderSize];
  StreamReadExact(Stream, header, sizeof header);
  const int64_t dataStart = Stream.Position();
  uint64_t dataSize = StreamBytesLeft(Stream);

  TByteReader h(header);
  const uint8_t id = h.U8();
  if (id != 10 && id != 205) throw Exception(PCXNotPCX);
  const uint8_t version = h.U8();
  const uint8_t encoding = h.U8();
  const uint8_t bits = h.U8();
  const int64_t xMin = h.U16LE(), yMin = h.U16LE(), xMax = h.U16LE(), yMax = h.U16LE();
  h.Seek(16);
  const auto colourMap = h.Bytes(48);
  h.Seek(65);
  const uint8_t planes = h.U8();
  const uint64_t bytesPerLine = h.U16LE();
  const uint16_t paletteInfo = h.U16LE();

  TPixelFormat pf;
  if (bits == 1 && planes == 1)
    pf = pf1bit;
  else if (bits == 1 && planes == 4)
    pf = pf4bit;
  else if (bits == 8 && planes == 1)
    pf = pf8bit;
  else if (bits == 8 && planes == 3)
    pf = pf24bit;
  else
    throw Exception(PCXWrongPixelFormat);

  // The sides as unsigned 16-bit numbers; a maximum below its minimum is no
  // image, and every plane of a row must hold the row's pixels.
  const int64_t width = xMax - xMin + 1, height = yMax - yMin + 1;
  if (width < 1 || height < 1) throw Exception(PCXNotPCX);
  const uint64_t planeBytes = bits == 1 ? PackedRowBytes(uint64_t(width), 1) : uint64_t(width);
  if (bytesPerLine < planeBytes) throw Exception(PCXNotPCX);
  const uint64_t lineSize = planes * bytesPerLine;
  const uint64_t imageBytes = CheckedMul(lineSize, uint64_t(height));

  // The 256-colour palette: the marker is looked for only where the file is
  // long enough to hold a palette after its header.
  std::vector<PALETTEENTRY> palette;
  if (version == 3 && pf != pf1bit) {
    palette = StandardColours();
  } else if (pf == pf1bit) {
    palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  } else if (pf == pf4bit) {
    palette = paletteInfo == 2 ? GreyPaletteEntries(16, 16) : std::vector<PALETTEENTRY>(16);
    if (paletteInfo != 2)
      for (size_t i = 0; i < 16; ++i) palette[i] = {colourMap[3 * i], colourMap[3 * i + 1], colourMap[3 * i + 2], 0};
  }
  if (pf == pf8bit && dataSize >= uint64_t(kPaletteSize)) {
    uint8_t marker = 0;
    Stream.SetPosition(dataStart + int64_t(dataSize) - kPaletteSize);
    StreamReadExact(Stream, &marker, 1);
    if (marker == kPaletteMarker) {
      uint8_t rgb[768];
      StreamReadExact(Stream, rgb, sizeof rgb);
      dataSize -= uint64_t(kPaletteSize);
      if (version != 3) {
        palette.resize(256);
        for (size_t i = 0; i < 256; ++i) palette[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
      }
    }
    Stream.SetPosition(dataStart);
  }
  // Neither a palette nor the grey-scale mark: a grey ramp is as good a
  // guess as any.
  if (pf == pf8bit && palette.empty()) palette = GreyPaletteEntries(256);

  // A run of two bytes gives at most 63, so coded data shorter than 1/32 of
  // the image cannot fill it.
  const bool coded = encoding == 1;
  CheckBitmapSize(width, height, coded ? imageBytes / 32 : imageBytes, dataSize);

  // Neither buffer is cleared first: the read fills the one, the decoder
  // (which raises when its input ends early) the other.
  const size_t dataBytes = size_t(coded ? dataSize : imageBytes);
  std::unique_ptr<uint8_t[]> data(new uint8_t[dataBytes]);
  CommitMemory(data.get(), dataBytes);
  StreamReadExact(Stream, data.get(), dataBytes);
  if (coded) {
    std::unique_ptr<uint8_t[]> decoded(new uint8_t[size_t(imageBytes)]);
    CommitMemory(decoded.get(), size_t(imageBytes));
    TPCXRLE decoder;
    const uint8_t* source = data.get();
    decoder.Decode(source, decoded.get(), int64_t(dataBytes), int64_t(imageBytes));
    data.swap(decoded);
  }

  SetPixelFormat(pf);
  if (!palette.empty()) AssignLogicalPalette(*this, palette);
  // Every row is written in full below.
  SetSizeForOverwrite(int(width), int(height));

  const size_t w = size_t(width), bpl = size_t(bytesPerLine);
  for (int y = 0; y < int(height); ++y) {
    const uint8_t* line = data.get() + size_t(y) * size_t(lineSize);
    auto* out = static_cast<uint8_t*>(ScanLine(y));
    switch (pf) {
      case pf1bit:
        std::memcpy(out, line, (w + 7) / 8);
        break;
      case pf4bit:
        // Bit k of a pixel's index comes from plane k, most significant bit
        // of each plane byte first; the left pixel of a pair in the high
        // nibble.
        for (size_t x = 0; x < w; ++x) {
          const size_t at = x >> 3;
          const int shift = 7 - int(x & 7);
          uint8_t index = 0;
          for (size_t p = 0; p < 4; ++p) index |= uint8_t(((line[p * bpl + at] >> shift) & 1) << p);
          if (x & 1)
            out[x >> 1] = uint8_t(out[x >> 1] | index);
          else
            out[x >> 1] = uint8_t(index << 4);
        }
        break;
      case pf8bit:
        std::memcpy(out, line, w);
        break;
      default:
        for (size_t x = 0; x < w; ++x) {
          out[3 * x + 0] = line[2 * bpl + x];
          out[3 * x + 1] = line[bpl + x];
          out[3 * x + 2] = line[x];
        }
        break;
    }
  }
}

// No writer: saving writes no bytes.
void TPCXGraphic::SaveToStream(TStream&) {}
