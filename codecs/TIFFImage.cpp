// The TIFF reader: the first image of a TIFF file, "II" or "MM", in strips,
// uncompressed, LZW or PackBits, with or without the horizontal predictor;
// bilevel, grey, palette, RGB (with alpha), CMYK, YCbCr and CIE L*a*b*.
//
// The file is not trusted: every offset and count is taken in 64 bits and
// checked against the stream's size before anything is read or allocated,
// each strip is read whole with one read into a buffer reused for every
// strip, and the layout (pixel format, converter, source and row bytes) is
// settled and checked once, before the first row is written.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/Bmp2Tiff.h"
#include "codecs/ImageCompression.h"
#include "codecs/ImageFormats.h"
#include "platform/vcl/ImageInput.h"

DEFINE_GRAPHIC_CLASS(TTIFFGraphic, TBitmap)

namespace {

const char* const TIFFInvalidFile = "Invalid TIFF file.";
const char* const TIFFUnknownCompression = "TIFF: Unknown compression scheme";

[[noreturn]] void InvalidFile() { throw Exception(TIFFInvalidFile); }
[[noreturn]] void ReadError() { throw EReadError(SReadError); }

// Bytes of uncompressed rows read at once.
constexpr uint64_t kBandBytes = 256 * 1024;

enum : uint16_t {
  tagImageWidth = 256,
  tagImageLength = 257,
  tagBitsPerSample = 258,
  tagCompression = 259,
  tagPhotometric = 262,
  tagStripOffsets = 273,
  tagSamplesPerPixel = 277,
  tagRowsPerStrip = 278,
  tagStripByteCounts = 279,
  tagPlanarConfiguration = 284,
  tagPredictor = 317,
  tagColorMap = 320,
  tagTileWidth = 322,
  tagTileOffsets = 324,
  tagExtraSamples = 338,
  tagYCbCrSubSampling = 530,
};

enum : uint16_t { ftByte = 1, ftAscii = 2, ftShort = 3, ftLong = 4, ftSByte = 6, ftUndefined = 7, ftSShort = 8, ftSLong = 9 };

// Bytes per value by field type; 0 for the types read as no number here
// (RATIONAL, UNDEFINED) and for types past the table.
uint32_t TypeBytes(uint16_t type) {
  static constexpr uint8_t kBytes[10] = {0, 1, 1, 2, 4, 0, 1, 0, 2, 4};
  return type < 10 ? kBytes[type] : 0;
}

bool IsIntegerType(uint16_t type) {
  return type == ftByte || type == ftShort || type == ftSShort || type == ftLong || type == ftSLong;
}

struct TIFDEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint32_t Value = 0;  // the value-or-offset field in machine order
  uint8_t Raw[4] = {};  // the same four bytes as they stand in the file
};

// The decoding state of one load; lives only as long as LoadFromStream.
class TTIFFReader {
 public:
  explicit TTIFFReader(TStream& stream) : FStream(stream) {
    FBase = stream.Position();
    FSize = StreamBytesLeft(stream);
  }

  void ReadDirectory();
  void Load(TTIFFGraphic& bitmap);

 private:
  // count bytes at offset (from the file's first byte), or the read error.
  void ReadAt(uint64_t offset, void* dest, uint64_t count) {
    if (offset > FSize || count > FSize - offset) ReadError();
    FStream.SetPosition(FBase + int64_t(offset));
    StreamReadExact(FStream, dest, count);
  }
  uint16_t U16(const uint8_t* p) const { return FBigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8); }
  uint32_t U32(const uint8_t* p) const {
    return FBigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                      : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint32_t ValueOf(const uint8_t* p, uint32_t bytes) const {
    return bytes == 1 ? p[0] : bytes == 2 ? U16(p) : U32(p);
  }

  const TIFDEntry* FindTag(uint16_t tag) const;
  uint32_t GetTagValue(uint16_t tag, uint32_t def) const;
  uint32_t GetTagCount(uint16_t tag, uint32_t def) const;
  std::vector<uint32_t> ReadTagValues(uint16_t tag);
  void BuildPalette(TTIFFGraphic& bitmap, uint32_t bitsPerPixel, uint32_t photometric,
                    const std::vector<uint32_t>& colorMap) const;

  TStream& FStream;
  int64_t FBase = 0;
  uint64_t FSize = 0;
  bool FBigEndian = false;
  std::vector<TIFDEntry> FEntries;
};

void TTIFFReader::ReadDirectory() {
  uint8_t header[8];
  ReadAt(0, header, 8);
  // Only "MM" means big-endian; any other pair is taken as "II".
  FBigEndian = header[0] == 0x4D && header[1] == 0x4D;
  if (U16(header + 2) != 42) InvalidFile();
  const uint64_t ifd = U32(header + 4);
  uint8_t countBytes[2];
  ReadAt(ifd, countBytes, 2);
  const uint32_t count = U16(countBytes);
  std::vector<uint8_t> raw(size_t(count) * 12);
  ReadAt(ifd + 2, raw.data(), raw.size());
  FEntries.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = raw.data() + size_t(i) * 12;
    TIFDEntry& e = FEntries[i];
    e.Tag = U16(p);
    e.Type = U16(p + 2);
    e.Count = U32(p + 4);
    std::memcpy(e.Raw, p + 8, 4);
    // A SHORT held in the entry sits in its first two bytes whatever the
    // byte order; bytes sit in file order; everything else is 32 bits.
    const uint32_t bytes = TypeBytes(e.Type);
    if ((e.Type == ftShort || e.Type == ftSShort) && e.Count <= 1)
      e.Value = U16(p + 8);
    else if (bytes == 1 && e.Count <= 4)
      e.Value = uint32_t(p[8]) | uint32_t(p[9]) << 8 | uint32_t(p[10]) << 16 | uint32_t(p[11]) << 24;
    else
      e.Value = U32(p + 8);
  }
}

// Binary search: the standard keeps a directory's entries in ascending tag order.
const TIFDEntry* TTIFFReader::FindTag(uint16_t tag) const {
  size_t lo = 0, hi = FEntries.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (FEntries[mid].Tag == tag) return &FEntries[mid];
    if (FEntries[mid].Tag < tag)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

uint32_t TTIFFReader::GetTagValue(uint16_t tag, uint32_t def) const {
  const TIFDEntry* e = FindTag(tag);
  if (!e) return def;
  if (e->Count != 1) return e->Value;
  switch (e->Type) {
    case ftByte: return e->Value & 0xFF;
    case ftShort: case ftSShort: return e->Value & 0xFFFF;
    case ftLong: case ftSLong: return e->Value;
    default: return def;
  }
}

uint32_t TTIFFReader::GetTagCount(uint16_t tag, uint32_t def) const {
  const TIFDEntry* e = FindTag(tag);
  return e && IsIntegerType(e->Type) ? e->Count : def;
}

// The tag's values by its own field type; values that fit in the entry's
// four bytes are taken from the entry itself, as the standard places them.
std::vector<uint32_t> TTIFFReader::ReadTagValues(uint16_t tag) {
  std::vector<uint32_t> values;
  const TIFDEntry* e = FindTag(tag);
  if (!e || e->Count == 0) return values;
  const uint32_t bytes = TypeBytes(e->Type);
  if (bytes == 0 || e->Type == ftAscii) InvalidFile();
  const uint64_t total = uint64_t(e->Count) * bytes;
  std::vector<uint8_t> data;
  const uint8_t* p = e->Raw;
  if (total > 4) {
    if (e->Value > FSize || total > FSize - e->Value) ReadError();
    data.resize(size_t(total));
    ReadAt(e->Value, data.data(), total);
    p = data.data();
  }
  values.resize(e->Count);
  for (uint32_t i = 0; i < e->Count; ++i) values[i] = ValueOf(p + size_t(i) * bytes, bytes);
  return values;
}

// Grey ramps by Photometric (0 white is zero, else black is zero), or the
// colour map's high bytes for palette images.
void TTIFFReader::BuildPalette(TTIFFGraphic& bitmap, uint32_t bitsPerPixel, uint32_t photometric,
                               const std::vector<uint32_t>& colorMap) const {
  const uint32_t n = 1u << bitsPerPixel;
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(n);
  for (uint32_t k = 0; k < n; ++k) {
    PALETTEENTRY& pe = lp->palPalEntry[k];
    if (photometric == 3) {
      pe = {uint8_t(colorMap[k] >> 8), uint8_t(colorMap[n + k] >> 8), uint8_t(colorMap[2 * n + k] >> 8), 0};
    } else {
      const uint8_t g = uint8_t(k * 255 / (n - 1));
      const uint8_t v = photometric == 0 ? uint8_t(255 - g) : g;
      pe = {v, v, v, 0};
    }
  }
  if (HPALETTE pal = CreatePalette(lp)) bitmap.SetPalette(pal);
}

// --- rows ----------------------------------------------------------------------

// How a decoded row becomes a bitmap row.
enum class TRowKind {
  Copy,       // bytes as they stand (1, 4 and 8 bits, one sample a pixel)
  Pick8,      // the first of several 8-bit samples (grey with extra samples)
  Expand2,    // 2-bit samples widened to 4-bit indexes
  Convert,    // a sample converter
  YCbCr,      // 8-bit YCbCr blocks
};

struct TLayout {
  TPixelFormat Format = pf24bit;
  TRowKind Kind = TRowKind::Copy;
  TRowConverter Converter = nullptr;
  uint32_t PaletteBits = 0;  // bits of the palette the bitmap gets (0: none)
  uint32_t OutBytesPerPixel = 0;  // 0 for the packed formats
};

inline uint8_t ClampByte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One row of h x v blocks of 8-bit YCbCr (the luma of a block row by row,
// then Cb and Cr) into up to v bitmap rows; chroma is shared by its block.
// Coefficients of ITU-R BT.601, the standard's default, with full-range
// reference black and white.
void YCbCrBlocks(const uint8_t* src, uint8_t* const* rows, int rowCount, uint32_t width, uint32_t h, uint32_t v) {
  const uint32_t blocks = (width + h - 1) / h;
  const uint32_t lumas = h * v;
  for (uint32_t b = 0; b < blocks; ++b, src += lumas + 2) {
    const int cb = src[lumas] - 128, cr = src[lumas + 1] - 128;
    const double dr = 1.402 * cr, dg = -0.344136 * cb - 0.714136 * cr, db = 1.772 * cb;
    for (int y = 0; y < rowCount; ++y) {
      for (uint32_t x = 0; x < h; ++x) {
        const uint32_t px = b * h + x;
        if (px >= width) break;
        const int lum = src[uint32_t(y) * h + x];
        uint8_t* d = rows[y] + size_t(px) * 3;
        d[0] = ClampByte(int(std::lround(lum + db)));
        d[1] = ClampByte(int(std::lround(lum + dg)));
        d[2] = ClampByte(int(std::lround(lum + dr)));
      }
    }
  }
}

void TTIFFReader::Load(TTIFFGraphic& bitmap) {
  const uint32_t photometric = GetTagValue(tagPhotometric, 0) & 0xFF;
  // Tiles and separate planes are outside what this reader reads.
  if (FindTag(tagTileWidth) || FindTag(tagTileOffsets)) InvalidFile();
  const uint32_t spp = GetTagValue(tagSamplesPerPixel, 1) & 0xFFFF;
  if (spp == 0) InvalidFile();
  if (spp > 1 && GetTagValue(tagPlanarConfiguration, 1) == 2) InvalidFile();
  std::vector<uint32_t> bitsTable = ReadTagValues(tagBitsPerSample);
  if (bitsTable.empty()) bitsTable.push_back(1);
  const uint32_t bps = bitsTable[0];
  const uint64_t bitsPerPixel = uint64_t(bps) * spp;
  const uint32_t extra = GetTagCount(tagExtraSamples, 0);
  if (extra >= spp) InvalidFile();
  const uint32_t colours = spp - extra;

  // Pixel format and row conversion.
  TLayout lay;
  uint32_t subH = 1, subV = 1;
  if (colours == 1) {
    if (photometric == 3 && bitsPerPixel > 8) InvalidFile();
    if (bps == 1 && spp == 1) {
      lay = {pf1bit, TRowKind::Copy, nullptr, 1, 0};
    } else if (bps == 2 && spp == 1) {
      lay = {pf4bit, TRowKind::Expand2, nullptr, 2, 0};
    } else if (bps == 4 && spp == 1) {
      lay = {pf4bit, TRowKind::Copy, nullptr, 4, 0};
    } else if (bps == 8) {
      lay = {pf8bit, spp == 1 ? TRowKind::Copy : TRowKind::Pick8, nullptr, 8, 1};
    } else if (bps == 16) {
      lay = {pf8bit, TRowKind::Convert, Convert16To8, 8, 1};
    } else {
      InvalidFile();
    }
  } else if (colours == 3 && (bps == 8 || bps == 16)) {
    if (photometric == 2)
      lay = extra >= 1 ? TLayout{pf32bit, TRowKind::Convert, RGBAToBGRA, 0, 4}
                       : TLayout{pf24bit, TRowKind::Convert, RGBToBGR, 0, 3};
    else if (photometric == 8)
      lay = {pf24bit, TRowKind::Convert, CIELabToBGR, 0, 3};
    else if (photometric == 6 && bps == 8 && spp == 3)
      lay = {pf24bit, TRowKind::YCbCr, nullptr, 0, 3};
    else
      InvalidFile();
  } else if (colours == 4 && (bps == 8 || bps == 16)) {
    if (photometric == 2)
      lay = {pf32bit, TRowKind::Convert, RGBAToBGRA, 0, 4};
    else if (photometric == 5)
      lay = {pf24bit, TRowKind::Convert, CMYKToBGR, 0, 3};
    else
      InvalidFile();
  } else {
    InvalidFile();
  }
  if (lay.Kind == TRowKind::YCbCr) {
    // Two SHORTs held in the entry; the standard's default is 2 by 2.
    std::vector<uint32_t> sub = ReadTagValues(tagYCbCrSubSampling);
    subH = sub.size() >= 1 ? sub[0] : 2;
    subV = sub.size() >= 2 ? sub[1] : 2;
    auto legal = [](uint32_t s) { return s == 1 || s == 2 || s == 4; };
    if (!legal(subH) || !legal(subV) || subV > subH) InvalidFile();
  }

  // Compression (absent: none, the standard's default) and predictor.
  const uint32_t compression = GetTagValue(tagCompression, 1) & 0xFFFF;
  std::unique_ptr<TDecoder> decoder;
  uint64_t maxRatio = 1;  // the most output one packed byte can give
  switch (compression) {
    case 1: break;
    case 5: decoder = std::make_unique<TTIFFLZW>(); maxRatio = 4096; break;
    case 32773: decoder = std::make_unique<TPackbitsRLE>(); maxRatio = 64; break;
    default: throw Exception(TIFFUnknownCompression);
  }
  const bool predictor = GetTagValue(tagPredictor, 1) == 2;
  if (predictor && ((bps != 8 && bps != 16) || subH * subV != 1)) InvalidFile();

  // Strips.
  std::vector<uint32_t> offsets = ReadTagValues(tagStripOffsets);
  std::vector<uint32_t> byteCounts = ReadTagValues(tagStripByteCounts);
  std::vector<uint32_t> rowsPerStrip = ReadTagValues(tagRowsPerStrip);
  if (offsets.empty()) InvalidFile();

  // The colour map, before the size, like every table the bitmap needs.
  std::vector<uint32_t> colorMap;
  if (colours == 1 && photometric == 3) {
    colorMap = ReadTagValues(tagColorMap);
    if (colorMap.size() != 3u << bitsPerPixel) InvalidFile();
  }

  const uint32_t width = GetTagValue(tagImageWidth, 0);
  const uint32_t height = GetTagValue(tagImageLength, 0);
  bitmap.SetPixelFormat(lay.Format);
  // A unit is one row, or one row of YCbCr blocks (subV rows).
  const uint64_t unitBytes =
      lay.Kind == TRowKind::YCbCr
          ? CheckedMul((uint64_t(width) + subH - 1) / subH, uint64_t(subH) * subV + 2)
          : PackedRowBytes(width, bitsPerPixel);
  const uint64_t units = (uint64_t(height) + subV - 1) / subV;
  const uint64_t imageBytes = CheckedMul(unitBytes, units);
  CheckBitmapSize(width, height, imageBytes / maxRatio, FSize, TReadFailure(TIFFInvalidFile));
  if (lay.PaletteBits) BuildPalette(bitmap, lay.PaletteBits, photometric, colorMap);
  // Strips that reach the last row write every pixel (a strip that cannot
  // be read fails the load): only an image with too few strips keeps white
  // rows at its foot.
  uint64_t covered = offsets.size() == 1 ? height : 0;
  for (size_t i = 0; !rowsPerStrip.empty() && i < offsets.size() && covered < height; ++i)
    covered += i < rowsPerStrip.size() ? rowsPerStrip[i] : rowsPerStrip.back();
  if (covered >= height)
    bitmap.SetSizeForOverwrite(int(width), int(height));
  else
    bitmap.SetSize(int(width), int(height));

  // What each row takes from the strip and puts into the bitmap, checked
  // once against both before the first row is written.
  const uint64_t rowBytes = uint64_t(bitmap.RowBytes());
  const uint64_t outBytes = lay.OutBytesPerPixel ? uint64_t(width) * lay.OutBytesPerPixel
                            : lay.Kind == TRowKind::Expand2 ? (uint64_t(width) + 1) / 2
                                                             : unitBytes;
  const uint64_t inBytes = lay.Kind == TRowKind::Convert || lay.Kind == TRowKind::Pick8
                               ? uint64_t(width) * spp * (bps / 8)
                               : lay.Kind == TRowKind::YCbCr ? unitBytes : PackedRowBytes(width, bitsPerPixel);
  if (outBytes > rowBytes || inBytes > unitBytes) InvalidFile();

  const bool swap16 = FBigEndian && bps == 16;
  if (offsets.size() == 1) rowsPerStrip.assign(1, height);
  if (rowsPerStrip.empty()) InvalidFile();
  for (uint32_t rps : rowsPerStrip)
    if (rps == 0 || (rps < height && rps % subV != 0)) InvalidFile();

  std::vector<uint8_t> strip, packed;
  std::vector<uint8_t*> blockRows(subV);
  uint32_t r = 0;
  // The bitmap rows of count whole units at p, from row r on.
  auto putUnits = [&](uint8_t* p, uint64_t count) {
    if (lay.Kind == TRowKind::YCbCr) {
      for (uint64_t k = 0; k < count; ++k, p += unitBytes) {
        const int n = int(std::min<uint32_t>(subV, height - r));
        if (predictor) UndoPredictor(p, width - 1, spp, uint8_t(bps));
        for (int y = 0; y < n; ++y) blockRows[size_t(y)] = static_cast<uint8_t*>(bitmap.ScanLine(int(r) + y));
        YCbCrBlocks(p, blockRows.data(), n, width, subH, subV);
        r += uint32_t(n);
      }
      return;
    }
    for (uint64_t k = 0; k < count; ++k, ++r, p += unitBytes) {
      uint8_t* dest = static_cast<uint8_t*>(bitmap.ScanLine(int(r)));
      if (predictor) UndoPredictor(p, width - 1, spp, uint8_t(bps));
      switch (lay.Kind) {
        case TRowKind::Copy:
          std::memcpy(dest, p, size_t(unitBytes));
          break;
        case TRowKind::Pick8:
          for (uint32_t x = 0; x < width; ++x) dest[x] = p[size_t(x) * spp];
          break;
        case TRowKind::Expand2:
          for (uint32_t x = 0; x < width; ++x) {
            const uint8_t v = uint8_t((p[x >> 2] >> (6 - 2 * (x & 3))) & 3);
            dest[x >> 1] = (x & 1) ? uint8_t((dest[x >> 1] & 0xF0) | v) : uint8_t(v << 4);
          }
          break;
        case TRowKind::Convert:
          lay.Converter(p, dest, uint8_t(bps), width, spp);
          break;
        case TRowKind::YCbCr:
          break;
      }
    }
  };
  // Uncompressed strips are read a band at a time: one strip may hold the
  // whole image, and its bytes need no copy of their own beside the bitmap.
  const uint64_t bandUnits = std::max<uint64_t>(1, kBandBytes / unitBytes);
  for (size_t i = 0; i < offsets.size() && r < height; ++i) {
    const uint32_t rps = i < rowsPerStrip.size() ? rowsPerStrip[i] : rowsPerStrip.back();
    const uint32_t rows = std::min(rps, height - r);
    const uint64_t stripUnits = (uint64_t(rows) + subV - 1) / subV;
    const uint64_t need = CheckedMul(stripUnits, unitBytes);
    if (!decoder) {
      // Writers that understate an uncompressed strip's byte count are
      // common, and other readers take the rows the file holds: only a
      // file that ends before the rows is cut.
      if (offsets[i] > FSize || need > FSize - offsets[i]) ReadError();
      for (uint64_t u = 0; u < stripUnits; u += bandUnits) {
        const uint64_t count = std::min(bandUnits, stripUnits - u);
        const uint64_t bytes = count * unitBytes;
        if (strip.size() < bytes) strip.resize(size_t(bytes));
        ReadAt(offsets[i] + u * unitBytes, strip.data(), bytes);
        if (swap16) SwapShorts(strip.data(), uint32_t(bytes / 2));
        putUnits(strip.data(), count);
      }
      continue;
    }
    if (strip.size() < need) strip.resize(size_t(need));
    // Without a byte count the strip runs to the end of the file.
    if (offsets[i] > FSize) ReadError();
    const uint64_t size = i < byteCounts.size() ? byteCounts[i] : FSize - offsets[i];
    if (size > FSize - offsets[i]) ReadError();
    if (packed.size() < size) packed.resize(size_t(size));
    ReadAt(offsets[i], packed.data(), size);
    const uint8_t* src = packed.data();
    if (decoder->Decode(src, strip.data(), int64_t(size), int64_t(need)) < int64_t(need)) ReadError();
    if (swap16) SwapShorts(strip.data(), uint32_t(need / 2));
    putUnits(strip.data(), stripUnits);
  }
}

}  // namespace

void TTIFFGraphic::LoadFromStream(TStream& stream) {
  FreeImage();
  TTIFFReader reader(stream);
  reader.ReadDirectory();
  reader.Load(*this);
}

void TTIFFGraphic::SaveToStream(TStream& stream) { WriteTiffToStream(stream, *this); }
