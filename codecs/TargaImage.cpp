// The Truevision Targa reader and writer. The reader takes colour-mapped,
// true-colour and grey files of 8, 15, 16, 24 and 32 bits, raw or
// run-length coded, stored from the top or from the bottom; the writer
// always writes run-length coded rows from the top.
//
// Run-length packets may cross rows (the rows are one stream of pixels), so
// the reader decodes through one carried state rather than row by row.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/ImageCompression.h"
#include "codecs/ImageFormats.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ImageInput.h"
#include "platform/win/Windows.h"

DEFINE_GRAPHIC_CLASS(TTargaGraphic, TBitmap)

namespace {

constexpr const char* STargaInvalid = "Targa: invalid image";
constexpr const char* STargaWriteFailed = "Targa: could not write image data";
constexpr const char* STargaConvertQuestion =
    "Targa image: 1 or 4 bit color depth not allowed. Convert to 256 colors?";

constexpr int kHeaderSize = 18;

struct TTargaHeader {
  uint8_t IDLength = 0;
  uint8_t ColorMapType = 0;
  uint8_t ImageType = 0;
  uint16_t ColorMapLength = 0;
  uint8_t ColorMapEntrySize = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t PixelDepth = 0;
  uint8_t Descriptor = 0;
};

const TReadFailure& Invalid() {
  static const TReadFailure failure(STargaInvalid);
  return failure;
}

TTargaHeader ReadHeader(TStream& stream) {
  uint8_t raw[kHeaderSize];
  StreamReadExact(stream, raw, kHeaderSize, Invalid());
  TByteReader r(raw, Invalid());
  TTargaHeader h;
  h.IDLength = r.U8();
  h.ColorMapType = r.U8();
  h.ImageType = r.U8();
  r.Skip(2);  // first colour map entry
  h.ColorMapLength = r.U16LE();
  h.ColorMapEntrySize = r.U8();
  r.Skip(4);  // origin
  h.Width = r.U16LE();
  h.Height = r.U16LE();
  h.PixelDepth = r.U8();
  h.Descriptor = r.U8();
  return h;
}

int BytesPerPixelOfDepth(int depth) {
  switch (depth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

TPixelFormat PixelFormatOfDepth(int depth) {
  switch (depth) {
    case 8: return pf8bit;
    case 15:
    case 16: return pf15bit;
    case 24: return pf24bit;
    default: return pf32bit;
  }
}

bool IsGrey(uint8_t type) { return type == 3 || type == 11; }
bool IsRunLength(uint8_t type) { return type >= 9; }

// The colour map (or, in a grey file, the grey ramp) as the bitmap's
// palette. A grey file's colour map, if it has one, is passed over.
void ReadPalette(TBitmap& bitmap, TStream& stream, const TTargaHeader& h) {
  const int entryBytes = h.ColorMapEntrySize == 24 ? 3 : h.ColorMapEntrySize == 32 ? 4 : 2;
  const uint64_t mapBytes = h.ColorMapType == 1 ? uint64_t(h.ColorMapLength) * entryBytes : 0;
  if (mapBytes > StreamBytesLeft(stream)) Invalid().Raise();
  std::vector<uint8_t> map(mapBytes);
  StreamReadExact(stream, map.data(), mapBytes, Invalid());

  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY), 0);
  auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
  lp->palVersion = 0x300;
  if (IsGrey(h.ImageType)) {
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
  } else {
    // The palette holds 256 entries; a longer map is read past, not kept.
    const int count = std::min<int>(h.ColorMapLength, 256);
    lp->palNumEntries = WORD(count);
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = &map[size_t(i) * entryBytes];
      if (entryBytes >= 3) {
        lp->palPalEntry[i] = PALETTEENTRY{e[2], e[1], e[0], 0};
      } else {
        const unsigned v = e[0] | e[1] << 8;
        lp->palPalEntry[i] = PALETTEENTRY{BYTE((v & 0x7C00) >> 7), BYTE((v & 0x3E0) >> 2), BYTE((v & 0x1F) << 3), 0};
      }
    }
    if (count == 0) return;
  }
  HPALETTE pal = CreatePalette(lp);
  if (pal == nullptr) throw EOutOfResources(SOutOfResources);
  bitmap.SetPalette(pal);
}

// 5-6-5 pixels as 5-5-5: green keeps its top five bits.
void Convert565To555(const uint8_t* src, uint8_t* dest, int pixels) {
  for (int i = 0; i < pixels; ++i) {
    const unsigned v = src[2 * i] | src[2 * i + 1] << 8;
    const unsigned w = (v & 0xF800) >> 1 | (v & 0x07C0) >> 1 | (v & 0x1F);
    dest[2 * i] = uint8_t(w);
    dest[2 * i + 1] = uint8_t(w >> 8);
  }
}

}  // namespace

void TTargaGraphic::LoadFromStream(TStream& stream) {
  const TTargaHeader h = ReadHeader(stream);
  FImageID.assign(h.IDLength, '\0');
  if (h.IDLength > 0) StreamReadExact(stream, FImageID.data(), h.IDLength, Invalid());

  const int pixelSize = BytesPerPixelOfDepth(h.PixelDepth);
  const bool known = h.ImageType == 1 || h.ImageType == 2 || h.ImageType == 3 || h.ImageType == 9 ||
                     h.ImageType == 10 || h.ImageType == 11;
  if (!known || pixelSize == 0) Invalid().Raise();

  // Every pixel costs its bytes raw; a run-length packet of 128 pixels costs
  // one pixel and a header, so a file holding fewer bytes than that is cut.
  const uint64_t pixels = uint64_t(h.Width) * h.Height;
  const uint64_t rowSize = uint64_t(h.Width) * pixelSize;
  const uint64_t least =
      IsRunLength(h.ImageType) ? (pixels + 127) / 128 * uint64_t(1 + pixelSize) : pixels * pixelSize;
  uint64_t mapBytes = 0;
  if (h.ColorMapType == 1)
    mapBytes = uint64_t(h.ColorMapLength) * (h.ColorMapEntrySize == 24 ? 3 : h.ColorMapEntrySize == 32 ? 4 : 2);
  CheckBitmapSize(h.Width, h.Height, CheckedAdd(least, mapBytes), StreamBytesLeft(stream), Invalid());

  FreeImage();
  SetPixelFormat(PixelFormatOfDepth(h.PixelDepth));
  if (h.ColorMapType == 1 || IsGrey(h.ImageType)) ReadPalette(*this, stream, h);
  // Every pixel is read or the load fails: the image starts unpainted.
  SetSizeForOverwrite(h.Width, h.Height);

  const bool topFirst = (h.Descriptor & 0x20) != 0;
  auto rowOf = [&](int k) { return static_cast<uint8_t*>(ScanLine(topFirst ? k : h.Height - 1 - k)); };

  if (!IsRunLength(h.ImageType)) {
    for (int k = 0; k < h.Height; ++k) StreamReadExact(stream, rowOf(k), rowSize, Invalid());
    return;
  }

  // The packed rows in one read, no more than the worst case of one header
  // per pixel; the stream is then set right after the packets used.
  const int64_t start = stream.Position();
  const uint64_t worst = pixels * uint64_t(1 + pixelSize);
  // Not cleared first: the read fills it or fails.
  const size_t packedSize = size_t(std::min(worst, StreamBytesLeft(stream)));
  std::unique_ptr<uint8_t[]> packed(new uint8_t[packedSize]);
  CommitMemory(packed.get(), packedSize);
  StreamReadExact(stream, packed.get(), packedSize, Invalid());
  TTargaRLEState state;
  int64_t used = 0;
  try {
    for (int k = 0; k < h.Height; ++k)
      used += DecodeTargaRLE(packed.get() + used, int64_t(packedSize) - used, rowOf(k), uint32_t(rowSize),
                             h.PixelDepth, &state);
  } catch (const EReadError&) {
    Invalid().Raise();
  }
  stream.SetPosition(start + used);
}

void TTargaGraphic::SaveToStream(TStream& stream) {
  int pixelSize;
  switch (PixelFormat()) {
    case pf8bit: pixelSize = 1; break;
    case pf15bit:
    case pf16bit: pixelSize = 2; break;
    case pf24bit: pixelSize = 3; break;
    case pf32bit: pixelSize = 4; break;
    case pf1bit:
    case pf4bit:
      if (MessageDlg(STargaConvertQuestion, mtWarning, mbOKCancel, 0) != mrOk) return;
      SetPixelFormat(pf8bit);
      pixelSize = 1;
      break;
    default: pixelSize = GetDeviceCaps(Canvas()->Handle(), BITSPIXEL) / 8; break;
  }
  if (Empty()) return;
  if (pixelSize < 1 || pixelSize > 4) throw EInvalidGraphic(STargaWriteFailed);

  const int width = Width(), height = Height();
  uint8_t header[kHeaderSize] = {};
  header[0] = uint8_t(FImageID.size());
  header[1] = pixelSize == 1 ? 1 : 0;
  header[2] = pixelSize == 1 ? 9 : 10;
  header[5] = 0x00, header[6] = 0x01;  // 256 colour map entries
  header[7] = 24;
  header[12] = uint8_t(width), header[13] = uint8_t(width >> 8);
  header[14] = uint8_t(height), header[15] = uint8_t(height >> 8);
  header[16] = uint8_t(8 * pixelSize);
  // The rows go out from the top, whatever their order in memory.
  header[17] = 0x20;
  stream.WriteBuffer(header, kHeaderSize);
  const size_t idLength = FImageID.size() & 0xFF;
  if (idLength) stream.WriteBuffer(FImageID.data(), int64_t(idLength));

  if (pixelSize == 1) {
    PALETTEENTRY entries[256] = {};
    if (Palette()) GetPaletteEntries(Palette(), 0, 256, entries);
    uint8_t map[768];
    for (int i = 0; i < 256; ++i) {
      map[3 * i] = entries[i].peBlue;
      map[3 * i + 1] = entries[i].peGreen;
      map[3 * i + 2] = entries[i].peRed;
    }
    stream.WriteBuffer(map, sizeof map);
  }

  const size_t rowSize = size_t(width) * pixelSize;
  // A 32-bit image whose alpha is all zero has no alpha: it goes out opaque.
  const bool opaque = pixelSize == 4 && AlphaAllZero(*this);
  const bool is565 = PixelFormat() == pf16bit;
  std::vector<uint8_t> packed(2 * rowSize), converted(opaque || is565 ? rowSize : 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(ScanLine(y));
    if (is565) {
      Convert565To555(row, converted.data(), width);
      row = converted.data();
    } else if (opaque) {
      std::memcpy(converted.data(), row, rowSize);
      for (size_t i = 3; i < rowSize; i += 4) converted[i] = 0xFF;
      row = converted.data();
    }
    const int32_t n = EncodeTargaRLE(row, packed.data(), width, pixelSize);
    if (stream.Write(packed.data(), n) != n) throw Exception(STargaWriteFailed);
  }
}
