// The Photo-CD reader on packs built around the input: a pack is larger than
// anything a fuzzer mutates well, and only a few of its bytes matter. Byte 0
// is the orientation byte; byte 1 chooses: bit 0 spoils the tag, bit 1 ends
// the pack right after the input instead of at its full size; the rest of
// the input fills the base image from its start, repeated to its end.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/ImageFormats.h"
#include "fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  constexpr size_t kImage = 196608, kFull = kImage + 768 * 512 * 3 / 2;
  const uint8_t options = data[1];
  const uint8_t* body = data + 2;
  const size_t n = size - 2;
  // One pack for every input: all of it but the zeros before the base image
  // is written anew each time.
  static std::vector<uint8_t> pack(kFull, 0);
  pack.resize((options & 2) ? kImage + n : kFull);
  std::memcpy(&pack[2048], (options & 1) ? "PCD_IPx" : "PCD_IPI", 7);
  pack[194635] = data[0];
  if (n == 0) std::fill(pack.begin() + kImage, pack.end(), uint8_t(0));
  // The repeats by doubling: a one-byte body would otherwise take a copy
  // for every byte of the image.
  if (n) {
    uint8_t* image = pack.data() + kImage;
    const size_t total = pack.size() - kImage;
    std::memcpy(image, body, std::min(n, total));
    for (size_t done = std::min(n, total); done < total; done *= 2)
      std::memcpy(image + done, image, std::min(done, total - done));
  }
  fuzz::Load<TPCDGraphic>(pack.data(), pack.size());
  return 0;
}
