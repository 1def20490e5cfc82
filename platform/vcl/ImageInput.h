// The image-reading toolkit every reader of outside bytes uses: checked size
// arithmetic, one bitmap-size check, and a bounded byte reader.
//
// Readers never index a raw buffer by a number from the file: they step
// through a TByteReader, which raises the reader's own error text (by
// default the platform's "Stream read error") when the data ends early. Sizes
// taken from a header are computed in 64 bits through CheckedMul/CheckedAdd
// and compared with the bytes there are before anything is allocated.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "SysUtils.h"
#include "platform/win/BitmapLimits.h"
#include "platform/win/ByteReader.h"

// How a reader fails: with its own text (Exception), with an exception of
// its own class (a function that raises it), or, when neither is given, with
// the platform's EReadError "Stream read error".
class TReadFailure {
 public:
  using TRaise = void (*)();  // raises; never returns
  TReadFailure() = default;
  explicit TReadFailure(std::string text) : FText(std::move(text)) {}
  explicit TReadFailure(TRaise raise) : FRaise(raise) {}
  [[noreturn]] void Raise() const {
    if (FRaise) FRaise();
    if (FText.empty()) throw EReadError(SReadError);
    throw Exception(FText);
  }
  const std::string& Text() const { return FText; }

 private:
  std::string FText;
  TRaise FRaise = nullptr;
};

// --- loops over pixels --------------------------------------------------------

// A fuzzer steers by the branches and comparisons it sees. A loop that only
// converts or moves pixels has none worth steering by, yet under that
// instrumentation (and the pointer checks it traces) it costs most of a run;
// functions that are such loops and nothing else are marked to be left out.
#if defined(__has_feature)
#if __has_feature(coverage_sanitizer)
#define ORVIX_PIXEL_LOOP __attribute__((no_sanitize("coverage")))
#endif
#endif
#ifndef ORVIX_PIXEL_LOOP
#define ORVIX_PIXEL_LOOP
#endif

// --- checked sizes -----------------------------------------------------------

// a * b and a + b in 64 bits; an overflow raises the failure's text.
inline uint64_t CheckedMul(uint64_t a, uint64_t b, const TReadFailure& fail = {}) {
  return CheckedMul<TReadFailure>(a, b, fail);
}
inline uint64_t CheckedAdd(uint64_t a, uint64_t b, const TReadFailure& fail = {}) {
  return CheckedAdd<TReadFailure>(a, b, fail);
}
// a - b when b <= a; otherwise the failure (a count compared before it is
// subtracted).
inline uint64_t CheckedSub(uint64_t a, uint64_t b, const TReadFailure& fail = {}) {
  return CheckedSub<TReadFailure>(a, b, fail);
}

// Bytes of a row of width pixels of bits each, packed to whole bytes.
inline uint64_t PackedRowBytes(uint64_t width, uint64_t bits, const TReadFailure& fail = {}) {
  return CheckedAdd(CheckedMul(width, bits, fail), 7, fail) / 8;
}

// --- the bitmap-size check ---------------------------------------------------

// BitmapSizeFits (platform/win/BitmapLimits.h) tells whether a claimed size
// is one TBitmap can hold: both sides at least 1, each at most MaxBitmapSide,
// the pixel count at most MaxBitmapPixels.

// The pixel count over which the checks below refuse an image, in every
// reader and in TBitmap's own sizing: GdiMaxBitmapPixels unless a program
// lowers it. Only the fuzz targets do (to 2^20), so that a few bytes claiming
// a huge image that would load legally (run-length or cut-off data filling
// it with index 0) are refused as too large at once instead of costing a
// huge bitmap on every try; the size is still read and checked by the
// reader itself. A value outside [1, GdiMaxBitmapPixels] sets the default.
inline std::atomic<int64_t> ImagePixelLimitValue{GdiMaxBitmapPixels};
inline void SetImagePixelLimit(int64_t pixels) {
  ImagePixelLimitValue.store(pixels >= 1 && pixels <= GdiMaxBitmapPixels ? pixels : GdiMaxBitmapPixels,
                             std::memory_order_relaxed);
}
inline int64_t ImagePixelLimit() { return ImagePixelLimitValue.load(std::memory_order_relaxed); }

// The caps alone, for code that has dealt with empty sizes itself: a size
// over them, or over the pixel limit, raises EOutOfResources "Bitmap image is
// too large".
inline void CheckBitmapLimits(int64_t width, int64_t height) {
  if (!BitmapSizeWithinLimits(width, height) || width * height > ImagePixelLimit())
    throw EOutOfResources(SBitmapTooLarge);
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
  CheckBitmapLimits(width, height);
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

// The platform's bounded reader: its failure raises the reader's own text.
class TByteReader : public TBasicByteReader<TReadFailure> {
 public:
  explicit TByteReader(std::span<const uint8_t> data, TReadFailure fail = {})
      : TBasicByteReader<TReadFailure>(data, std::move(fail)) {}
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

// --- windows over streams ------------------------------------------------------

// A bounded reader over a stream that holds only a window of it: for readers
// whose images lie behind a header they check first, so that a file which
// is not what it claims costs no more than its header, and a real one no
// more than the bytes its image needs. Positions count from the stream's
// position when the reader was made; the stream's size is taken then, and
// every seek, skip and read is checked against it (the failure otherwise).
// The window is read at the first use and grows only to the largest span
// asked for at once. A copy is a second window over the same stream at the
// same position, for formats whose planes are read side by side.
class TStreamWindow : public TTypedReads<TStreamWindow> {
 public:
  static constexpr uint64_t DefaultCapacity = uint64_t(1) << 16;
  explicit TStreamWindow(TStream& stream, TReadFailure fail = {})
      : FStream(stream), FBase(stream.Position()), FSize(StreamBytesLeft(stream)), FFail(std::move(fail)) {}
  TStreamWindow(const TStreamWindow& other)
      : TTypedReads(other), FStream(other.FStream), FBase(other.FBase), FSize(other.FSize), FPos(other.FPos),
        FFail(other.FFail) {}
  TStreamWindow& operator=(const TStreamWindow&) = delete;

  [[noreturn]] void Fail() const {
    FFail.Raise();
    __builtin_unreachable();
  }
  uint64_t Size() const { return FSize; }
  uint64_t Position() const { return FPos; }
  uint64_t Remaining() const { return FSize - FPos; }
  bool AtEnd() const { return FPos == FSize; }

  void Seek(uint64_t pos) {
    if (pos > FSize) Fail();
    FPos = pos;
  }
  void Skip(uint64_t count) {
    if (count > Remaining()) Fail();
    FPos += count;
  }
  // Up to count bytes from the position, fewer only where the stream ends;
  // the position stays. Valid until the next read through this window.
  std::span<const uint8_t> Peek(uint64_t count) {
    if (count > Remaining()) count = Remaining();
    if (FPos < FStart || FPos - FStart + count > FFill) Fill(count);
    return {FBuffer.get() + (FPos - FStart), size_t(count)};
  }
  // Exactly count bytes, or the failure.
  std::span<const uint8_t> Bytes(uint64_t count) {
    if (count > Remaining()) Fail();
    auto bytes = Peek(count);
    FPos += count;
    return bytes;
  }
  // Up to count bytes: what is there.
  std::span<const uint8_t> UpTo(uint64_t count) { return Bytes(count < Remaining() ? count : Remaining()); }
  // Exactly count bytes into dest; a long read goes straight from the stream.
  void Read(void* dest, uint64_t count) {
    if (count > Remaining()) Fail();
    if (count < DefaultCapacity) {
      if (count) std::memcpy(dest, Bytes(count).data(), size_t(count));
      return;
    }
    FStream.SetPosition(int64_t(FBase + FPos));
    StreamReadExact(FStream, dest, count, FFail);
    FPos += count;
  }

 private:
  // The window from the position on: at least count bytes (count is within
  // the stream), at most what is left of it.
  void Fill(uint64_t count) {
    uint64_t want = count > DefaultCapacity ? count : DefaultCapacity;
    if (want > Remaining()) want = Remaining();
    if (want > FCapacity) {
      FBuffer.reset(new uint8_t[size_t(want)]);
      FCapacity = want;
    }
    FStream.SetPosition(int64_t(FBase + FPos));
    StreamReadExact(FStream, FBuffer.get(), want, FFail);
    FStart = FPos;
    FFill = want;
  }

  TStream& FStream;
  int64_t FBase;
  uint64_t FSize;
  uint64_t FPos = 0;
  TReadFailure FFail;
  std::unique_ptr<uint8_t[]> FBuffer;
  uint64_t FCapacity = 0;
  uint64_t FStart = 0, FFill = 0;  // the window: FFill bytes from FStart
};
