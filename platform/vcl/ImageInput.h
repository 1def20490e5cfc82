// The image-reading toolkit every reader of outside bytes uses: checked size
// arithmetic, one bitmap-size check, and a bounded byte reader.
//
// Readers never index a raw buffer by a number from the file: they step
// through a TByteReader, which raises the reader's own error text (by
// default the platform's "Stream read error") when the data ends early. Sizes
// taken from a header are computed in 64 bits through CheckedMul/CheckedAdd
// and compared with the bytes there are before anything is allocated.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "SysUtils.h"

// How a reader fails: with its own text (Exception), or, when none is given,
// with the platform's EReadError "Stream read error".
class TReadFailure {
 public:
  TReadFailure() = default;
  explicit TReadFailure(std::string text) : FText(std::move(text)) {}
  [[noreturn]] void Raise() const {
    if (FText.empty()) throw EReadError(SReadError);
    throw Exception(FText);
  }
  const std::string& Text() const { return FText; }

 private:
  std::string FText;
};

// --- checked sizes -----------------------------------------------------------

// a * b and a + b in 64 bits; an overflow raises the failure's text.
inline uint64_t CheckedMul(uint64_t a, uint64_t b, const TReadFailure& fail = {}) {
  if (b != 0 && a > std::numeric_limits<uint64_t>::max() / b) fail.Raise();
  return a * b;
}
inline uint64_t CheckedAdd(uint64_t a, uint64_t b, const TReadFailure& fail = {}) {
  if (a > std::numeric_limits<uint64_t>::max() - b) fail.Raise();
  return a + b;
}
// a - b when b <= a; otherwise the failure (a count compared before it is
// subtracted).
inline uint64_t CheckedSub(uint64_t a, uint64_t b, const TReadFailure& fail = {}) {
  if (b > a) fail.Raise();
  return a - b;
}

// Bytes of a row of width pixels of bits each, packed to whole bytes.
inline uint64_t PackedRowBytes(uint64_t width, uint64_t bits, const TReadFailure& fail = {}) {
  return CheckedAdd(CheckedMul(width, bits, fail), 7, fail) / 8;
}

// --- the bitmap-size check ---------------------------------------------------

// Whether a claimed image size is one TBitmap can hold: both sides at least
// 1, each at most MaxBitmapSide, the pixel count at most MaxBitmapPixels.
inline bool BitmapSizeFits(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= TBitmap::MaxBitmapSide &&
         height <= TBitmap::MaxBitmapSide && width * height <= TBitmap::MaxBitmapPixels;
}

// The one check a reader makes before it allocates an image: a side below 1
// raises the reader's failure; a size over the bitmap's caps raises
// EOutOfResources "Bitmap image is too large"; and when the image cannot be
// made from fewer than leastBytes bytes of the file, leastBytes must not
// exceed bytesLeft (else the reader's failure: the file is cut short or its
// size is a lie).
inline void CheckBitmapSize(int64_t width, int64_t height, uint64_t leastBytes, uint64_t bytesLeft,
                            const TReadFailure& fail = {}) {
  if (width < 1 || height < 1) fail.Raise();
  if (!BitmapSizeFits(width, height)) throw EOutOfResources(SBitmapTooLarge);
  if (leastBytes > bytesLeft) fail.Raise();
}

// --- palettes ----------------------------------------------------------------

// A logical palette (version 0x300) of the first count entries, at most 256,
// for a reader to hand to its bitmap (which then owns it).
inline HPALETTE CreateLogPalette(const PALETTEENTRY* entries, size_t count) {
  if (count > 256) count = 256;
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + (count ? count : 1) * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(count);
  if (count) std::memcpy(lp->palPalEntry, entries, count * sizeof(PALETTEENTRY));
  HPALETTE palette = CreatePalette(lp);
  if (!palette) throw EOutOfResources(SOutOfResources);
  return palette;
}

// count grey entries, entry i = (i * step, i * step, i * step), flags 0.
inline std::vector<PALETTEENTRY> GreyPaletteEntries(int count, int step = 1) {
  std::vector<PALETTEENTRY> e(size_t(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    const BYTE v = BYTE(i * step);
    e[size_t(i)] = PALETTEENTRY{v, v, v, 0};
  }
  return e;
}

// Gives the bitmap a logical palette of the entries.
inline void AssignLogicalPalette(TBitmap& bitmap, std::span<const PALETTEENTRY> entries) {
  bitmap.SetPalette(CreateLogPalette(entries.data(), entries.size()));
}

// --- bounded reading ---------------------------------------------------------

class TByteReader {
 public:
  explicit TByteReader(std::span<const uint8_t> data, TReadFailure fail = {})
      : FData(data), FFail(std::move(fail)) {}

  const TReadFailure& Failure() const { return FFail; }
  [[noreturn]] void Fail() const { FFail.Raise(); }

  uint64_t Size() const { return FData.size(); }
  uint64_t Position() const { return FPos; }
  uint64_t Remaining() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos == FData.size(); }

  void Seek(uint64_t pos) {
    if (pos > FData.size()) Fail();
    FPos = pos;
  }
  void Skip(uint64_t count) {
    if (count > Remaining()) Fail();
    FPos += count;
  }
  // Exactly count bytes, or the failure.
  std::span<const uint8_t> Bytes(uint64_t count) {
    if (count > Remaining()) Fail();
    auto result = FData.subspan(size_t(FPos), size_t(count));
    FPos += count;
    return result;
  }
  // Up to count bytes: what is there.
  std::span<const uint8_t> UpTo(uint64_t count) { return Bytes(count < Remaining() ? count : Remaining()); }
  std::span<const uint8_t> Rest() { return Bytes(Remaining()); }
  void Read(void* dest, uint64_t count) {
    auto b = Bytes(count);
    if (count) std::memcpy(dest, b.data(), size_t(count));
  }

  uint8_t U8() { return Bytes(1)[0]; }
  int8_t I8() { return int8_t(U8()); }
  uint16_t U16LE() {
    auto b = Bytes(2);
    return uint16_t(b[0] | b[1] << 8);
  }
  uint16_t U16BE() {
    auto b = Bytes(2);
    return uint16_t(b[0] << 8 | b[1]);
  }
  uint32_t U32LE() {
    auto b = Bytes(4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  uint32_t U32BE() {
    auto b = Bytes(4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
  }
  int16_t I16LE() { return int16_t(U16LE()); }
  int16_t I16BE() { return int16_t(U16BE()); }
  int32_t I32LE() { return int32_t(U32LE()); }
  int32_t I32BE() { return int32_t(U32BE()); }
  // By a byte order chosen at run time (TIFF's "II"/"MM").
  uint16_t U16(bool bigEndian) { return bigEndian ? U16BE() : U16LE(); }
  uint32_t U32(bool bigEndian) { return bigEndian ? U32BE() : U32LE(); }

 private:
  std::span<const uint8_t> FData;
  uint64_t FPos = 0;
  TReadFailure FFail;
};

// --- streams -----------------------------------------------------------------

// Bytes from the stream's position to its end (0 when the position is past it).
inline uint64_t StreamBytesLeft(TStream& stream) {
  const int64_t pos = stream.Position();
  const int64_t size = stream.Size();
  return size > pos ? uint64_t(size - pos) : 0;
}

// Exactly count bytes from the stream, or the failure.
inline void StreamReadExact(TStream& stream, void* dest, uint64_t count, const TReadFailure& fail = {}) {
  if (count > uint64_t(std::numeric_limits<int64_t>::max())) fail.Raise();
  if (stream.Read(dest, int64_t(count)) != int64_t(count)) fail.Raise();
}

// The rest of the stream, from its position, read into memory; a stream
// holding more than cap bytes raises the failure. Readers whose format
// seeks around the file (TIFF, PSD) read it whole this way and then step
// through it with a TByteReader.
inline std::vector<uint8_t> ReadStreamRest(TStream& stream, uint64_t cap, const TReadFailure& fail = {}) {
  const uint64_t left = StreamBytesLeft(stream);
  if (left > cap) fail.Raise();
  std::vector<uint8_t> data(static_cast<size_t>(left));
  StreamReadExact(stream, data.data(), left, fail);
  return data;
}
