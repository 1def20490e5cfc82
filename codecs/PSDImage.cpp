// The Photoshop reader: the merged image a Photoshop file keeps after its
// layers, raw or PackBits coded, in bitmap, greyscale, indexed, duotone,
// RGB, CMYK and L*a*b* modes, into a 1-bit, 8-bit paletted or 24-bit
// bitmap. Layers, masks, image resources and extra (alpha, spot) channels
// never reach the bitmap. 16-bit samples keep their most significant byte.
//
// The file is read through windows over the stream: every length in it is
// checked against the stream's size before anything is allocated from it or
// skipped, and each plane is read a row at a time through a window of its
// own, so that neither the file nor a whole plane is held.
#include <cstring>
#include <vector>

#include "codecs/ImageCompression.h"
#include "codecs/ImageFormats.h"
#include "platform/vcl/ImageInput.h"

DEFINE_GRAPHIC_CLASS(TPSDGraphic, TBitmap)

namespace {

const char* const PSDInvalidFile = "Not a valid psd file.";

enum : int {
  kModeBitmap = 0,
  kModeGrayscale = 1,
  kModeIndexed = 2,
  kModeRGB = 3,
  kModeCMYK = 4,
  kModeDuotone = 8,
  kModeLab = 9,
};

// Which depths a mode is read at, and how many channels it needs.
bool Supported(int mode, int depth) {
  switch (mode) {
    case kModeBitmap: return depth == 1;
    case kModeIndexed: return depth == 8;
    case kModeGrayscale:
    case kModeDuotone:
    case kModeRGB:
    case kModeCMYK:
    case kModeLab: return depth == 8 || depth == 16;
    default: return false;
  }
}

int ChannelsNeeded(int mode) {
  switch (mode) {
    case kModeRGB:
    case kModeLab: return 3;
    case kModeCMYK: return 4;
    default: return 1;
  }
}

// A big-endian 32-bit length and the bytes it counts, passed over.
void SkipLengthBlock(TStreamWindow& in) { in.Skip(in.U32BE()); }

// The row data of the channels after the compression value: per channel and
// row the coded or raw bytes, read through a window for each of the first
// planes channels (the only ones read).
class TPSDRows {
 public:
  TPSDRows(TStreamWindow& in, int channels, uint32_t height, uint64_t rowBytes, int planes)
      : FRowBytes(rowBytes), FHeight(height) {
    FPackBits = in.U16BE() == 1;
    const uint64_t rows = CheckedMul(uint64_t(channels), height);
    if (FPackBits) {
      if (CheckedMul(rows, 2) > in.Remaining()) in.Fail();
      FCounts.resize(size_t(rows));
      // PackBits gives at most 128 bytes for every 2 it takes: a row coded
      // in fewer cannot fill its width.
      const uint64_t least = (rowBytes + 127) / 128 * 2;
      uint64_t total = 0;
      for (size_t i = 0; i < FCounts.size(); ++i) {
        FCounts[i] = in.U16BE();
        if (FCounts[i] < least) throw Exception(PSDInvalidFile);
        total += FCounts[i];
      }
      if (total > in.Remaining()) in.Fail();
      FStarts.resize(size_t(uint64_t(planes) * height));
      uint64_t at = in.Position();
      for (size_t i = 0; i < FStarts.size(); ++i) FStarts[i] = at, at += FCounts[i];
    } else {
      // Any compression other than PackBits is read as raw samples.
      if (CheckedMul(rows, rowBytes) > in.Remaining()) in.Fail();
      FRawStart = in.Position();
    }
    FPlanes.reserve(size_t(planes));
    for (int c = 0; c < planes; ++c) FPlanes.emplace_back(in);
  }

  // Row y of plane c into dest, which holds the row's bytes.
  void Read(int c, uint32_t y, uint8_t* dest) {
    TStreamWindow& in = FPlanes[size_t(c)];
    const uint64_t r = uint64_t(c) * FHeight + y;
    if (!FPackBits) {
      in.Seek(FRawStart + r * FRowBytes);
      in.Read(dest, FRowBytes);
      return;
    }
    in.Seek(FStarts[size_t(r)]);
    auto coded = in.Bytes(FCounts[size_t(r)]);
    const uint8_t* source = coded.data();
    if (FDecoder.Decode(source, dest, int64_t(coded.size()), int64_t(FRowBytes)) < int64_t(FRowBytes)) in.Fail();
  }

 private:
  std::vector<TStreamWindow> FPlanes;
  bool FPackBits = false;
  uint64_t FRowBytes;
  uint64_t FHeight;
  uint64_t FRawStart = 0;
  std::vector<uint16_t> FCounts;
  std::vector<uint64_t> FStarts;
  TPackbitsRLE FDecoder;
};

// The high byte of each big-endian 16-bit sample, in place.
void KeepHighBytes(uint8_t* samples, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) samples[i] = samples[2 * i];
}

}  // namespace

void TPSDGraphic::SetupPalette(int depth, int mode) {
  const int count = depth == 1 ? 2 : depth == 4 ? 16 : 256;
  PALETTEENTRY entries[256];
  for (int i = 0; i < count; ++i) {
    if (mode == kModeBitmap) {
      const uint8_t v = i == 0 ? 255 : 0;
      entries[i] = PALETTEENTRY{v, v, v, 0};
    } else if (mode == kModeIndexed) {
      entries[i] = PALETTEENTRY{FColorTable[i], FColorTable[256 + i], FColorTable[512 + i], 0};
    } else {
      entries[i] = PALETTEENTRY{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
  }
  SetPalette(CreateLogPalette(entries, size_t(count)));
}

void TPSDGraphic::LoadFromStream(TStream& Stream) {
  // A file held in memory was refused over this size, and is still.
  if (StreamBytesLeft(Stream) > uint64_t(MaxStreamInMemory)) throw EReadError(SReadError);
  uint8_t signature[4];
  StreamReadExact(Stream, signature, sizeof signature);
  if (std::memcmp(signature, "8BPS", 4) != 0) throw Exception(PSDInvalidFile);
  TStreamWindow in(Stream);
  const uint16_t version = in.U16BE();
  in.Skip(6);
  const int channels = in.U16BE();
  const uint32_t height = in.U32BE();
  const uint32_t width = in.U32BE();
  const int depth = in.U16BE();
  const int mode = in.U16BE();
  // Version 2 (large documents) has wider lengths than read here.
  if (version == 2 || !Supported(mode, depth) || channels < ChannelsNeeded(mode)) throw Exception(PSDInvalidFile);
  CheckBitmapSize(width, height, 0, 0, TReadFailure(PSDInvalidFile));

  switch (mode) {
    case kModeBitmap: SetPixelFormat(pf1bit); break;
    case kModeRGB:
    case kModeCMYK:
    case kModeLab: SetPixelFormat(pf24bit); break;
    default: SetPixelFormat(pf8bit); break;
  }

  const uint32_t modeBytes = in.U32BE();
  if (modeBytes > in.Remaining()) in.Fail();
  if (mode == kModeIndexed) {
    const uint32_t n = std::min<uint32_t>(modeBytes, sizeof(FColorTable));
    in.Read(FColorTable, n);
    in.Skip(modeBytes - n);
  } else {
    in.Skip(modeBytes);
  }
  SkipLengthBlock(in);  // image resources
  SkipLengthBlock(in);  // layer and mask information

  const uint64_t bytesPerSample = depth == 16 ? 2 : 1;
  const uint64_t sampleRowBytes = mode == kModeBitmap ? PackedRowBytes(width, 1) : width * bytesPerSample;
  // The colour channels; channels past them (alpha, spot colours) are not
  // read.
  const int planeCount = ChannelsNeeded(mode);
  TPSDRows rows(in, channels, height, sampleRowBytes, planeCount);

  if (mode == kModeBitmap || mode == kModeGrayscale || mode == kModeIndexed || mode == kModeDuotone) {
    SetupPalette(depth, mode);
    // Every row is written below, whole.
    SetSizeForOverwrite(int(width), int(height));
    std::vector<uint8_t> row(static_cast<size_t>(sampleRowBytes));
    for (uint32_t y = 0; y < height; ++y) {
      rows.Read(0, y, row.data());
      if (depth == 16) KeepHighBytes(row.data(), width);
      std::memcpy(ScanLine(int(y)), row.data(), size_t(mode == kModeBitmap ? sampleRowBytes : width));
    }
    return;
  }

  // A row of each plane at a time.
  std::vector<uint8_t> planeRows(size_t(CheckedMul(sampleRowBytes, planeCount)));
  SetSizeForOverwrite(int(width), int(height));
  int bits = depth;
  uint64_t rowStep = sampleRowBytes;
  if (depth == 16 && mode == kModeLab) {
    // The L*a*b* converter takes 8-bit samples only.
    rowStep = width;
    bits = 8;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* p[4];
    for (int c = 0; c < planeCount; ++c) {
      p[c] = &planeRows[size_t(c * sampleRowBytes)];
      rows.Read(c, y, p[c]);
      if (depth == 16 && mode == kModeLab)
        KeepHighBytes(p[c], width);
      else if (depth == 16)
        SwapShorts(p[c], width);
      if (mode == kModeCMYK) {
        // The file stores the inks inverted: 0 is full ink.
        for (uint64_t i = 0; i < rowStep; ++i) p[c][i] = uint8_t(255 - p[c][i]);
      } else if (mode == kModeLab && c > 0) {
        for (uint64_t i = 0; i < rowStep; ++i) p[c][i] = uint8_t(p[c][i] - 128);
      }
    }
    void* dest = ScanLine(int(y));
    switch (mode) {
      case kModeRGB: RGBPlanarToBGR(p[0], p[1], p[2], dest, uint8_t(bits), width); break;
      case kModeCMYK: CMYKPlanarToBGR(p[0], p[1], p[2], p[3], dest, uint8_t(bits), width); break;
      default: CIELabPlanarToBGR(p[0], p[1], p[2], dest, uint8_t(bits), width); break;
    }
  }
}

// No writer of its own: saving writes BMP data.
void TPSDGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
