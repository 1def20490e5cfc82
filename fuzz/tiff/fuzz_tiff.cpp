// libFuzzer target of the TIFF reader. The last input byte chooses options:
// bit 0 writes the decoded image again with the TIFF writer.
#include "codecs/Bmp2Tiff.h"
#include "codecs/ImageFormats.h"
#include "fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[size - 1];
  fuzz::Load<TTIFFGraphic>(data, size - 1, [options](TTIFFGraphic& img, TMemoryStream&) {
    if (options & 1) {
      TMemoryStream out;
      WriteTiffToStream(out, img);
    }
  });
  return 0;
}
