// BMP files ("BM" first) go through ReadBMP, anything else through ReadDIB.
#include <span>

#include "fuzz/FuzzHarness.h"
#include "platform/vcl/BmpCodec.h"
#include "platform/vcl/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TBitmap bitmap;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
      TMemoryStream stream;
      fuzz::Fill(stream, data, size);
      ReadBMP(stream, bitmap);
    } else {
      ReadDIB(std::span(data, size), bitmap);
    }
    if (bitmap.Empty()) __builtin_trap();
  } catch (const Exception&) {
  }
  return 0;
}
