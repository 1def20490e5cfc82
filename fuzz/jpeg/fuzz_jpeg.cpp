// TJPEGImage's reader on any bytes, decoded into a bitmap as a member's
// image is.
#include "fuzz/FuzzHarness.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Load<TJPEGImage>(data, size, [](TJPEGImage& jpeg, TMemoryStream&) {
    TBitmap bitmap;
    bitmap.Assign(&jpeg);
  });
  return 0;
}
