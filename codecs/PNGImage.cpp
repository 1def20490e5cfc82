#include "codecs/PNGImage.h"
#include "platform/vcl/ImageInput.h"

#include "codecs/ImageFormats.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

DEFINE_GRAPHIC_CLASS(TPNGImage, TBitmap)

const char* const PNGInvalidHeader =
    "Invalid Portable Graphics Network image, it has an invalid file header.";
const char* const PNGUnknownCriticalChunk =
    "The currently being loaded image contains critical(s) chunk(s) not reconized by the decoder.";
const char* const PNGCorruptedData = "Can't read the PNG image, it has corrupted data. ";
const char* const PNGMissingIHDR =
    "This PNG image is invalid, the IHDR chunk is either not present or it isn't the first chunk.";
const char* const PNGMissingIDAT = "The current image being loaded has no data and could not be loaded.";
const char* const PNGInvalidPalette = "The current image being loaded has an invalid palette!";
const char* const PNGMissingPalette = "The current image requeries a palette but it is not avaliable.";
const char* const PNGUnknownColorType = "Could not read the image because it has an unknown color type.";
const char* const PNGUnknownFilterType =
    "The image could not be loaded because it uses an unknown set of filter types.";
const char* const PNGUnknownInterlace = "The image has an unknown interlace method.";
const char* const PNGNoTransparencyRGB =
    "Can not get transparency information because the current image color type is not RGB (value 3)";
const char* const PNGChunkIndexError = "The chunk index especified is out of the range.";
const char* const PNGChunkClassIndexError = "The chunk class index especified is  out of range.";
const char* const PNGChunkNotInList =
    "The especified chunk is not inside the chunk list containing the method being used. The funcion "
    "could not be completed.";

void RaisePNGError(const std::string& reason) {
  throw EPNGImageException("Portable Graphics Network format handler error\r\n\r\n" + reason);
}

TChunkClasses* ChunkClasses = nullptr;

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr TChunkType kIDAT = ChunkType("IDAT");

void PutU32BE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// --- CRC ------------------------------------------------------------------
// The byte table of the PNG CRC, built on first use; the slice tables derived
// from it fold eight bytes a step so that long IDAT chunks cost little.
bool CRCTableBuilt = false;
uint32_t CRCTable[8][256];

void BuildCRCTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    CRCTable[0][i] = c;
  }
  for (int t = 1; t < 8; ++t)
    for (int i = 0; i < 256; ++i)
      CRCTable[t][i] = CRCTable[0][CRCTable[t - 1][i] & 0xFF] ^ (CRCTable[t - 1][i] >> 8);
  CRCTableBuilt = true;
}

uint32_t FoldCRC(uint32_t crc, const uint8_t* p, int64_t n) {
  if (!CRCTableBuilt) BuildCRCTable();
  while (n >= 8) {
    uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    crc = CRCTable[7][lo & 0xFF] ^ CRCTable[6][(lo >> 8) & 0xFF] ^ CRCTable[5][(lo >> 16) & 0xFF] ^
          CRCTable[4][lo >> 24] ^ CRCTable[3][p[4]] ^ CRCTable[2][p[5]] ^ CRCTable[1][p[6]] ^
          CRCTable[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) crc = CRCTable[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

// --- palettes ---------------------------------------------------------------

HPALETTE MakeLogPalette(const std::vector<PALETTEENTRY>& entries) {
  size_t n = std::min<size_t>(entries.size(), 256);
  std::vector<uint8_t> buf(sizeof(LOGPALETTE) + std::max<size_t>(n, 1) * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(n);
  if (n) std::memcpy(lp->palPalEntry, entries.data(), n * sizeof(PALETTEENTRY));
  return CreatePalette(lp);
}

std::vector<PALETTEENTRY> PaletteEntries(HPALETTE pal) {
  std::vector<PALETTEENTRY> out;
  if (!pal) return out;
  WORD count = 0;
  if (GetObject(pal, sizeof(count), &count) == 0 || count == 0) return out;
  out.resize(count);
  out.resize(GetPaletteEntries(pal, 0, count, out.data()));
  return out;
}

// Entry k of n greys is k * 255 / (n - 1) rounded; 2-bit greys are widened
// to 16 entries because their samples are stored as 4-bit indexes 5 * v.
std::vector<PALETTEENTRY> GreyEntries(int n, bool widenTo16, const TChunkGAMA* gamma) {
  std::vector<PALETTEENTRY> e(n);
  for (int k = 0; k < n; ++k) {
    int v = MulDiv(k, 255, n - 1);
    BYTE g = gamma ? gamma->GammaTable[v] : BYTE(v);
    e[k] = PALETTEENTRY{g, g, g, PC_NOCOLLAPSE};
  }
  if (widenTo16 && n < 16) {
    std::vector<PALETTEENTRY> w(16);
    for (int k = 0; k < 16; ++k) w[k] = e[k % n];
    return w;
  }
  return e;
}

int PaletteCapacity(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return 2;
    case pf4bit: return 16;
    case pf8bit: return 256;
    default: return 0;
  }
}

// The bitmap owns the palettes it is given, so it gets a copy cut to what
// its colour table holds.
void GiveBitmapPalette(TBitmap& bmp, std::vector<PALETTEENTRY> entries) {
  size_t cap = size_t(PaletteCapacity(bmp.PixelFormat()));
  if (cap == 0 || entries.empty()) return;
  if (entries.size() > cap) entries.resize(cap);
  bmp.SetPalette(MakeLogPalette(entries));
}

// The colour types of the IHDR chunk and the five row filters.
enum : int {
  kGreyscale = 0,
  kTrueColor = 2,
  kIndexed = 3,
  kGreyscaleAlpha = 4,
  kTrueColorAlpha = 6,
};
enum : int {
  kFilterNone = 0,
  kFilterSub = 1,
  kFilterUp = 2,
  kFilterAverage = 3,
  kFilterPaeth = 4,
};

// --- rows -------------------------------------------------------------------

int Channels(int colorType) {
  switch (colorType) {
    case kGreyscale: case kIndexed: return 1;
    case kTrueColor: return 3;
    case kGreyscaleAlpha: return 2;
    case kTrueColorAlpha: return 4;
    default: return 0;
  }
}

inline uint8_t PaethPredictor(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  if (pb <= pc) return uint8_t(b);
  return uint8_t(c);
}

// The predictor with the distances rewritten (p - a = b - c, p - b = a - c,
// p - c = a + b - 2c) and selects instead of branches: the left neighbour of
// every byte is the byte just restored, so this chain sets the decoder's pace.
inline uint8_t PaethSelect(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int bc = pb <= pc ? b : c;
  return uint8_t(pa <= pb && pa <= pc ? a : bc);
}

template <int BPP>
void UnpaethFixed(uint8_t* row, const uint8_t* prior, size_t len) {
  size_t i = 0;
  for (; i < size_t(BPP) && i < len; ++i) row[i] = uint8_t(row[i] + prior[i]);
  for (; i < len; ++i) row[i] = uint8_t(row[i] + PaethSelect(row[i - BPP], prior[i], prior[i - BPP]));
}

void UnpaethAny(uint8_t* row, const uint8_t* prior, size_t len, size_t bpp) {
  size_t i = 0;
  for (; i < bpp && i < len; ++i) row[i] = uint8_t(row[i] + prior[i]);
  for (; i < len; ++i) row[i] = uint8_t(row[i] + PaethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
}

// Undoes one row's filter in place; row and prior hold len bytes of samples.
void UnfilterRow(int filter, uint8_t* row, size_t len, size_t bpp, const uint8_t* prior) {
  switch (filter) {
    case kFilterNone:
      return;
    case kFilterSub:
      for (size_t i = bpp; i < len; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
      return;
    case kFilterUp:
      for (size_t i = 0; i < len; ++i) row[i] = uint8_t(row[i] + prior[i]);
      return;
    case kFilterAverage: {
      size_t i = 0;
      for (; i < bpp && i < len; ++i) row[i] = uint8_t(row[i] + (prior[i] >> 1));
      for (; i < len; ++i) row[i] = uint8_t(row[i] + ((unsigned(row[i - bpp]) + prior[i]) >> 1));
      return;
    }
    case kFilterPaeth:
      switch (bpp) {
        case 1: UnpaethFixed<1>(row, prior, len); return;
        case 2: UnpaethFixed<2>(row, prior, len); return;
        case 3: UnpaethFixed<3>(row, prior, len); return;
        case 4: UnpaethFixed<4>(row, prior, len); return;
        case 6: UnpaethFixed<6>(row, prior, len); return;
        case 8: UnpaethFixed<8>(row, prior, len); return;
        default: UnpaethAny(row, prior, len, bpp); return;
      }
    default:
      RaisePNGError(PNGUnknownFilterType);
  }
}

// Writes the s-bit samples of src into the b-bit fields of the columns whose
// mask bit is set; the other columns keep their bits.
void StorePackedSamples(const uint8_t* src, uint8_t* dst, int b, int s, uint8_t mask, int64_t count) {
  const int perDst = 8 / b;
  const unsigned dstMax = (1u << b) - 1, srcMax = (1u << s) - 1;
  int64_t sample = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (!(mask & (0x80 >> (i & 7)))) continue;
    int64_t bit = sample * s;
    unsigned v = (src[bit >> 3] >> (8 - s - (bit & 7))) & srcMax;
    ++sample;
    v = v * dstMax / srcMax;
    int shift = 8 - b - int(i % perDst) * b;
    uint8_t& d = dst[i / perDst];
    d = uint8_t((d & ~(dstMax << shift)) | (v << shift));
  }
}

struct Pass {
  int Row, RowStep, Col, ColStep;
  uint8_t Mask;
};
constexpr Pass kAdam7[7] = {{0, 8, 0, 8, 0x80}, {0, 8, 4, 8, 0x08}, {4, 8, 0, 4, 0x88}, {0, 4, 2, 4, 0x22},
                            {2, 4, 0, 2, 0xAA}, {0, 2, 1, 2, 0x55}, {1, 2, 0, 1, 0xFF}};

// Stores the samples of one decoded row into a scan line: the pixels go to
// columns start, start + step, ... (start 0, step 1 for sequential rows).
class RowStore {
 public:
  RowStore(int colorType, int depth, const TChunkGAMA* gamma)
      : FColorType(colorType), FDepth(depth), FGamma(gamma ? gamma->GammaTable : nullptr) {}

  void Store(const uint8_t* src, uint8_t* dst, int64_t pixels, int64_t rowBytes, int start, int step,
             uint8_t mask, int64_t width) const {
    switch (FColorType) {
      case kGreyscale:
      case kIndexed:
        if (FDepth == 1 || FDepth == 2 || FDepth == 4) {
          if (step == 1 && FDepth != 2)
            std::memcpy(dst, src, size_t(rowBytes));
          else
            StorePackedSamples(src, dst, FDepth == 1 ? 1 : 4, FDepth, step == 1 ? 0xFF : mask, width);
        } else if (FDepth == 8) {
          if (step == 1)
            std::memcpy(dst, src, size_t(pixels));
          else
            Spread<1, 1>(src, dst, pixels, start, step, {0});
        } else if (FDepth == 16) {
          Spread<2, 1>(src, dst, pixels, start, step, {0});
        }
        return;
      case kGreyscaleAlpha:
        if (FDepth == 8) Spread<2, 1>(src, dst, pixels, start, step, {0});
        if (FDepth == 16) Spread<4, 1>(src, dst, pixels, start, step, {0});
        return;
      case kTrueColor:
        if (FDepth == 8) Colour<3, 3>(src, dst, pixels, start, step, {2, 1, 0});
        if (FDepth == 16) Colour<6, 3>(src, dst, pixels, start, step, {4, 2, 0});
        return;
      case kTrueColorAlpha:
        if (FDepth == 8) Colour<4, 4>(src, dst, pixels, start, step, {2, 1, 0, 3});
        if (FDepth == 16) Colour<8, 4>(src, dst, pixels, start, step, {4, 2, 0, 6});
        return;
      default:
        return;
    }
  }

 private:
  // Copies chosen source bytes of each pixel, unmapped (indexes, greys).
  template <int SRC, int DST>
  static void Spread(const uint8_t* src, uint8_t* dst, int64_t pixels, int start, int step,
                     std::array<int, DST> pick) {
    uint8_t* d = dst + int64_t(start) * DST;
    const int64_t dstep = int64_t(step) * DST;
    for (int64_t k = 0; k < pixels; ++k, src += SRC, d += dstep)
      for (int c = 0; c < DST; ++c) d[c] = src[pick[c]];
  }
  // Blue, green, red (and alpha) from the picked bytes; colours through the
  // gamma table when the image has one, alpha never.
  template <int SRC, int DST>
  void Colour(const uint8_t* src, uint8_t* dst, int64_t pixels, int start, int step,
              std::array<int, DST> pick) const {
    uint8_t* d = dst + int64_t(start) * DST;
    const int64_t dstep = int64_t(step) * DST;
    if (FGamma) {
      const uint8_t* g = FGamma;
      for (int64_t k = 0; k < pixels; ++k, src += SRC, d += dstep) {
        d[0] = g[src[pick[0]]];
        d[1] = g[src[pick[1]]];
        d[2] = g[src[pick[2]]];
        if constexpr (DST == 4) d[3] = src[pick[3]];
      }
    } else {
      for (int64_t k = 0; k < pixels; ++k, src += SRC, d += dstep) {
        d[0] = src[pick[0]];
        d[1] = src[pick[1]];
        d[2] = src[pick[2]];
        if constexpr (DST == 4) d[3] = src[pick[3]];
      }
    }
  }

  int FColorType, FDepth;
  const uint8_t* FGamma;
};

// Inflates the joined image data into row buffers, a row at a time.
class RowInflater {
 public:
  RowInflater(const uint8_t* data, int64_t size) {
    std::memset(&FZ, 0, sizeof(FZ));
    int rc = inflateInit(&FZ);
    if (rc != Z_OK) throw EDecompressionError(zError(rc));
    FRemaining = size;
    FNext = data;
  }
  ~RowInflater() { inflateEnd(&FZ); }
  RowInflater(const RowInflater&) = delete;
  RowInflater& operator=(const RowInflater&) = delete;

  // Fills exactly n bytes; data that end first are a damaged file.
  void Read(uint8_t* out, size_t n) {
    FZ.next_out = out;
    while (n > 0) {
      if (FZ.avail_in == 0 && FRemaining > 0) {
        uInt take = uInt(std::min<int64_t>(FRemaining, 1 << 30));
        FZ.next_in = const_cast<Bytef*>(FNext);
        FZ.avail_in = take;
        FNext += take;
        FRemaining -= take;
      }
      uInt ask = uInt(std::min<size_t>(n, 1u << 30));
      FZ.avail_out = ask;
      int rc = inflate(&FZ, Z_NO_FLUSH);
      n -= ask - FZ.avail_out;
      if (n == 0) break;
      if (rc == Z_STREAM_END || rc == Z_BUF_ERROR) RaisePNGError(PNGCorruptedData);
      if (rc != Z_OK) throw EDecompressionError(FZ.msg ? FZ.msg : zError(rc));
    }
  }

 private:
  z_stream FZ;
  const uint8_t* FNext;
  int64_t FRemaining;
};

// --- encoder ------------------------------------------------------------------

// Counts the positions k >= 4 whose byte equals each of the four before it.
int64_t RunCount(const uint8_t* p, size_t len) {
  int64_t n = 0;
  for (size_t k = 4; k < len; ++k) {
    uint8_t v = p[k];
    n += (v == p[k - 1]) & (v == p[k - 2]) & (v == p[k - 3]) & (v == p[k - 4]);
  }
  return n;
}

class Deflater {
 public:
  explicit Deflater(std::vector<uint8_t>& out) : FOut(out) {
    std::memset(&FZ, 0, sizeof(FZ));
    int rc = deflateInit2(&FZ, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw ECompressionError(zError(rc));
  }
  ~Deflater() { deflateEnd(&FZ); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Write(const uint8_t* p, size_t n) { Run(p, n, Z_NO_FLUSH); }
  void Finish() { Run(nullptr, 0, Z_FINISH); }

 private:
  void Run(const uint8_t* p, size_t n, int flush) {
    FZ.next_in = const_cast<Bytef*>(p);
    FZ.avail_in = uInt(n);
    for (;;) {
      if (FOut.size() - FUsed < 4096) FOut.resize(std::max<size_t>(FOut.size() * 2, 65536));
      FZ.next_out = FOut.data() + FUsed;
      FZ.avail_out = uInt(std::min<size_t>(FOut.size() - FUsed, 1u << 30));
      uInt before = FZ.avail_out;
      int rc = deflate(&FZ, flush);
      FUsed += before - FZ.avail_out;
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw ECompressionError(zError(rc));
      if (flush == Z_NO_FLUSH && FZ.avail_in == 0 && FZ.avail_out != 0) break;
    }
    if (flush == Z_FINISH) FOut.resize(FUsed);
  }
  z_stream FZ;
  std::vector<uint8_t>& FOut;
  size_t FUsed = 0;
};

}  // namespace

uint32_t UpdateCRC(uint32_t crc, const TChunkType& type, const uint8_t* data, int64_t size) {
  crc = FoldCRC(crc, type.data(), 4);
  return FoldCRC(crc, data, size);
}

uint32_t ChunkCRC(const TChunkType& type, const uint8_t* data, int64_t size) {
  return ~UpdateCRC(0xFFFFFFFFu, type, data, size);
}

// --- chunk classes --------------------------------------------------------------

#define DEFINE_CHUNK_CLASS(T)                                                              \
  TChunkClass T::StaticClass() {                                                           \
    static const TChunkClassRecord rec{#T, [](TChunkList* o) -> TChunk* { return new T(o); }}; \
    return &rec;                                                                           \
  }

DEFINE_CHUNK_CLASS(TChunk)
DEFINE_CHUNK_CLASS(TChunkIHDR)
DEFINE_CHUNK_CLASS(TChunkPLTE)
DEFINE_CHUNK_CLASS(TChunkGAMA)
DEFINE_CHUNK_CLASS(TChunkIDAT)
DEFINE_CHUNK_CLASS(TChunkTRNS)
DEFINE_CHUNK_CLASS(TChunkTEXT)
DEFINE_CHUNK_CLASS(TChunkIEND)

TChunk::TChunk(TChunkList* owner, TChunkClass cls) : FOwner(owner) {
  int i = ChunkClasses ? ChunkClasses->IndexOfClass(cls) : -1;
  if (i >= 0) FType = ChunkClasses->Items(i).Type;
}

TPNGImage* TChunk::Image() const { return FOwner ? FOwner->Owner() : nullptr; }

TChunkIHDR* TChunk::Header() const {
  TChunkIHDR* h = FOwner && FOwner->Count() > 0 ? dynamic_cast<TChunkIHDR*>(FOwner->Items(0)) : nullptr;
  if (!h) RaisePNGError(PNGMissingIHDR);
  return h;
}

TChunkGAMA* TChunk::GammaChunk() const {
  if (!FOwner) return nullptr;
  for (int i = 0; i < FOwner->Count(); ++i) {
    TChunk* c = FOwner->Items(i);
    if (c->ClassType() == TChunkIDAT::StaticClass()) return nullptr;
    if (c->ClassType() == TChunkGAMA::StaticClass()) return static_cast<TChunkGAMA*>(c);
  }
  return nullptr;
}

uint8_t TChunk::GetByte(int64_t offset) const {
  auto& d = const_cast<TMemoryStream&>(FData);
  return offset < d.Size() ? d.Memory()[offset] : 0;
}

uint32_t TChunk::GetUInt32(int64_t offset) const {
  return uint32_t(GetByte(offset)) << 24 | uint32_t(GetByte(offset + 1)) << 16 |
         uint32_t(GetByte(offset + 2)) << 8 | GetByte(offset + 3);
}

void TChunk::SetByte(int64_t offset, uint8_t value) {
  if (FData.Size() < offset + 1) FData.SetSize(offset + 1);
  FData.Memory()[offset] = value;
}

void TChunk::SetUInt32(int64_t offset, uint32_t value) {
  if (FData.Size() < offset + 4) FData.SetSize(offset + 4);
  PutU32BE(FData.Memory() + offset, value);
}

void TChunk::AssignChunk(TChunk& source) {
  // Chunks of a registered class, and those that arrive without a type of
  // their own (unregistered types), take the source's type and data.
  bool allZero = FType == TChunkType{};
  if (allZero || (FType[3] >= 'A' && FType[3] <= 'Z')) {
    FData.SetSize(0);
    FData.SetPosition(0);
    if (source.FData.Size() > 0) FData.WriteBuffer(source.FData.Memory(), source.FData.Size());
    FType = source.FType;
  }
}

void TChunk::SaveToStream(TStream& stream) {
  int64_t size = FData.Size();
  if (size > 0x7FFFFFFF) throw EWriteError(SWriteError);
  uint8_t head[8];
  PutU32BE(head, uint32_t(size));
  std::memcpy(head + 4, FType.data(), 4);
  stream.WriteBuffer(head, 8);
  if (size > 0) stream.WriteBuffer(FData.Memory(), size);
  uint8_t crc[4];
  PutU32BE(crc, ChunkCRC(FType, FData.Memory(), size));
  stream.WriteBuffer(crc, 4);
}

// IHDR ---------------------------------------------------------------------------

TChunkIHDR::TChunkIHDR(TChunkList* owner) : TChunk(owner, StaticClass()) { Data().SetSize(13); std::memset(Data().Memory(), 0, 13); }

void TChunkIHDR::SetWidth(uint32_t value) {
  SetUInt32(0, value);
  TPNGImage* img = Image();
  if (img && int64_t(img->Width()) != int64_t(value)) img->SetWidth(int(value));
}

void TChunkIHDR::SetHeight(uint32_t value) {
  SetUInt32(4, value);
  TPNGImage* img = Image();
  if (img && int64_t(img->Height()) != int64_t(value)) img->SetHeight(int(value));
}

void TChunkIHDR::SaveToStream(TStream& stream) {
  TPNGImage* img = Image();
  // A header read from a file may be longer than its 13 bytes; what is
  // written is always the standard header.
  Data().SetSize(13);
  SetCompressionMethod(0);
  SetFilterMethod(0);
  SetInterlaceMethod(0);
  SetUInt32(0, uint32_t(img->Width()));
  SetUInt32(4, uint32_t(img->Height()));
  switch (img->WidensToAlpha() ? pf32bit : img->PixelFormat()) {
    case pf1bit: SetColorType(3); SetBitDepth(1); break;
    case pf4bit: SetColorType(3); SetBitDepth(4); break;
    case pf8bit: SetColorType(3); SetBitDepth(8); break;
    case pf32bit: SetColorType(6); SetBitDepth(8); break;
    default:
      SetColorType(2);
      SetBitDepth(8);
      img->SetPixelFormat(pf24bit);
      break;
  }
  TChunk::SaveToStream(stream);
}

// PLTE ---------------------------------------------------------------------------

TChunkPLTE::~TChunkPLTE() { DeletePalette(); }

void TChunkPLTE::DeletePalette() {
  if (!FPalette) return;
  TPNGImage* img = Image();
  if (img && img->Palette() == FPalette) img->ReleasePalette();
  DeleteObject(FPalette);
  FPalette = nullptr;
}

HPALETTE TChunkPLTE::MakePalette() {
  DeletePalette();
  int64_t size = Data().Size();
  if (size % 3 != 0) RaisePNGError(PNGInvalidPalette);
  const TChunkGAMA* g = GammaChunk();
  // A Windows palette holds 256 entries at most; longer PLTE data are cut.
  int64_t n = std::min<int64_t>(size / 3, 256);
  std::vector<PALETTEENTRY> e(static_cast<size_t>(n));
  const uint8_t* p = Data().Memory();
  for (int64_t k = 0; k < n; ++k) {
    uint8_t r = p[3 * k], gr = p[3 * k + 1], b = p[3 * k + 2];
    if (g) r = g->GammaTable[r], gr = g->GammaTable[gr], b = g->GammaTable[b];
    e[size_t(k)] = PALETTEENTRY{r, gr, b, 0};
  }
  if (Header()->BitDepth() == 2 && n < 16 && n > 0) {
    std::vector<PALETTEENTRY> w(16);
    for (size_t k = 0; k < 16; ++k) w[k] = e[k % 4 < e.size() ? k % 4 : 0];
    e = std::move(w);
  }
  FPalette = MakeLogPalette(e);
  return FPalette;
}

void TChunkPLTE::SaveToStream(TStream& stream) {
  TPNGImage* img = Image();
  Data().SetSize(0);
  Data().SetPosition(0);
  int depth = Header()->BitDepth();
  size_t cap = depth >= 1 && depth <= 8 ? size_t(1) << depth : 256;
  std::vector<PALETTEENTRY> e = PaletteEntries(img->Palette());
  // An indexed image must carry its palette: a bitmap without one is written
  // with the grey ramp its indexes read as.
  if (e.empty()) e = GreyEntries(int(cap), false, nullptr);
  if (e.size() > cap) e.resize(cap);
  const TChunkGAMA* g = GammaChunk();
  std::vector<uint8_t> rgb(e.size() * 3);
  for (size_t k = 0; k < e.size(); ++k) {
    rgb[3 * k] = g ? g->InverseTable[e[k].peRed] : e[k].peRed;
    rgb[3 * k + 1] = g ? g->InverseTable[e[k].peGreen] : e[k].peGreen;
    rgb[3 * k + 2] = g ? g->InverseTable[e[k].peBlue] : e[k].peBlue;
  }
  Data().WriteBuffer(rgb.data(), int64_t(rgb.size()));
  TChunk::SaveToStream(stream);
}

// gAMA ---------------------------------------------------------------------------

TChunkGAMA::TChunkGAMA(TChunkList* owner) : TChunk(owner, StaticClass()) { SetGamma(1); }

// Only the chunk that GammaChunk finds (the first before the image data)
// is ever read through, so only it builds its tables: a file of thousands of
// gAMA chunks would otherwise cost 256 powers each.
void TChunkGAMA::AfterLoad() {
  if (GammaChunk() == this) BuildTables();
}

void TChunkGAMA::BuildTables() {
  uint32_t gamma = Gamma();
  for (int i = 0; i < 256; ++i) {
    int f = i;
    // A gamma of 0 names no curve; the samples are left as they are.
    if (gamma != 0) {
      long double e = 1.0L / ((static_cast<long double>(gamma) / 100000.0L) * 2.2L);
      long double v = 255.0L * std::pow(static_cast<long double>(i) / 255.0L, e);
      f = int(std::nearbyint(v));
      f = std::clamp(f, 0, 255);
    }
    GammaTable[i] = uint8_t(f);
    InverseTable[f] = uint8_t(i);
  }
}

void TChunkGAMA::AssignChunk(TChunk& source) {
  if (auto* g = dynamic_cast<TChunkGAMA*>(&source)) {
    std::memcpy(GammaTable, g->GammaTable, 256);
    std::memcpy(InverseTable, g->InverseTable, 256);
  }
  TChunk::AssignChunk(source);
}

// tRNS ---------------------------------------------------------------------------

TColor TChunkTRNS::TransparentRGB() const {
  TChunkIHDR* h = Header();
  if (h->ColorType() != 2) RaisePNGError(PNGNoTransparencyRGB);
  bool high = h->BitDepth() == 16;
  auto sample = [&](int k) { return high ? GetByte(2 * k) : GetByte(2 * k + 1); };
  return TColor(sample(0)) | TColor(sample(1)) << 8 | TColor(sample(2)) << 16;
}

void TChunkTRNS::SaveToStream(TStream& stream) {
  Data().SetSize(0);
  Data().SetPosition(0);
  if (Header()->ColorType() != 2) return;
  TColor c = Image()->TransparentColor();
  uint8_t d[6] = {0, uint8_t(c), 0, uint8_t(c >> 8), 0, uint8_t(c >> 16)};
  Data().WriteBuffer(d, 6);
  TChunk::SaveToStream(stream);
}

// tEXt ---------------------------------------------------------------------------

TChunkTEXT::TChunkTEXT(TChunkList* owner) : TChunk(owner, StaticClass()) {
  SetType(ChunkType("tEXt"));
  Data().SetSize(2);
  std::memset(Data().Memory(), 0, 2);
}

void TChunkTEXT::AssignChunk(TChunk& source) {
  // The text is copied too: two zero bytes would be no valid tEXt chunk.
  Data().SetSize(0);
  Data().SetPosition(0);
  if (source.Data().Size() > 0) Data().WriteBuffer(source.Data().Memory(), source.Data().Size());
}

// IDAT ---------------------------------------------------------------------------

int64_t TChunkIDAT::RowBytes(int64_t w) const {
  TChunkIHDR* h = Header();
  int64_t d = h->BitDepth();
  switch (h->ColorType()) {
    case kGreyscale: case kIndexed: return (w * d + 7) / 8;
    case kTrueColor: return w * 3 * d / 8;
    case kGreyscaleAlpha: return w * 2 * d / 8;
    case kTrueColorAlpha: return w * 4 * d / 8;
    default: RaisePNGError(PNGUnknownColorType);
  }
}

int TChunkIDAT::BytesPerPixel() const {
  TChunkIHDR* h = Header();
  int d = h->BitDepth();
  int n;
  switch (h->ColorType()) {
    case kGreyscale: n = d == 16 ? 2 : 1; break;
    case kIndexed: n = 1; break;
    case kTrueColor: n = 3 * d / 8; break;
    case kGreyscaleAlpha: n = 2 * d / 8; break;
    case kTrueColorAlpha: n = 4 * d / 8; break;
    default: n = 1; break;
  }
  // Depths below a byte per pixel still filter against the byte before.
  return std::max(n, 1);
}

void TChunkIDAT::DecodeImage() {
  TPNGImage* img = Image();
  TChunkIHDR* h = Header();
  const TChunkGAMA* gamma = GammaChunk();
  const int colorType = h->ColorType(), depth = h->BitDepth();
  const int64_t width = h->Width(), height = h->Height();
  const size_t bpp = size_t(BytesPerPixel());
  const int64_t rowBytes = RowBytes(width);

  // Sizes from the file are checked before anything is allocated: the
  // header's, the bitmap's limits, and the least the image data must inflate
  // to (a filter byte a row and every pixel's bits) against what deflate can
  // give from the bytes there are.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) RaisePNGError(PNGCorruptedData);
  CheckBitmapLimits(width, height);
  {
    const int64_t pixelBits = int64_t(Channels(colorType)) * depth;
    const int64_t leastBytes = height + (width * height / 8) * pixelBits;
    constexpr int64_t kMaxDeflateRatio = 1032;
    if (leastBytes > Data().Size() * kMaxDeflateRatio + 64) RaisePNGError(PNGCorruptedData);
  }

  RowInflater inflater(Data().Memory(), Data().Size());
  std::vector<uint8_t> bufA(size_t(rowBytes) + 1, 0), bufB(size_t(rowBytes) + 1, 0);
  uint8_t* cur = bufA.data();
  uint8_t* prior = bufB.data();

  // Pixel format and palette.
  TPixelFormat pf = img->PixelFormat();
  if (colorType == kGreyscale || colorType == kIndexed || colorType == kGreyscaleAlpha) {
    if (depth == 1) pf = pf1bit;
    else if (depth == 2 || depth == 4) pf = pf4bit;
    else if (depth == 8 || depth == 16) pf = pf8bit;
  } else if ((colorType == kTrueColor || colorType == kTrueColorAlpha) && (depth == 8 || depth == 16)) {
    pf = colorType == kTrueColor ? pf24bit : pf32bit;
  }
  std::vector<PALETTEENTRY> palette;
  if (colorType == kIndexed) {
    int i = Owner()->IndexOfClass(TChunkPLTE::StaticClass());
    if (i < 0 || Owner()->Items(i)->Data().Size() == 0) RaisePNGError(PNGMissingPalette);
    palette = PaletteEntries(static_cast<TChunkPLTE*>(Owner()->Items(i))->MakePalette());
  } else if (colorType == kGreyscale || colorType == kGreyscaleAlpha) {
    if (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
      palette = GreyEntries(depth >= 8 ? 256 : 1 << depth, depth == 2, gamma);
  }
  img->SetPixelFormat(pf);
  // Whole-byte pixels are each written once, in every pass, or the load
  // fails; packed ones are merged into their bytes.
  if (pf == pf8bit || pf == pf24bit || pf == pf32bit)
    img->SetSizeForOverwrite(int(width), int(height));
  else
    img->SetSize(int(width), int(height));
  GiveBitmapPalette(*img, std::move(palette));

  const RowStore store(colorType, depth, gamma);
  const int interlace = h->InterlaceMethod();
  if (interlace == 0) {
    for (int64_t y = 0; y < height; ++y) {
      inflater.Read(cur, size_t(rowBytes) + 1);
      UnfilterRow(cur[0], cur + 1, size_t(rowBytes), bpp, prior + 1);
      store.Store(cur + 1, static_cast<uint8_t*>(img->ScanLine(int(y))), width, rowBytes, 0, 1, 0xFF, width);
      std::swap(cur, prior);
    }
  } else if (interlace == 1) {
    for (const Pass& p : kAdam7) {
      const int64_t passWidth = (width - p.Col + p.ColStep - 1) / p.ColStep;
      if (passWidth <= 0 || p.Row >= height) continue;
      const int64_t passBytes = RowBytes(passWidth);
      std::memset(prior, 0, size_t(passBytes) + 1);
      for (int64_t y = p.Row; y < height; y += p.RowStep) {
        inflater.Read(cur, size_t(passBytes) + 1);
        UnfilterRow(cur[0], cur + 1, size_t(passBytes), bpp, prior + 1);
        store.Store(cur + 1, static_cast<uint8_t*>(img->ScanLine(int(y))), passWidth, passBytes, p.Col,
                    p.ColStep, p.Mask, width);
        std::swap(cur, prior);
      }
    }
  } else {
    RaisePNGError(PNGUnknownInterlace);
  }
}

void TChunkIDAT::EncodeImage() {
  TPNGImage* img = Image();
  const TChunkGAMA* gamma = GammaChunk();
  const size_t rowBytes = size_t(RowBytes(Header()->Width()));
  const size_t bpp = size_t(BytesPerPixel());
  const uint8_t filters = img->FilterSet();
  const int64_t height = img->Height();
  const TPixelFormat pf = img->PixelFormat();
  const bool widen = img->WidensToAlpha();

  // Every buffer keeps its filter type byte in front of the row, so the
  // chosen one goes to deflate in one piece.
  std::vector<uint8_t> prior(rowBytes + 1, 0), conv;
  std::vector<uint8_t> out[5];
  for (int t = 1; t < 5; ++t)
    if (filters & (1 << t)) out[t].assign(rowBytes + 1, uint8_t(t));
  if (pf == pf24bit || pf == pf32bit) conv.resize(rowBytes);
  img->SetInterlaced(false);
  // Alpha that is zero everywhere is no alpha (a widened 24-bit image, an
  // effect's result): written as opaque.
  const bool opaque = widen || (pf == pf32bit && AlphaAllZero(*img));

  std::vector<uint8_t> zdata;
  Deflater z(zdata);
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* line = static_cast<const uint8_t*>(img->ScanLine(int(y)));
    const uint8_t* row = line;
    if (pf == pf24bit || pf == pf32bit) {
      const size_t step = pf == pf24bit ? 3 : 4;
      const size_t n = widen ? 4 : step;
      const size_t pixels = rowBytes / n;
      uint8_t* c = conv.data();
      for (size_t k = 0; k < pixels; ++k, c += n, line += step) {
        c[0] = line[2];
        c[1] = line[1];
        c[2] = line[0];
        if (n == 4) c[3] = opaque ? 0xFF : line[3];
      }
      if (gamma) {
        c = conv.data();
        for (size_t k = 0; k < pixels; ++k, c += n) {
          c[0] = gamma->InverseTable[c[0]];
          c[1] = gamma->InverseTable[c[1]];
          c[2] = gamma->InverseTable[c[2]];
        }
      }
      row = conv.data();
    }
    // Filter choice: each enabled filter against the prior row, then the row
    // itself becomes the prior (and the None output).
    const uint8_t* b = prior.data() + 1;
    if (!out[1].empty()) {
      uint8_t* o = out[1].data() + 1;
      for (size_t i = 0; i < bpp && i < rowBytes; ++i) o[i] = row[i];
      for (size_t i = bpp; i < rowBytes; ++i) o[i] = uint8_t(row[i] - row[i - bpp]);
    }
    if (!out[2].empty()) {
      uint8_t* o = out[2].data() + 1;
      for (size_t i = 0; i < rowBytes; ++i) o[i] = uint8_t(row[i] - b[i]);
    }
    if (!out[3].empty()) {
      uint8_t* o = out[3].data() + 1;
      for (size_t i = 0; i < bpp && i < rowBytes; ++i) o[i] = uint8_t(row[i] - (b[i] >> 1));
      for (size_t i = bpp; i < rowBytes; ++i) o[i] = uint8_t(row[i] - ((unsigned(row[i - bpp]) + b[i]) >> 1));
    }
    if (!out[4].empty()) {
      uint8_t* o = out[4].data() + 1;
      for (size_t i = 0; i < bpp && i < rowBytes; ++i) o[i] = uint8_t(row[i] - b[i]);
      for (size_t i = bpp; i < rowBytes; ++i) o[i] = uint8_t(row[i] - PaethPredictor(row[i - bpp], b[i], b[i - bpp]));
    }
    std::memcpy(prior.data() + 1, row, rowBytes);
    int best = 0;
    if (filters != 1) {
      int64_t bestCount = 0;
      for (int t = 0; t < 5; ++t) {
        if (!(filters & (1 << t))) continue;
        int64_t n = RunCount((t == 0 ? prior.data() : out[t].data()) + 1, rowBytes);
        if (n > bestCount) bestCount = n, best = t;
      }
    }
    uint8_t* chosen = best == 0 ? prior.data() : out[best].data();
    const uint8_t keep = chosen[0];
    chosen[0] = uint8_t(best);
    z.Write(chosen, rowBytes + 1);
    chosen[0] = keep;
  }
  z.Finish();
  Data().TakeData(std::move(zdata));
}

void TChunkIDAT::SaveToStream(TStream& stream) {
  EncodeImage();
  TChunk::SaveToStream(stream);
}

// --- registry and list ------------------------------------------------------------

void TChunkClasses::Add(const TChunkType& type, TChunkClass cls) { FRecords.push_back({type, cls}); }

int TChunkClasses::IndexOfClass(TChunkClass cls) const {
  for (size_t i = 0; i < FRecords.size(); ++i)
    if (FRecords[i].Class == cls) return int(i);
  return -1;
}

int TChunkClasses::IndexOfType(const TChunkType& type) const {
  for (size_t i = 0; i < FRecords.size(); ++i)
    if (FRecords[i].Type == type) return int(i);
  return -1;
}

const TChunkClasses::Record& TChunkClasses::Items(int index) const {
  if (index < 0 || index >= Count()) RaisePNGError(PNGChunkClassIndexError);
  return FRecords[size_t(index)];
}

void RegisterChunkClass(const TChunkType& type, TChunkClass cls) {
  if (!ChunkClasses) ChunkClasses = new TChunkClasses();
  ChunkClasses->Add(type, cls);
}

TChunk* TChunkList::Items(int index) const {
  if (index < 0 || index >= Count()) RaisePNGError(PNGChunkIndexError);
  return FItems[size_t(index)];
}

TChunk* TChunkList::Add(TChunk* chunk) {
  FItems.push_back(chunk);
  return chunk;
}

TChunk* TChunkList::AddNew(TChunkClass cls) {
  std::unique_ptr<TChunk> c(cls->Create(this));
  FItems.push_back(c.get());
  return c.release();
}

int TChunkList::IndexOf(const TChunk* chunk) const {
  auto it = std::find(FItems.begin(), FItems.end(), chunk);
  return it == FItems.end() ? -1 : int(it - FItems.begin());
}

int TChunkList::IndexOfClass(TChunkClass cls) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->ClassType() == cls) return int(i);
  return -1;
}

void TChunkList::Move(int curIndex, int newIndex) {
  if (curIndex < 0 || curIndex >= Count()) RaisePNGError(PNGChunkIndexError);
  if (newIndex < 0 || newIndex >= Count()) {
    char text[64];
    std::snprintf(text, sizeof text, SListIndexError, newIndex);
    throw EListError(text);
  }
  TChunk* c = FItems[size_t(curIndex)];
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, c);
}

void TChunkList::RemoveChunk(TChunk* chunk) {
  if (chunk->Owner() != this) RaisePNGError(PNGChunkNotInList);
  int i = IndexOf(chunk);
  if (i >= 0) FItems.erase(FItems.begin() + i);
  delete chunk;
}

void TChunkList::Clear() {
  while (!FItems.empty()) {
    TChunk* c = FItems.back();
    FItems.pop_back();
    delete c;
  }
}

TChunk* TChunkList::ReadChunk(TStream& stream) {
  uint8_t head[8];
  stream.ReadBuffer(head, 8);
  TByteReader hr(head);
  const uint32_t length = hr.U32BE();
  TChunkType type;
  hr.Read(type.data(), 4);

  int reg = ChunkClasses ? ChunkClasses->IndexOfType(type) : -1;
  if (!(type[0] & 0x20) && reg < 0) RaisePNGError(PNGUnknownCriticalChunk);

  // The length must fit what the format allows and what the stream still
  // holds before a byte is reserved for it.
  const int64_t left = stream.Size() - stream.Position();
  if (length > 0x7FFFFFFFu || int64_t(length) > left) RaisePNGError(PNGCorruptedData);

  const bool joinIDAT = type == kIDAT && IndexOfClass(TChunkIDAT::StaticClass()) >= 0;
  if (joinIDAT) {
    // Read straight onto the end of the first IDAT's data.
    TChunk* first = Items(IndexOfClass(TChunkIDAT::StaticClass()));
    TMemoryStream& d = first->Data();
    const int64_t at = d.Size();
    d.SetSize(at + length);
    try {
      if (length > 0) stream.ReadBuffer(d.Memory() + at, length);
      uint8_t crcBytes[4];
      stream.ReadBuffer(crcBytes, 4);
      if (TByteReader(crcBytes).U32BE() != ChunkCRC(type, d.Memory() + at, length)) RaisePNGError(PNGCorruptedData);
    } catch (...) {
      d.SetSize(at);
      throw;
    }
    return first;
  }

  std::unique_ptr<TChunk> c(reg >= 0 ? ChunkClasses->Items(reg).Class->Create(this) : new TChunk(this));
  c->SetType(type);
  TMemoryStream& d = c->Data();
  if (length > 0) {
    // A constructor's preset bytes beyond the length stay.
    if (d.Size() < int64_t(length)) d.SetSize(length);
    stream.ReadBuffer(d.Memory(), length);
  }
  uint8_t crcBytes[4];
  stream.ReadBuffer(crcBytes, 4);
  if (TByteReader(crcBytes).U32BE() != ChunkCRC(type, d.Memory(), length)) RaisePNGError(PNGCorruptedData);
  return Add(c.release());
}

// --- the image ----------------------------------------------------------------------

TPNGImage::TPNGImage() : FChunks(std::make_unique<TChunkList>(this)) { ResetChunks(); }

TPNGImage::~TPNGImage() { FChunks.reset(); }

void TPNGImage::ResetChunks() {
  FChunks->Clear();
  auto* h = static_cast<TChunkIHDR*>(FChunks->AddNew(TChunkIHDR::StaticClass()));
  h->SetWidth(0);
  h->SetHeight(0);
  h->SetBitDepth(2);
  h->SetColorType(3);
  h->SetCompressionMethod(0);
  h->SetFilterMethod(0);
  h->SetInterlaceMethod(0);
  SetPalette(nullptr);
  FChunks->AddNew(TChunkIDAT::StaticClass());
  FChunks->AddNew(TChunkIEND::StaticClass());
}

void TPNGImage::LoadFromStream(TStream& stream) {
  ResetChunks();
  FChunks->Clear();
  SetTransparent(false);

  uint8_t sig[8] = {};
  if (stream.Read(sig, 8) != 8 || std::memcmp(sig, kSignature, 8) != 0) RaisePNGError(PNGInvalidHeader);

  for (;;) {
    if (stream.Position() >= stream.Size()) break;
    TChunk* c = FChunks->ReadChunk(stream);
    if (c->ClassType() == TChunkIEND::StaticClass()) break;
  }
  if (FChunks->Count() == 0 || FChunks->Items(0)->ClassType() != TChunkIHDR::StaticClass())
    RaisePNGError(PNGMissingIHDR);
  if (FChunks->IndexOfClass(TChunkIDAT::StaticClass()) < 0) RaisePNGError(PNGMissingIDAT);

  for (int i = 0; i < FChunks->Count(); ++i) FChunks->Items(i)->AfterLoad();

  int t = FChunks->IndexOfClass(TChunkTRNS::StaticClass());
  auto* h = static_cast<TChunkIHDR*>(FChunks->Items(0));
  // A tRNS chunk too short for its three samples says nothing.
  if (t >= 0 && h->ColorType() == 2 && FChunks->Items(t)->Data().Size() >= 6) {
    SetTransparentColor(static_cast<TChunkTRNS*>(FChunks->Items(t))->TransparentRGB());
    SetTransparent(true);
  }
}

void TPNGImage::SaveToStream(TStream& stream) {
  stream.WriteBuffer(kSignature, 8);
  TChunkList& list = *FChunks;
  if (list.Count() == 0) ResetChunks();
  if (list.Count() == 0 || list.Items(0)->ClassType() != TChunkIHDR::StaticClass()) {
    list.AddNew(TChunkIHDR::StaticClass());
    list.Move(list.Count() - 1, 0);
  }
  // A file may hold a second header or palette; only the first is written.
  auto dropRepeats = [&](TChunkClass cls) {
    int first = list.IndexOfClass(cls);
    for (int i = list.Count() - 1; first >= 0 && i > first; --i)
      if (list.Items(i)->ClassType() == cls) list.RemoveChunk(list.Items(i));
  };
  dropRepeats(TChunkIHDR::StaticClass());
  dropRepeats(TChunkPLTE::StaticClass());
  dropRepeats(TChunkTRNS::StaticClass());

  const TPixelFormat pf = PixelFormat();
  if ((pf == pf1bit || pf == pf4bit || pf == pf8bit) && list.IndexOfClass(TChunkPLTE::StaticClass()) < 0) {
    list.AddNew(TChunkPLTE::StaticClass());
    list.Move(list.Count() - 1, 1);
  }
  if (Transparent()) {
    if (list.IndexOfClass(TChunkTRNS::StaticClass()) < 0) {
      list.AddNew(TChunkTRNS::StaticClass());
      list.Move(list.Count() - 1, 1);
    }
  } else {
    for (int i = list.Count() - 1; i >= 0; --i)
      if (list.Items(i)->ClassType() == TChunkTRNS::StaticClass()) list.RemoveChunk(list.Items(i));
  }
  if (list.IndexOfClass(TChunkIEND::StaticClass()) < 0) list.AddNew(TChunkIEND::StaticClass());
  if (list.IndexOfClass(TChunkIDAT::StaticClass()) < 0) {
    // Right before IEND, so that it follows any palette as the format wants.
    list.AddNew(TChunkIDAT::StaticClass());
    list.Move(list.Count() - 1, list.IndexOfClass(TChunkIEND::StaticClass()));
  }
  for (int i = 0; i < list.Count(); ++i) {
    TChunk* c = list.Items(i);
    // Chunks without a type (copied from nowhere) have no place in a file.
    if (c->Type() == TChunkType{}) continue;
    c->SaveToStream(stream);
  }
}

void TPNGImage::Assign(const TPersistent* source) {
  if (auto* src = dynamic_cast<const TPNGImage*>(source)) {
    if (src != this) {
      FChunks->Clear();
      for (int i = 0; i < src->FChunks->Count(); ++i) {
        TChunk* s = src->FChunks->Items(i);
        int reg = ChunkClasses ? ChunkClasses->IndexOfType(s->Type()) : -1;
        TChunk* c = FChunks->Add(reg >= 0 ? ChunkClasses->Items(reg).Class->Create(FChunks.get())
                                          : new TChunk(FChunks.get()));
        c->AssignChunk(*s);
      }
      SetFilterSet(src->FFilterSet);
      FInterlaced = src->FInterlaced;
    }
  }
  TBitmap::Assign(source);
}

void PNGImageInitialization() {
  if (!ChunkClasses) ChunkClasses = new TChunkClasses();
  RegisterChunkClass(ChunkType("IEND"), TChunkIEND::StaticClass());
  RegisterChunkClass(ChunkType("IHDR"), TChunkIHDR::StaticClass());
  RegisterChunkClass(ChunkType("gAMA"), TChunkGAMA::StaticClass());
  RegisterChunkClass(ChunkType("IDAT"), TChunkIDAT::StaticClass());
  RegisterChunkClass(ChunkType("PLTE"), TChunkPLTE::StaticClass());
  RegisterChunkClass(ChunkType("tEXt"), TChunkTEXT::StaticClass());
  RegisterChunkClass(ChunkType("tRNS"), TChunkTRNS::StaticClass());
  TPicture::RegisterFileFormat("PNG", "Portable Graphics Network", TPNGImage::StaticClass());
}

void PNGImageFinalization() {
  delete ChunkClasses;
  ChunkClasses = nullptr;
  TPicture::UnregisterGraphicClass(TPNGImage::StaticClass());
}
