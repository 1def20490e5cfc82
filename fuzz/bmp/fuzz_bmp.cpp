// BMP files ("BM" first) go through ReadBMP, anything else through ReadDIB.
// Images over four million pixels are passed over: run-length data can
// declare them in a few bytes, and clearing them only slows the search.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/vcl/BmpCodec.h"
#include "platform/vcl/Graphics.h"

static bool Huge(const uint8_t* dib, size_t size) {
  if (size < 16) return false;
  uint32_t header;
  std::memcpy(&header, dib, 4);
  int64_t w, h;
  if (header == 12) {
    w = dib[4] | dib[5] << 8, h = dib[6] | dib[7] << 8;
  } else {
    int32_t w32, h32;
    std::memcpy(&w32, dib + 4, 4), std::memcpy(&h32, dib + 8, 4);
    w = w32 < 0 ? -int64_t(w32) : w32, h = h32 < 0 ? -int64_t(h32) : h32;
  }
  return w * h > (int64_t(1) << 22);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool file = size >= 2 && data[0] == 'B' && data[1] == 'M';
  if (file ? size >= 14 && Huge(data + 14, size - 14) : Huge(data, size)) return 0;
  try {
    TBitmap bitmap;
    if (file) {
      TMemoryStream stream;
      stream.WriteBuffer(data, int64_t(size));
      stream.SetPosition(0);
      ReadBMP(stream, bitmap);
    } else {
      ReadDIB(std::span(data, size), bitmap);
    }
  } catch (const Exception&) {
  }
  return 0;
}
