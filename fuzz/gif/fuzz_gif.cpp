// The GIF reader on any bytes. A GIF cut off in its image data still loads
// (the rest is index 0), so a few bytes can make the reader clear a big
// image: those over four million pixels are passed over, as they only slow
// the search.
#include <cstddef>
#include <cstdint>

#include "codecs/ImageFormats.h"

namespace {

// The first image's pixel count as the reader will take it, or 0 when the
// blocks end before an image descriptor.
int64_t FirstImagePixels(const uint8_t* data, size_t size) {
  if (size < 13) return 0;
  const int64_t screenW = data[6] | data[7] << 8, screenH = data[8] | data[9] << 8;
  size_t at = 13 + ((data[10] & 0x80) ? 3 * (size_t(2) << (data[10] & 7)) : 0);
  while (at < size) {
    const uint8_t b = data[at++];
    if (b == 0x3B) return 0;
    if (b == 0x2C) {
      if (at + 8 > size) return 0;
      int64_t w = data[at + 4] | data[at + 5] << 8, h = data[at + 6] | data[at + 7] << 8;
      return (w ? w : screenW) * (h ? h : screenH);
    }
    if (b != 0x21) continue;
    ++at;  // label
    while (at < size && data[at] != 0) at += 1 + size_t(data[at]);
    ++at;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (FirstImagePixels(data, size) > (int64_t(1) << 22)) return 0;
  TMemoryStream stream;
  if (size) stream.WriteBuffer(data, int64_t(size));
  stream.SetPosition(0);
  TGIFGraphic image;
  try {
    image.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  return 0;
}
