// libFuzzer target of the Targa reader; what it reads is written back, so
// the writer sees every pixel format the reader makes.
#include "codecs/ImageFormats.h"
#include "fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Load<TTargaGraphic>(data, size, [size](TTargaGraphic& img, TMemoryStream& in) {
    if (in.Position() > int64_t(size)) __builtin_trap();
    TMemoryStream out;
    img.SaveToStream(out);
  });
  return 0;
}
