// The portable bitmap, greymap and pixmap reader: P1 to P6, text and binary.
//
// The stream is read in blocks of 4096 bytes and every header number and
// text sample is parsed from the block byte by byte, so a text image costs
// one stream read per block rather than one per character. The block knows
// how many of its bytes the stream delivered: a byte wanted past the end of
// the data raises "PPM: Stream read error.", while the end of the data
// closes a number that is being read (a file may end right after its last
// digit).
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "codecs/ImageFormats.h"
#include "platform/vcl/ImageInput.h"

DEFINE_GRAPHIC_CLASS(TPPMGraphic, TBitmap)

namespace {

const char* const PPMReadError = "PPM: Stream read error.";
const char* const PPMInvalid = "Not a valid ppm file.";

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Bytes of binary rows read at once.
constexpr size_t kBandBytes = 256 * 1024;

// R, G, B samples of two bytes (the high byte first) into B, G, R bytes.
void RGB16RowToBGR(const uint8_t* p, uint8_t* line, size_t width) {
  for (size_t x = 0; x < width; ++x, p += 6, line += 3) {
    line[0] = p[4];
    line[1] = p[2];
    line[2] = p[0];
  }
}

// Numbers are kept exactly up to this bound and saturate above it; no header
// value or sample means anything near it, and the low byte that text samples
// keep is tracked apart.
constexpr uint64_t kNumberCap = uint64_t(1) << 40;

struct TNumber {
  uint64_t Value = 0;  // saturated at kNumberCap
  uint8_t Low = 0;     // the low 8 bits of the number as written
};

class TPPMSource {
 public:
  explicit TPPMSource(TStream& stream) : FStream(stream) {}

  // The next byte; at the end of the data the reader's error.
  uint8_t GetCharacter() {
    if (FIndex == FCount && !Fill()) Fail();
    return FBuffer[FIndex++];
  }
  // The next byte without taking it; -1 at the end of the data.
  int PeekCharacter() {
    if (FIndex == FCount && !Fill()) return -1;
    return FBuffer[FIndex];
  }

  // Consumes bytes up to and with the end of the line (LF, CR, or CR LF),
  // or to the end of the data: a comment may close the file.
  void SkipLine() {
    for (;;) {
      const int c = PeekCharacter();
      if (c < 0) return;
      ++FIndex;
      if (c == 10) return;
      if (c == 13) {
        if (PeekCharacter() == 10) ++FIndex;
        return;
      }
    }
  }

  // Skips to the next decimal digit; "#" starts a comment that runs to the
  // end of its line. The end of the data on the way is the reader's error.
  uint8_t NextDigit() {
    for (;;) {
      const uint8_t c = GetCharacter();
      if (IsDigit(c)) return c;
      if (c == '#') SkipLine();
    }
  }

  // A decimal number; the byte that ends it is consumed too, so binary
  // pixel data starts right after the single blank that closes the header
  // (a comment that closes it is consumed to its line's end).
  TNumber ReadNumber() {
    TNumber n;
    uint8_t c = NextDigit();
    for (;;) {
      const unsigned d = unsigned(c - '0');
      n.Value = n.Value >= kNumberCap ? kNumberCap : n.Value * 10 + d;
      n.Low = uint8_t(n.Low * 10 + d);
      const int next = PeekCharacter();
      if (next < 0) return n;
      ++FIndex;
      if (next == '#') SkipLine();
      if (!IsDigit(next)) return n;
      c = uint8_t(next);
    }
  }

  // Exactly count bytes into dest, or the reader's error. Once the block is
  // used up, whole blocks' worth go straight from the stream into dest.
  void ReadBytes(uint8_t* dest, uint64_t count) {
    while (count > 0) {
      if (FIndex == FCount) {
        if (count >= sizeof FBuffer) {
          const int64_t got = FStream.Read(dest, int64_t(std::min<uint64_t>(count, uint64_t(1) << 30)));
          if (got <= 0) Fail();
          dest += got;
          count -= uint64_t(got);
          continue;
        }
        if (!Fill()) Fail();
      }
      const uint64_t here = std::min<uint64_t>(count, FCount - FIndex);
      std::memcpy(dest, FBuffer + FIndex, size_t(here));
      FIndex += size_t(here);
      dest += here;
      count -= here;
    }
  }

  // Bytes still to be had: those of the block and those of the stream.
  uint64_t BytesLeft() { return (FCount - FIndex) + StreamBytesLeft(FStream); }

  [[noreturn]] void Fail() const { TReadFailure(PPMReadError).Raise(); }

 private:
  bool Fill() {
    const int64_t got = FStream.Read(FBuffer, sizeof FBuffer);
    FIndex = 0;
    FCount = got > 0 ? size_t(got) : 0;
    return FCount > 0;
  }

  TStream& FStream;
  uint8_t FBuffer[4096];
  size_t FIndex = 0;
  size_t FCount = 0;
};

}  // namespace

void TPPMGraphic::LoadFromStream(TStream& Stream) {
  FreeImage();
  TPPMSource src(Stream);

  // The magic: "P" and one digit. The header's numbers may follow on the
  // same line or on later ones.
  if (src.GetCharacter() != 'P') throw Exception(PPMInvalid);
  const uint8_t kind = src.GetCharacter();
  if (!IsDigit(kind)) {
    // The character after "P" goes through the platform's conversion, whose
    // error names it; a line that ends after "P" names nothing.
    const bool lineEnds = kind == 10 || kind == 13 || kind == '#';
    StrToInt(lineEnds ? std::string() : std::string(1, char(kind)));
    throw Exception(PPMInvalid);
  }
  const int variant = kind - '0';
  if (variant < 1 || variant > 6) throw Exception(PPMInvalid);

  const bool text = variant <= 3;
  const int channels = variant == 3 || variant == 6 ? 3 : 1;
  const bool bilevel = variant == 1 || variant == 4;
  const TNumber width = src.ReadNumber();
  const TNumber height = src.ReadNumber();
  uint64_t maxValue = 1;
  if (!bilevel) maxValue = src.ReadNumber().Value;
  // Binary samples of a maximum above 255 are two bytes, most significant
  // first; the high byte is kept.
  const uint64_t sampleBytes = !text && !bilevel && maxValue > 255 ? 2 : 1;

  if (width.Value < 1 || height.Value < 1) throw Exception(PPMInvalid);
  const TReadFailure fail(PPMReadError);
  const int64_t w = int64_t(width.Value), h = int64_t(height.Value);
  // The fewest bytes the pixels can take: a text sample is at least one
  // digit and, but for the last, one separator (PBM digits need none).
  uint64_t least;
  const uint64_t samples = CheckedMul(CheckedMul(uint64_t(w), uint64_t(h), fail), uint64_t(channels), fail);
  if (variant == 1)
    least = samples;
  else if (text)
    least = CheckedMul(samples, 2, fail) - 1;
  else if (bilevel)
    least = CheckedMul(PackedRowBytes(uint64_t(w), 1, fail), uint64_t(h), fail);
  else
    least = CheckedMul(samples, sampleBytes, fail);
  CheckBitmapSize(w, h, least, src.BytesLeft(), fail);

  SetPixelFormat(bilevel ? pf1bit : channels == 3 ? pf24bit : pf8bit);
  if (bilevel) {
    const PALETTEENTRY bw[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    AssignLogicalPalette(*this, bw);
  } else if (channels == 1) {
    AssignLogicalPalette(*this, GreyPaletteEntries(256));
  }
  // Every pixel is read or the load fails: the image starts unpainted.
  SetSizeForOverwrite(int(w), int(h));

  const size_t width8 = size_t(w);
  std::vector<uint8_t> row;
  if (!text) row.resize(bilevel ? size_t(PackedRowBytes(width8, 1)) : width8 * size_t(channels * sampleBytes));
  if (variant == 6) {
    // Binary RGB is read a band of rows at a time, each row's samples put
    // in the bitmap's order as they come.
    const size_t rowBytes = row.size();
    const size_t bandRows = std::max<size_t>(1, kBandBytes / rowBytes);
    row.resize(rowBytes * std::min<size_t>(bandRows, size_t(h)));
    for (int y = 0; y < int(h);) {
      const int n = int(std::min<size_t>(bandRows, size_t(h - y)));
      src.ReadBytes(row.data(), rowBytes * size_t(n));
      for (int k = 0; k < n; ++k, ++y) {
        const uint8_t* p = row.data() + size_t(k) * rowBytes;
        auto* line = static_cast<uint8_t*>(ScanLine(y));
        if (sampleBytes == 1)
          SwapRedBlue24(p, line, width8);
        else
          RGB16RowToBGR(p, line, width8);
      }
    }
    return;
  }
  for (int y = 0; y < int(h); ++y) {
    auto* line = static_cast<uint8_t*>(ScanLine(y));
    switch (variant) {
      case 1: {
        // Each digit is one pixel, written with blanks between or without;
        // its lowest bit is the pixel, the leftmost in the top bit.
        uint8_t acc = 0;
        size_t x = 0;
        for (; x < width8; ++x) {
          acc = uint8_t(acc << 1 | ((src.NextDigit() - '0') & 1));
          if ((x & 7) == 7) {
            line[x >> 3] = acc;
            acc = 0;
          }
        }
        if (width8 & 7) line[width8 >> 3] = uint8_t(acc << (8 - (width8 & 7)));
        break;
      }
      case 2:
        for (size_t x = 0; x < width8; ++x) line[x] = src.ReadNumber().Low;
        break;
      case 3:
        for (size_t x = 0; x < width8; ++x) {
          line[3 * x + 2] = src.ReadNumber().Low;
          line[3 * x + 1] = src.ReadNumber().Low;
          line[3 * x + 0] = src.ReadNumber().Low;
        }
        break;
      case 4:
        src.ReadBytes(line, row.size());
        break;
      case 5:
        if (sampleBytes == 1) {
          src.ReadBytes(line, width8);
        } else {
          src.ReadBytes(row.data(), row.size());
          for (size_t x = 0; x < width8; ++x) line[x] = row[2 * x];
        }
        break;
      default:
        break;
    }
  }
}

// No writer of its own: saving writes BMP data.
void TPPMGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
