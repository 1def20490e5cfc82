// The TIFF writer. Three fixed layouts, all little-endian, uncompressed and
// in one strip: bilevel (1 bit), palette (4 or 8 bits) and RGB (24 bits,
// from 24- and 32-bit bitmaps; alpha is not written).
//
// Every value's place is known before the first byte goes out, so the
// header carries the directory's offset from the start and the file is
// written in one forward pass: nothing is patched, the stream ends up at the
// file's end, and offsets count from where the stream stood, so a TIFF
// written into the middle of a stream reads back from there.
#include "codecs/Bmp2Tiff.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

enum : uint16_t { ftAscii = 2, ftShort = 3, ftLong = 4, ftRational = 5 };

constexpr char kSoftware[10] = {'H', 'a', 'l', 'v', 'o', ' ', 's', 'o', 'f', 't'};
constexpr uint32_t kResolution[2] = {877, 10};

// Bytes collected in a block and written in large pieces; a failed write
// raises EWriteError, so a full disk is an error and not a short file.
class TTiffOut {
 public:
  explicit TTiffOut(TStream& stream) : FStream(stream) { FBuffer.reserve(kBlock); }
  ~TTiffOut() = default;

  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    if (FBuffer.size() + n > kBlock) Flush();
    if (n >= kBlock) {
      FStream.WriteBuffer(b, int64_t(n));
      return;
    }
    FBuffer.insert(FBuffer.end(), b, b + n);
  }
  void U16(uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Bytes(b, 4);
  }
  void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    U16(tag);
    U16(type);
    U32(count);
    U32(value);
  }
  // A width or height: SHORT while it fits, LONG beyond.
  void SizeEntry(uint16_t tag, uint32_t value) { Entry(tag, value > 0xFFFF ? ftLong : ftShort, 1, value); }
  void Flush() {
    if (!FBuffer.empty()) FStream.WriteBuffer(FBuffer.data(), int64_t(FBuffer.size()));
    FBuffer.clear();
  }

 private:
  static constexpr size_t kBlock = size_t(1) << 20;
  TStream& FStream;
  std::vector<uint8_t> FBuffer;
};

std::vector<PALETTEENTRY> ColourTable(TBitmap& bitmap, uint32_t n) {
  std::vector<PALETTEENTRY> e(n, PALETTEENTRY{0, 0, 0, 0});
  if (HPALETTE pal = bitmap.Palette()) GetPaletteEntries(pal, 0, n, e.data());
  return e;
}

void WriteResolutions(TTiffOut& out) {
  out.U32(kResolution[0]);
  out.U32(kResolution[1]);
  out.U32(kResolution[0]);
  out.U32(kResolution[1]);
}

}  // namespace

void WriteTiffToStream(TStream& Stream, TBitmap& Bitmap) {
  if (!Bitmap.Handle() || Bitmap.Empty()) return;
  const TPixelFormat pf = Bitmap.PixelFormat();
  const uint32_t w = uint32_t(Bitmap.Width()), h = uint32_t(Bitmap.Height());
  const int bits = PixelFormatBits(pf);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return;

  // The bitmap's caps keep the file well inside 32-bit offsets.
  const uint32_t rs = bits >= 24 ? w * 3 : uint32_t((uint64_t(w) * bits + 7) / 8);
  const uint32_t image = rs * h;

  TTiffOut out(Stream);
  auto header = [&](uint32_t directory) {
    out.Bytes("II", 2);
    out.U16(42);
    out.U32(directory);
  };
  auto rowsTopDown = [&]() {
    for (uint32_t y = 0; y < h; ++y) out.Bytes(Bitmap.ScanLine(int(y)), rs);
  };

  if (bits == 1) {
    // Bits as they stand; the Photometric says which index is white.
    const std::vector<PALETTEENTRY> e = ColourTable(Bitmap, 2);
    const bool whiteIsZero = e[0].peRed == 255 && e[0].peGreen == 255 && e[0].peBlue == 255;
    const uint32_t rows = 8, xres = rows + image, yres = xres + 8, soft = yres + 8, dir = soft + 10;
    header(dir);
    rowsTopDown();
    WriteResolutions(out);
    out.Bytes(kSoftware, 10);
    out.U16(14);
    out.Entry(254, ftLong, 1, 0);
    out.SizeEntry(256, w);
    out.SizeEntry(257, h);
    out.Entry(258, ftShort, 1, 1);
    out.Entry(259, ftShort, 1, 1);
    out.Entry(262, ftShort, 1, whiteIsZero ? 0 : 1);
    out.Entry(273, ftLong, 1, rows);
    out.Entry(277, ftShort, 1, 1);
    out.Entry(278, ftLong, 1, h);
    out.Entry(279, ftLong, 1, image);
    out.Entry(282, ftRational, 1, xres);
    out.Entry(283, ftRational, 1, yres);
    out.Entry(296, ftShort, 1, 2);
    out.Entry(305, ftAscii, 10, soft);
    out.U32(0);
  } else if (bits == 4 || bits == 8) {
    const uint32_t n = 1u << bits;
    const uint32_t xres = 8 + 6 * n, yres = xres + 8, soft = yres + 8, rows = soft + 10, dir = rows + image;
    header(dir);
    // The colour component in the high byte of each 16-bit value.
    const std::vector<PALETTEENTRY> e = ColourTable(Bitmap, n);
    for (uint32_t k = 0; k < n; ++k) out.U16(uint32_t(e[k].peRed) << 8);
    for (uint32_t k = 0; k < n; ++k) out.U16(uint32_t(e[k].peGreen) << 8);
    for (uint32_t k = 0; k < n; ++k) out.U16(uint32_t(e[k].peBlue) << 8);
    WriteResolutions(out);
    out.Bytes(kSoftware, 10);
    rowsTopDown();
    out.U16(15);
    out.Entry(254, ftLong, 1, 0);
    out.SizeEntry(256, w);
    out.SizeEntry(257, h);
    out.Entry(258, ftShort, 1, uint32_t(bits));
    out.Entry(259, ftShort, 1, 1);
    out.Entry(262, ftShort, 1, 3);
    out.Entry(273, ftLong, 1, rows);
    out.Entry(277, ftShort, 1, 1);
    out.Entry(278, ftLong, 1, h);
    out.Entry(279, ftLong, 1, image);
    out.Entry(282, ftRational, 1, xres);
    out.Entry(283, ftRational, 1, yres);
    out.Entry(296, ftShort, 1, 2);
    out.Entry(305, ftAscii, 10, soft);
    out.Entry(320, ftShort, 3 * n, 8);
    out.U32(0);
  } else {
    const uint32_t xres = 8, yres = 16, bps = 24, soft = 30, rows = 40, dir = rows + image;
    header(dir);
    WriteResolutions(out);
    out.U16(8);
    out.U16(8);
    out.U16(8);
    out.Bytes(kSoftware, 10);
    // Red, green, blue from the bitmap's blue, green, red (and alpha, left out).
    const size_t step = bits == 32 ? 4 : 3;
    std::vector<uint8_t> rgb(rs);
    for (uint32_t y = 0; y < h; ++y) {
      const auto* s = static_cast<const uint8_t*>(Bitmap.ScanLine(int(y)));
      uint8_t* d = rgb.data();
      for (uint32_t x = 0; x < w; ++x, s += step, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
      out.Bytes(rgb.data(), rs);
    }
    out.U16(15);
    out.Entry(254, ftLong, 1, 0);
    out.SizeEntry(256, w);
    out.SizeEntry(257, h);
    out.Entry(258, ftShort, 3, bps);
    out.Entry(259, ftShort, 1, 1);
    out.Entry(262, ftShort, 1, 2);
    out.Entry(273, ftLong, 1, rows);
    out.Entry(277, ftShort, 1, 3);
    out.Entry(278, ftLong, 1, h);
    out.Entry(279, ftLong, 1, image);
    out.Entry(282, ftRational, 1, xres);
    out.Entry(283, ftRational, 1, yres);
    out.Entry(284, ftShort, 1, 1);
    out.Entry(296, ftShort, 1, 2);
    out.Entry(305, ftAscii, 10, soft);
    out.U32(0);
  }
  out.Flush();
}
