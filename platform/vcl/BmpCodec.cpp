// Windows BMP and packed DIB reading and writing for TBitmap.
//
// Everything read from outside goes through TByteReader, which refuses to step
// past the data it was given, and every size taken from a header is computed
// in 64 bits and checked against the bitmap's limits and the data at hand
// before anything is allocated.
//
// Choices the format leaves open:
// - 16-bit data with bit fields other than 5-5-5 and 5-6-5 (4-4-4-4, 1-5-5-5
//   with an alpha mask, ...) is widened to pf24bit, or to pf32bit when an
//   alpha mask is given, so no channel loses bits.
// - Pixels an RLE stream never reaches (delta jumps, an early end of bitmap)
//   are colour index 0, as the system's own decoder leaves them.
// - Colour tables of more than 256 entries are refused at every depth.
// - An empty bitmap packs to no bytes at all.
#include "BmpCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "Graphics.h"
#include "ImageInput.h"
#include "SysUtils.h"
#include "platform/win/DibRules.h"

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic(SInvalidBitmap); }
[[noreturn]] void Missing() { throw EReadError(SReadError); }

// Sizes from the header that overflow make the bitmap invalid; data that
// ends early is the platform's read error (TByteReader's default).
const TReadFailure kInvalid(Invalid);

// Bytes of one row, padded to 4 bytes as every DIB row is.
uint64_t DibRowBytes(uint64_t width, unsigned bits) {
  return CheckedMul(CheckedAdd(CheckedMul(width, bits, kInvalid), 31, kInvalid) / 32, 4, kInvalid);
}

// --- the header --------------------------------------------------------------

constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kBI_ALPHABITFIELDS = 6;

bool KnownHeaderSize(uint32_t size) {
  return size == kCoreHeader || size == kInfoHeader || size == 52 || size == 56 || size == 108 ||
         size == 124;
}

struct DibLayout {
  uint32_t HeaderSize = 0;
  int64_t Width = 0;
  int64_t Height = 0;  // always positive; TopDown tells the row order
  bool TopDown = false;
  unsigned Bits = 0;
  uint32_t Compression = BI_RGB;
  uint32_t SizeImage = 0;
  uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  uint64_t MaskBytes = 0;            // masks stored after a 40-byte header
  uint64_t TableEntries = 0;         // colour table entries stored
  uint64_t EntrySize = 4;            // 3 for the core header's RGBTRIPLEs
  uint64_t TableOffset = 0;          // from the start of the DIB
  uint64_t PixelOffset = 0;          // where the pixels start when nothing says otherwise

  bool Rle() const { return Compression == BI_RLE8 || Compression == BI_RLE4; }
  bool BitFields() const {
    return Compression == BI_BITFIELDS || Compression == kBI_ALPHABITFIELDS;
  }
  uint64_t RowBytes() const { return DibRowBytes(uint64_t(Width), Bits); }
  uint64_t ImageBytes() const { return CheckedMul(RowBytes(), uint64_t(Height), kInvalid); }
};

void CheckMasks(const DibLayout& h) {
  if (!ValidBitFieldMasks(h.Masks, h.Bits)) Invalid();
}

// Reads and checks the header at the reader's position (the start of the DIB)
// and works out where the colour table and the pixels lie. Without
// trailingMasks the masks a 40-byte header keeps after it are neither read
// nor checked (a file reader's first look, before it has them).
DibLayout ReadLayout(TByteReader& r, bool trailingMasks = true) {
  DibLayout h;
  h.HeaderSize = r.U32LE();
  if (!KnownHeaderSize(h.HeaderSize)) Invalid();
  if (h.HeaderSize == kCoreHeader) {
    h.Width = r.U16LE();
    h.Height = r.U16LE();
    r.U16LE();  // planes
    h.Bits = r.U16LE();
    h.EntrySize = 3;
    if (h.Bits != 1 && h.Bits != 4 && h.Bits != 8 && h.Bits != 24) Invalid();
    if (h.Width == 0 || h.Height == 0) Invalid();
    h.TableEntries = h.Bits <= 8 ? uint64_t(1) << h.Bits : 0;
  } else {
    h.Width = r.I32LE();
    int64_t height = r.I32LE();
    r.U16LE();  // planes
    h.Bits = r.U16LE();
    h.Compression = r.U32LE();
    h.SizeImage = r.U32LE();
    r.I32LE();  // pixels per metre, both ways
    r.I32LE();
    uint32_t clrUsed = r.U32LE();
    r.U32LE();  // important colours
    if (h.HeaderSize >= 52) {
      for (int i = 0; i < 3; ++i) h.Masks[i] = r.U32LE();
      if (h.HeaderSize >= 56) h.Masks[3] = r.U32LE();
    }
    r.Seek(h.HeaderSize);

    if (h.Width <= 0 || height == 0) Invalid();
    h.TopDown = height < 0;
    h.Height = height < 0 ? -height : height;
    switch (h.Bits) {
      case 1: case 4: case 8: case 16: case 24: case 32: break;
      default: Invalid();
    }
    switch (h.Compression) {
      case BI_RGB: break;
      case BI_RLE8: if (h.Bits != 8) Invalid(); break;
      case BI_RLE4: if (h.Bits != 4) Invalid(); break;
      case BI_BITFIELDS:
      case kBI_ALPHABITFIELDS:
        if (h.Bits != 16 && h.Bits != 32) Invalid();
        break;
      default: Invalid();
    }
    // Compressed rows can only be stored bottom-up.
    if (h.Rle() && h.TopDown) Invalid();
    if (clrUsed > 256) Invalid();
    h.TableEntries = h.Bits <= 8 && clrUsed == 0 ? uint64_t(1) << h.Bits : clrUsed;

    bool after = h.BitFields() && h.HeaderSize == kInfoHeader;
    if (after) h.MaskBytes = h.Compression == kBI_ALPHABITFIELDS ? 16 : 12;
    if (after && trailingMasks)
      for (uint64_t i = 0; i < h.MaskBytes / 4; ++i) h.Masks[i] = r.U32LE();
    if (h.BitFields() && (trailingMasks || !after)) {
      // Some writers leave the masks empty and mean the plain layout.
      if (h.Masks[0] == 0 && h.Masks[1] == 0 && h.Masks[2] == 0) {
        h.Masks[0] = h.Bits == 16 ? 0x7C00 : 0xFF0000;
        h.Masks[1] = h.Bits == 16 ? 0x03E0 : 0xFF00;
        h.Masks[2] = h.Bits == 16 ? 0x001F : 0xFF;
      }
      CheckMasks(h);
    }
  }
  CheckBitmapLimits(h.Width, h.Height);
  h.TableOffset = h.HeaderSize + h.MaskBytes;
  h.PixelOffset = h.TableOffset + h.TableEntries * h.EntrySize;
  return h;
}

// --- building the bitmap -----------------------------------------------------

TPixelFormat PixelFormatFor(unsigned bits) {
  switch (bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    default: return pf32bit;
  }
}

// The colour table becomes the bitmap's palette, padded with black to the
// full 2^bits so that every index a pixel can hold names a colour.
void SetColourTable(TBitmap& bitmap, TByteReader& r, const DibLayout& h) {
  uint64_t full = uint64_t(1) << h.Bits;
  uint64_t used = std::min(h.TableEntries, full);
  r.Seek(h.TableOffset);
  auto table = r.Bytes(h.TableEntries * h.EntrySize);
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + (full - 1) * sizeof(PALETTEENTRY), 0);
  auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(full);
  for (uint64_t i = 0; i < used; ++i) {
    const uint8_t* e = &table[i * h.EntrySize];
    lp->palPalEntry[i] = PALETTEENTRY{e[2], e[1], e[0], 0};
  }
  HPALETTE pal = CreatePalette(lp);
  if (pal == nullptr) throw EOutOfResources(SOutOfResources);
  bitmap.SetPalette(pal);
}

std::vector<uint8_t*> TopDownRows(TBitmap& bitmap) {
  std::vector<uint8_t*> rows(size_t(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y) rows[size_t(y)] = static_cast<uint8_t*>(bitmap.ScanLine(y));
  return rows;
}

// --- uncompressed pixels -------------------------------------------------------

// Rows stored in the bitmap's own layout are copied as they are.
void CopyRows(std::span<const uint8_t> pixels, const DibLayout& h, TBitmap& bitmap) {
  auto rows = TopDownRows(bitmap);
  uint64_t srcRow = h.RowBytes();
  size_t n = size_t(std::min<uint64_t>(srcRow, uint64_t(bitmap.RowBytes())));
  for (int64_t i = 0; i < h.Height; ++i) {
    int64_t y = h.TopDown ? i : h.Height - 1 - i;
    std::memcpy(rows[size_t(y)], pixels.data() + uint64_t(i) * srcRow, n);
  }
}

struct Channel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
  uint8_t Scale(uint32_t pixel) const {
    if (Mask == 0) return 0;
    uint64_t v = (pixel & Mask) >> Shift;
    return uint8_t((v * 255 + Max / 2) / Max);
  }
};

Channel MakeChannel(uint32_t mask) {
  Channel c;
  c.Mask = mask;
  if (mask != 0) {
    c.Shift = std::countr_zero(mask);
    c.Max = mask >> c.Shift;
  }
  return c;
}

// Bit fields of any other layout: each channel scaled to 8 bits.
void ConvertBitFields(std::span<const uint8_t> pixels, const DibLayout& h, TBitmap& bitmap) {
  Channel ch[4];
  for (int i = 0; i < 4; ++i) ch[i] = MakeChannel(h.Masks[i]);
  auto rows = TopDownRows(bitmap);
  uint64_t srcRow = h.RowBytes();
  int outBytes = bitmap.PixelFormat() == pf32bit ? 4 : 3;
  for (int64_t i = 0; i < h.Height; ++i) {
    int64_t y = h.TopDown ? i : h.Height - 1 - i;
    const uint8_t* s = pixels.data() + uint64_t(i) * srcRow;
    uint8_t* d = rows[size_t(y)];
    for (int64_t x = 0; x < h.Width; ++x, d += outBytes) {
      uint32_t p;
      if (h.Bits == 16) {
        p = uint32_t(s[0] | s[1] << 8);
        s += 2;
      } else {
        p = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
        s += 4;
      }
      d[0] = ch[2].Scale(p);
      d[1] = ch[1].Scale(p);
      d[2] = ch[0].Scale(p);
      if (outBytes == 4) d[3] = ch[3].Scale(p);
    }
  }
}

// --- run-length pixels ---------------------------------------------------------

// Decodes RLE8 or RLE4 data into the (zeroed) index rows. Runs that go past
// the end of a row or of the bitmap are cut there; data that ends before the
// bitmap is complete is a read error.
void DecodeRle(TByteReader& r, const DibLayout& h, TBitmap& bitmap) {
  const bool four = h.Compression == BI_RLE4;
  const int64_t width = h.Width, height = h.Height;
  auto rows = TopDownRows(bitmap);
  size_t rowBytes = size_t(bitmap.RowBytes());
  for (uint8_t* row : rows) std::memset(row, 0, rowBytes);

  int64_t x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](uint8_t index) {
    if (x < width && y < height) {
      uint8_t* row = rows[size_t(height - 1 - y)];
      if (four) {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? uint8_t((b & 0xF0) | index) : uint8_t((b & 0x0F) | index << 4);
      } else {
        row[x] = index;
      }
    }
    ++x;
  };

  while (y < height) {
    uint8_t count = r.U8();
    uint8_t value = r.U8();
    if (count > 0) {
      if (x >= width) {  // nothing of the run lands in the row
        x += count;
        continue;
      }
      for (int i = 0; i < count; ++i)
        put(four ? uint8_t((i & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2:  // delta
        x += r.U8();
        y += r.U8();
        break;
      default: {  // absolute run, padded to a 16-bit boundary
        uint64_t bytes = four ? (uint64_t(value) + 1) / 2 : value;
        auto data = r.Bytes(bytes);
        for (int i = 0; i < value; ++i)
          put(four ? uint8_t((i & 1) ? data[size_t(i / 2)] & 0x0F : data[size_t(i / 2)] >> 4)
                   : data[size_t(i)]);
        if (bytes & 1) r.Skip(1);
        break;
      }
    }
  }
}

// --- the whole DIB -------------------------------------------------------------

// pixelOffset: where the pixels start when a file header says so (from the
// start of the DIB); -1 for a packed DIB, whose pixels follow the colour table.
void DecodeDib(std::span<const uint8_t> dib, int64_t pixelOffset, TBitmap& bitmap) {
  TByteReader r(dib);
  DibLayout h = ReadLayout(r);

  uint64_t tableEnd = h.PixelOffset;
  if (tableEnd > dib.size()) Missing();
  uint64_t offset = h.PixelOffset;
  if (pixelOffset >= 0) {
    if (uint64_t(pixelOffset) < tableEnd) Invalid();
    if (uint64_t(pixelOffset) > dib.size()) Missing();
    offset = uint64_t(pixelOffset);
  }

  // What the pixels will be, known before a single one is allocated.
  unsigned outBits = h.Bits;
  bool copy = true;
  if (h.Bits == 16) {
    const uint32_t* m = h.Masks;
    if (!h.BitFields() || (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F && m[3] == 0)) {
      outBits = 15;
    } else if (m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F && m[3] == 0) {
      outBits = 16;
    } else {
      outBits = m[3] != 0 ? 32 : 24;
      copy = false;
    }
  } else if (h.Bits == 32 && h.BitFields()) {
    const uint32_t* m = h.Masks;
    copy = m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF && (m[3] == 0 || m[3] == 0xFF000000u);
  }

  std::span<const uint8_t> pixels;
  r.Seek(offset);
  if (h.Rle()) {
    uint64_t available = r.Remaining();
    uint64_t size = h.SizeImage != 0 ? std::min<uint64_t>(h.SizeImage, available) : available;
    pixels = dib.subspan(offset, size);
  } else {
    pixels = r.Bytes(h.ImageBytes());
  }

  GdiFlush();
  bitmap.FreeImage();
  bitmap.SetPixelFormat(PixelFormatFor(outBits));
  // Run-length data may skip pixels, which stay white; every other layout
  // writes each row whole.
  if (h.Rle())
    bitmap.SetSize(int(h.Width), int(h.Height));
  else
    bitmap.SetSizeForOverwrite(int(h.Width), int(h.Height));
  if (h.Bits <= 8) SetColourTable(bitmap, r, h);

  if (h.Rle()) {
    TByteReader rle(pixels);
    DecodeRle(rle, h, bitmap);
  } else if (copy) {
    CopyRows(pixels, h, bitmap);
  } else {
    ConvertBitFields(pixels, h, bitmap);
  }
}

// --- writing -------------------------------------------------------------------

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : FOut(out) {}
  void U8(uint8_t v) { FOut.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }

 private:
  std::vector<uint8_t>& FOut;
};

struct PackedLayout {
  unsigned Bits = 0;
  uint64_t TableEntries = 0;
  uint64_t MaskBytes = 0;
  uint64_t RowBytes = 0;
  uint64_t ImageBytes = 0;
  uint64_t HeaderBytes() const { return kInfoHeader + MaskBytes + TableEntries * 4; }
};

PackedLayout PackedLayoutOf(TBitmap& bitmap, TPixelFormat pf) {
  PackedLayout p;
  if (pf == pfCustom) throw EInvalidGraphic(SInvalidPixelFormat);
  p.Bits = pf == pf15bit ? 16 : unsigned(PixelFormatBits(pf));
  p.TableEntries = p.Bits <= 8 ? uint64_t(1) << p.Bits : 0;
  p.MaskBytes = pf == pf16bit ? 12 : 0;
  p.RowBytes = DibRowBytes(uint64_t(bitmap.Width()), p.Bits);
  p.ImageBytes = CheckedMul(p.RowBytes, uint64_t(bitmap.Height()), kInvalid);
  return p;
}

// The info header, masks and colour table of the packed form.
void PackDibHeader(TBitmap& bitmap, const PackedLayout& p, std::vector<uint8_t>& out) {
  const int width = bitmap.Width(), height = bitmap.Height();
  ByteWriter w(out);
  w.U32(kInfoHeader);
  w.U32(uint32_t(width));
  w.U32(uint32_t(height));  // positive: bottom-up rows
  w.U16(1);
  w.U16(uint16_t(p.Bits));
  w.U32(p.MaskBytes != 0 ? BI_BITFIELDS : BI_RGB);
  w.U32(uint32_t(p.ImageBytes));
  w.U32(5000);
  w.U32(5000);
  w.U32(0);  // colour table of 2^bits entries
  w.U32(0);
  if (p.MaskBytes != 0) {
    w.U32(0xF800);
    w.U32(0x07E0);
    w.U32(0x001F);
  }
  if (p.TableEntries != 0) {
    std::array<PALETTEENTRY, 256> entries{};
    UINT got = 0;
    if (bitmap.Palette() != nullptr)
      got = GetPaletteEntries(bitmap.Palette(), 0, UINT(p.TableEntries), entries.data());
    for (uint64_t i = 0; i < p.TableEntries; ++i) {
      PALETTEENTRY e = i < got ? entries[i] : PALETTEENTRY{0, 0, 0, 0};
      w.U8(e.peBlue);
      w.U8(e.peGreen);
      w.U8(e.peRed);
      w.U8(0);
    }
  }
}

// The bytes of each row that hold pixels; the rest of a packed row is
// padding, written as zeros whatever the bitmap keeps there.
size_t PixelBytesOfRow(const TBitmap& bitmap, const PackedLayout& p) {
  const uint64_t used = (uint64_t(bitmap.Width()) * p.Bits + 7) / 8;
  return size_t(std::min<uint64_t>(used, uint64_t(bitmap.RowBytes())));
}

// B, G, R and alpha 0, as the 24-bit row widened to 32 bits holds them.
void WidenRow(const uint8_t* src, int width, uint8_t* d) {
  for (int x = 0; x < width; ++x, src += 3, d += 4) {
    d[0] = src[0];
    d[1] = src[1];
    d[2] = src[2];
    d[3] = 0;
  }
}

// widened: p is the 32-bit layout of a 24-bit bitmap. The rows are appended
// into room reserved at once: the image is written once, never cleared
// before its rows go over it.
void PackDib(TBitmap& bitmap, const PackedLayout& p, std::vector<uint8_t>& out, bool widened) {
  const int height = bitmap.Height();
  out.reserve(out.size() + p.HeaderBytes() + p.ImageBytes);
  CommitMemory(out.data() + out.size(), out.capacity() - out.size());
  PackDibHeader(bitmap, p, out);
  GdiFlush();
  const size_t n = widened ? size_t(p.RowBytes) : PixelBytesOfRow(bitmap, p);
  const size_t padding = size_t(p.RowBytes) - n;
  std::vector<uint8_t> wide(widened ? n : 0);
  for (int i = 0; i < height; ++i) {
    const auto* src = static_cast<const uint8_t*>(bitmap.ScanLine(height - 1 - i));
    if (widened) {
      WidenRow(src, bitmap.Width(), wide.data());
      src = wide.data();
    }
    out.insert(out.end(), src, src + n);
    if (padding) out.insert(out.end(), padding, 0);
  }
}

}  // namespace

void ReadDIB(std::span<const uint8_t> dib, TBitmap& bitmap) { DecodeDib(dib, -1, bitmap); }

void ReadBMP(TStream& stream, TBitmap& bitmap) {
  uint8_t fileHeader[14];
  stream.ReadBuffer(fileHeader, sizeof fileHeader);
  TByteReader fh(fileHeader);
  if (fh.U16LE() != 0x4D42) Invalid();  // "BM"
  uint32_t fileSize = fh.U32LE();
  fh.U32LE();  // reserved
  uint32_t offBits = fh.U32LE();

  // The info header first, to learn how much data belongs to the image.
  std::vector<uint8_t> data(4);
  stream.ReadBuffer(data.data(), 4);
  uint32_t headerSize = TByteReader(data).U32LE();
  if (!KnownHeaderSize(headerSize)) Invalid();
  data.resize(headerSize);
  stream.ReadBuffer(data.data() + 4, headerSize - 4);
  DibLayout first;
  {
    TByteReader hr(data);
    first = ReadLayout(hr, false);
  }
  // A 40-byte header keeps its bit-field masks after it.
  if (first.MaskBytes != 0) {
    data.resize(headerSize + first.MaskBytes);
    stream.ReadBuffer(data.data() + headerSize, int64_t(first.MaskBytes));
  }
  TByteReader hr(data);
  DibLayout h = ReadLayout(hr);
  const uint64_t have = data.size();

  const uint64_t headerEnd = 14 + uint64_t(headerSize);
  if (offBits < headerEnd) Invalid();
  uint64_t end;  // the image's end, counted from the file header
  if (!h.Rle())
    end = CheckedAdd(offBits, h.ImageBytes(), kInvalid);
  else if (h.SizeImage != 0)
    end = CheckedAdd(offBits, h.SizeImage, kInvalid);
  else if (fileSize > offBits)
    end = fileSize;
  else
    end = std::numeric_limits<uint64_t>::max();
  // Whatever the offset says, the colour table is read where it lies.
  end = std::max(end, 14 + h.PixelOffset);

  int64_t here = stream.Position();
  int64_t available = std::max<int64_t>(0, stream.Size() - here);
  uint64_t want = end > 14 + have ? end - 14 - have : 0;
  want = std::min<uint64_t>(want, uint64_t(available));
  want = std::min<uint64_t>(want, uint64_t(MaxStreamInMemory) - 14 - have);
  data.resize(size_t(have + want));
  stream.ReadBuffer(data.data() + have, int64_t(want));
  DecodeDib(data, int64_t(offBits) - 14, bitmap);
}

std::vector<uint8_t> WriteDIB(TBitmap& bitmap, bool widened) {
  std::vector<uint8_t> out;
  if (bitmap.Empty()) return out;
  widened = widened && bitmap.PixelFormat() == pf24bit;
  PackDib(bitmap, PackedLayoutOf(bitmap, widened ? pf32bit : bitmap.PixelFormat()), out, widened);
  return out;
}

void WriteBMP(TStream& stream, TBitmap& bitmap, bool widened) {
  if (bitmap.Empty()) return;
  widened = widened && bitmap.PixelFormat() == pf24bit;
  PackedLayout p = PackedLayoutOf(bitmap, widened ? pf32bit : bitmap.PixelFormat());
  std::vector<uint8_t> out;
  ByteWriter w(out);
  uint64_t offBits = 14 + p.HeaderBytes();
  stream.Reserve(int64_t(offBits + p.ImageBytes));
  w.U16(0x4D42);
  w.U32(uint32_t(offBits + p.ImageBytes));
  w.U32(0);
  w.U32(uint32_t(offBits));
  PackDibHeader(bitmap, p, out);
  stream.WriteBuffer(out.data(), int64_t(out.size()));
  // The rows follow one at a time: the file is never built whole in memory.
  GdiFlush();
  const int height = bitmap.Height();
  const size_t n = PixelBytesOfRow(bitmap, p);
  std::vector<uint8_t> row(size_t(p.RowBytes), 0);
  for (int i = 0; i < height; ++i) {
    const auto* src = static_cast<const uint8_t*>(bitmap.ScanLine(height - 1 - i));
    if (widened) {
      WidenRow(src, bitmap.Width(), row.data());
    } else {
      std::memcpy(row.data(), src, n);
    }
    stream.WriteBuffer(row.data(), int64_t(row.size()));
  }
}
