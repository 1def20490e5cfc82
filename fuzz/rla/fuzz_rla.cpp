// The RLA reader on any bytes. It checks the size a header claims against
// the bytes there before it allocates, so no input needs gating.
#include <cstddef>
#include <cstdint>

#include "codecs/ImageFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  if (size) stream.WriteBuffer(data, int64_t(size));
  stream.SetPosition(0);
  TRLAGraphic image;
  try {
    image.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  return 0;
}
