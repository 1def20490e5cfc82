// The Autodesk reader: old-style picture and cel files, an uncompressed
// 8-bit image behind a 32-byte header and a palette of 6-bit components.
#include <cstdint>

#include "codecs/ImageFormats.h"
#include "platform/vcl/ImageInput.h"

DEFINE_GRAPHIC_CLASS(TAutodeskGraphic, TBitmap)

namespace {

const char* const AutodeskOldStyleOnly = "Cannot load image. Only old style Autodesk images are supported.";
constexpr uint16_t kMagic = 0x9119;

}  // namespace

void TAutodeskGraphic::LoadFromStream(TStream& Stream) {
  // A stream cut short anywhere is the platform's read error: the header,
  // palette and every row are read whole or not at all.
  uint8_t header[32];
  StreamReadExact(Stream, header, 2);
  if (uint16_t(header[0] | header[1] << 8) != kMagic) throw Exception(AutodeskOldStyleOnly);
  StreamReadExact(Stream, header + 2, 30);
  uint8_t palette[768];
  StreamReadExact(Stream, palette, sizeof palette);

  TByteReader fields(header);
  fields.Skip(2);
  const int64_t width = fields.U16LE(), height = fields.U16LE();
  CheckBitmapSize(width, height, CheckedMul(uint64_t(width), uint64_t(height)), StreamBytesLeft(Stream),
                  TReadFailure(width < 1 || height < 1 ? AutodeskOldStyleOnly : ""));

  // Components are 6-bit: shifted into the top of the byte (63 becomes 252).
  PALETTEENTRY entries[256];
  for (int i = 0; i < 256; ++i)
    entries[i] = PALETTEENTRY{uint8_t(palette[3 * i] << 2), uint8_t(palette[3 * i + 1] << 2),
                              uint8_t(palette[3 * i + 2] << 2), 0};
  FreeImage();
  SetPixelFormat(pf8bit);
  AssignLogicalPalette(*this, entries);
  SetSizeForOverwrite(int(width), int(height));
  for (int y = 0; y < int(height); ++y) StreamReadExact(Stream, ScanLine(y), uint64_t(width));
}

// No writer of its own: saving writes BMP data.
void TAutodeskGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
