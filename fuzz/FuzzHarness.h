// What the image readers' fuzz targets share: the pixel limit they run
// under, the input as a stream, and one load in which the reader's own
// exceptions are answers and anything else (a crash, a sanitizer report,
// another exception, an image of no size reported as read) a finding.
//
// A target that only loads is one line:
//     ORVIX_FUZZ_GRAPHIC(TPCXGraphic)
// one that does more after a load passes it to fuzz::Load.
//
// Include it from one source file of a target only: it defines libFuzzer's
// start-up function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vcl/Classes.h"
#include "platform/vcl/ImageInput.h"
#include "platform/vcl/SysUtils.h"

namespace fuzz {

// A few bytes can claim an image that loads legally (run-length data, a GIF
// or BMP cut off in its pixels: the rest is index 0) and costs its whole
// size every time a mutation keeps the header. Above this many pixels the
// readers refuse the image as too large right after reading its size, so
// the header paths stay in the search and the big bitmaps leave it; the
// size checks of the shipped limit have tests of their own.
constexpr int64_t kPixelLimit = int64_t(1) << 20;

// The bytes as a stream at position 0.
inline void Fill(TMemoryStream& stream, const uint8_t* data, size_t size) {
  if (size) stream.WriteBuffer(data, int64_t(size));
  stream.SetPosition(0);
}

struct NoMore {
  template <class T>
  void operator()(T&, TMemoryStream&) const {}
};

// Whether a reader may answer with no image: GIF's does for a file that
// ends (";") before any image, as the format allows.
template <class T>
constexpr bool kMayBeEmpty = false;

// A new T loads the bytes; when it answers, its image must have a size
// (unless kMayBeEmpty<T>), and after(image, stream) runs (a writer on what
// was read, further checks).
template <class T, class After = NoMore>
void Load(const uint8_t* data, size_t size, After after = {}) {
  TMemoryStream stream;
  Fill(stream, data, size);
  T image;
  try {
    image.LoadFromStream(stream);
    if (!kMayBeEmpty<T> && (image.Width() < 1 || image.Height() < 1)) __builtin_trap();
    after(image, stream);
  } catch (const Exception&) {
  }
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetImagePixelLimit(fuzz::kPixelLimit);
  return 0;
}

#define ORVIX_FUZZ_GRAPHIC(T)                                                  \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {  \
    fuzz::Load<T>(data, size);                                                 \
    return 0;                                                                  \
  }
