// The Dr. Halo CUT reader. A CUT file holds only 8-bit palette indices,
// run-length coded row by row; the colours are in a companion palette file
// of the same name with the extension ".pal", which only LoadFromFile can
// name. Loaded from a stream alone, the image gets 256 greys.
#include <cstring>
#include <vector>

#include "codecs/ImageCompression.h"
#include "codecs/ImageFormats.h"
#include "platform/vcl/ImageInput.h"

DEFINE_GRAPHIC_CLASS(TCUTGraphic, TBitmap)

namespace {

// The palette file comes in 512-byte blocks; entries of 6 bytes begin at
// offset 40 of the first block and at 0 of the next ones, and never
// straddle two blocks.
constexpr int kPaletteBlock = 512;
constexpr int kFirstEntry = 40;
constexpr int kLastEntryStart = 506;

// The fewest bytes a coded row of the width can take: its 2-byte count, run
// packets of 127 pixels in 2 bytes each, and the closing zero byte. A row
// that falls short of the width is damage, so a file cannot hold fewer.
uint64_t LeastRowBytes(uint64_t width) { return 3 + (width + 126) / 127 * 2; }

// One line from the window into row. A line's length shows only at its zero
// byte, so a line is decoded from the bytes at hand and, when it runs to
// their end before the stream's, again from twice as many: its outcome is
// that of a decode over the rest of the file.
int64_t DecodeLine(TStreamWindow& in, TCUTRLE& decoder, uint8_t* row, int width) {
  for (uint64_t span = TStreamWindow::DefaultCapacity;; span *= 2) {
    const auto bytes = in.Peek(span);
    const bool whole = bytes.size() == in.Remaining();
    const uint8_t* source = bytes.data();
    int64_t written;
    try {
      written = decoder.Decode(source, row, int64_t(bytes.size()), width);
    } catch (const EReadError&) {
      if (whole) throw;
      continue;
    }
    const uint64_t used = uint64_t(source - bytes.data());
    if (used == bytes.size() && !whole) continue;
    in.Skip(used);
    return written;
  }
}

}  // namespace

void TCUTGraphic::LoadFromFile(const std::string& fileName) {
  FPaletteFileName = ChangeFileExt(fileName, ".pal");
  TBitmap::LoadFromFile(fileName);
}

// The palette of the companion file, or 256 greys when there is none. A
// palette file names its highest index; the bitmap holds 256 colours at
// most, so entries beyond are not read.
void TCUTGraphic::LoadPalette() {
  PALETTEENTRY entries[256];
  size_t count = 256;
  if (!FPaletteFileName.empty() && FileExists(FPaletteFileName)) {
    TFileStream file(FPaletteFileName, fmOpenRead | fmShareDenyWrite);
    uint8_t block[kPaletteBlock];
    StreamReadExact(file, block, sizeof(block));
    count = std::min<size_t>(size_t(block[12] | block[13] << 8) + 1, 256);
    int at = kFirstEntry;
    for (size_t i = 0; i < count; ++i) {
      if (at > kLastEntryStart) {
        StreamReadExact(file, block, sizeof(block));
        at = 0;
      }
      // Components are 16-bit words of which the low byte is the colour.
      entries[i] = PALETTEENTRY{block[at], block[at + 2], block[at + 4], 0};
      at += 6;
    }
  } else {
    for (int i = 0; i < 256; ++i) entries[i] = PALETTEENTRY{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  }
  SetPalette(CreateLogPalette(entries, count));
}

void TCUTGraphic::LoadFromStream(TStream& Stream) {
  FreeImage();
  SetPixelFormat(pf8bit);
  uint8_t header[6];
  StreamReadExact(Stream, header, sizeof(header));
  const int width = header[0] | header[1] << 8;
  const int height = header[2] | header[3] << 8;
  CheckBitmapSize(width, height, CheckedMul(uint64_t(height), LeastRowBytes(uint64_t(width))), StreamBytesLeft(Stream));

  LoadPalette();
  // A file held in memory was refused over this size, and is still.
  if (StreamBytesLeft(Stream) > uint64_t(MaxStreamInMemory)) throw EReadError(SReadError);
  // Every row is written below, whole (a line short of the width fails).
  SetSizeForOverwrite(width, height);

  TStreamWindow in(Stream);
  TCUTRLE decoder;
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(ScanLine(y));
    if (DecodeLine(in, decoder, row, width) < width) throw EReadError(SReadError);
  }
}

// No writer of its own: saving writes BMP data.
void TCUTGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
