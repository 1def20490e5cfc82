// The SGI reader: verbatim and run-length coded images of one to four
// channels of 8 or 16 bits, into 8-bit grey, 24-bit or 32-bit bitmaps.
// There is no writer of its own: saving writes BMP data.
//
// The header and, for coded images, the row tables are read and checked
// against the stream's size before the image is made. The rows are then read
// channel by channel, each channel through a window of its own: verbatim
// channels lie one after another, and coded rows, reached through the
// tables, may be stored in any order but are read within the file's bytes.
// Rows are stored bottom first; 16-bit samples keep their most significant
// byte.
#include <cstring>
#include <vector>

#include "codecs/ImageCompression.h"
#include "codecs/ImageFormats.h"
#include "platform/vcl/ImageInput.h"

DEFINE_GRAPHIC_CLASS(TSGIGraphic, TBitmap)

namespace {

const char* const SGINotValid = "Not a valid sgi, bw or rgb(a) image.";

constexpr uint16_t kMagic = 474;
constexpr uint64_t kHeaderSize = 512;
// More than any image the bitmap can hold, in its widest form, could need.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 34;

// One load: the stream and what its header says about it.
class TSGIReader {
 public:
  explicit TSGIReader(TStream& stream) : FStream(stream), FFile(stream) {}

  // The header and, for coded images, the row tables.
  void ReadHeader() {
    if (FFile.Size() > kMaxFileBytes || FFile.Size() < kHeaderSize) FFile.Fail();
    // Straight from the stream: the window is read only once the magic says
    // that the file is an SGI image.
    uint8_t header[kHeaderSize];
    StreamReadExact(FStream, header, sizeof header);
    FFile.Seek(kHeaderSize);
    TByteReader r(header);
    if (r.U16BE() != kMagic) throw Exception(SGINotValid);
    FCoded = r.U8() == 1;
    FSampleBytes = r.U8() == 1 ? 1 : 2;
    const uint16_t dimension = r.U16BE();
    FWidth = r.U16BE();
    FHeight = r.U16BE();
    FChannels = r.U16BE();
    // A one-dimensional image is a single row of one channel, a
    // two-dimensional one a single channel; a z size of 0 means one.
    if (dimension == 1) FHeight = 1;
    if (dimension == 1 || dimension == 2 || FChannels == 0) FChannels = 1;
    if (FWidth < 1 || FHeight < 1) throw Exception(SGINotValid);
    if (FCoded) {
      const uint64_t entries = CheckedMul(uint64_t(FHeight), uint64_t(FChannels));
      if (CheckedMul(entries, 8) > FFile.Remaining()) FFile.Fail();
      FStarts.resize(size_t(entries));
      FSizes.resize(size_t(entries));
      for (uint32_t& s : FStarts) s = FFile.U32BE();
      for (uint32_t& s : FSizes) s = FFile.U32BE();
    }
  }

  int64_t Width() const { return FWidth; }
  int64_t Height() const { return FHeight; }
  uint32_t Channels() const { return FChannels; }

  // The fewest bytes the channels that are read must take in the file.
  uint64_t LeastBytes(uint32_t channelsRead) const {
    const uint64_t samples = CheckedMul(CheckedMul(uint64_t(FWidth), uint64_t(FHeight)), channelsRead);
    if (!FCoded) return CheckedAdd(kHeaderSize, CheckedMul(samples, FSampleBytes));
    // A coded row of one sample at least: a packet, a sample, the end.
    return CheckedMul(uint64_t(FHeight), channelsRead);
  }
  uint64_t FileBytes() const { return FFile.Size(); }

  // Channel c of file row r as width 8-bit samples; in becomes the
  // channel's own window (a copy of the file's) at its first row.
  void ReadRow(TStreamWindow& in, uint32_t c, int64_t r, uint8_t* dest) {
    const size_t width = size_t(FWidth);
    const uint64_t index = uint64_t(c) * uint64_t(FHeight) + uint64_t(r);
    if (FCoded) {
      // The stored size is in bytes; the coded row is read no further than
      // the row buffer of three 16-bit channels would hold, and a row whose
      // stored bytes lie outside the file is a cut file.
      const uint64_t start = FStarts[size_t(index)], size = FSizes[size_t(index)];
      in.Seek(start);
      if (size > in.Remaining()) in.Fail();
      const uint64_t room = 3 * uint64_t(width) * FSampleBytes;
      const auto coded = in.UpTo(std::min(size * FSampleBytes, room));
      std::memset(dest, 0, width);
      const uint8_t* source = coded.data();
      FDecoder.FSampleSize = FSampleBytes;
      FDecoder.Decode(source, dest, int64_t(coded.size()), int64_t(width));
    } else {
      in.Seek(CheckedAdd(kHeaderSize, CheckedMul(CheckedMul(index, width), FSampleBytes)));
      const auto samples = in.Bytes(uint64_t(width) * FSampleBytes);
      if (FSampleBytes == 1) {
        std::memcpy(dest, samples.data(), width);
      } else {
        for (size_t x = 0; x < width; ++x) dest[x] = samples[2 * x];
      }
    }
  }
  const TStreamWindow& File() const { return FFile; }

 private:
  TStream& FStream;
  TStreamWindow FFile;
  bool FCoded = false;
  uint8_t FSampleBytes = 1;
  int64_t FWidth = 0, FHeight = 0;
  uint32_t FChannels = 1;
  std::vector<uint32_t> FStarts, FSizes;
  TSGIRLE FDecoder;
};

}  // namespace

void TSGIGraphic::LoadFromStream(TStream& Stream) {
  FreeImage();
  TSGIReader reader(Stream);
  reader.ReadHeader();
  const uint32_t z = reader.Channels();
  const uint32_t read = z == 3 || z == 4 ? z : 1;
  CheckBitmapSize(reader.Width(), reader.Height(), reader.LeastBytes(read), reader.FileBytes());

  SetPixelFormat(z == 3 ? pf24bit : z == 4 ? pf32bit : pf8bit);
  if (read == 1) AssignLogicalPalette(*this, GreyPaletteEntries(256));
  // Every row is written below, whole.
  SetSizeForOverwrite(int(reader.Width()), int(reader.Height()));

  const size_t width = size_t(reader.Width());
  const int height = int(reader.Height());
  std::vector<uint8_t> channels(width * 4);
  uint8_t* ch[4] = {&channels[0], &channels[width], &channels[2 * width], &channels[3 * width]};
  std::vector<TStreamWindow> windows(read, reader.File());
  for (int r = 0; r < height; ++r) {
    auto* row = static_cast<uint8_t*>(ScanLine(height - 1 - r));
    if (read == 1) {
      reader.ReadRow(windows[0], 0, r, row);
      continue;
    }
    for (uint32_t c = 0; c < read; ++c) reader.ReadRow(windows[c], c, r, ch[c]);
    const size_t step = read;
    for (size_t x = 0; x < width; ++x) {
      uint8_t* p = row + x * step;
      p[0] = ch[2][x];
      p[1] = ch[1][x];
      p[2] = ch[0][x];
      if (step == 4) p[3] = ch[3][x];
    }
  }
}

// No writer of its own: saving writes BMP data.
void TSGIGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
