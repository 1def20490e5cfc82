// TJPEGImage's reader on any bytes. Frames over four million pixels are
// passed over once libjpeg has read their header: they only slow the search.
#include <cstddef>
#include <cstdint>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"

namespace {

// The size from the first start-of-frame marker, or 0 when none is found.
int64_t FramePixels(const uint8_t* data, size_t size) {
  for (size_t i = 2; i + 9 < size; ++i) {
    if (data[i] != 0xFF) continue;
    const uint8_t m = data[i + 1];
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      const int64_t h = data[i + 5] << 8 | data[i + 6];
      const int64_t w = data[i + 7] << 8 | data[i + 8];
      return w * h;
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (FramePixels(data, size) > (int64_t(1) << 22)) return 0;
  try {
    TMemoryStream stream;
    stream.WriteBuffer(data, int64_t(size));
    stream.SetPosition(0);
    TJPEGImage jpeg;
    jpeg.LoadFromStream(stream);
    TBitmap bitmap;
    bitmap.Assign(&jpeg);
  } catch (const Exception&) {
  }
  return 0;
}
