// libFuzzer target of the Targa reader; what it reads is written back, so
// the writer sees every pixel format the reader makes.
#include <cstdint>

#include "codecs/ImageFormats.h"
#include "platform/vcl/Classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Big pictures only cost time; the size checks have their own tests.
  if (size >= 16 && uint64_t(data[12] | data[13] << 8) * uint64_t(data[14] | data[15] << 8) > (1u << 20)) return 0;
  TMemoryStream in;
  if (size) in.WriteBuffer(data, int64_t(size));
  in.SetPosition(0);
  TTargaGraphic img;
  try {
    img.LoadFromStream(in);
    if (in.Position() > int64_t(size)) __builtin_trap();
    TMemoryStream out;
    img.SaveToStream(out);
  } catch (const Exception&) {
  }
  return 0;
}
