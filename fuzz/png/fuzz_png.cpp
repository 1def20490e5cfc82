// libFuzzer target of the PNG reader. The last input byte chooses options:
// bit 0 mends every chunk CRC first, so that mutations reach the image data
// instead of stopping at the checksum; bit 1 writes the decoded image again.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/PNGImage.h"
#include "fuzz/FuzzHarness.h"

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void MendCRCs(std::vector<uint8_t>& d) {
  for (size_t at = 8; at + 12 <= d.size();) {
    const uint64_t len = U32(&d[at]);
    if (len > d.size() - at - 12) break;
    const uint32_t crc = uint32_t(crc32(0, &d[at + 4], uInt(len + 4)));
    uint8_t* c = &d[at + 8 + len];
    c[0] = uint8_t(crc >> 24), c[1] = uint8_t(crc >> 16), c[2] = uint8_t(crc >> 8), c[3] = uint8_t(crc);
    at += 12 + len;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (PNGImageInitialization(), true);
  (void)started;
  if (size < 1) return 0;
  const uint8_t options = data[size - 1];
  std::vector<uint8_t> bytes(data, data + size - 1);
  if (options & 1) MendCRCs(bytes);
  fuzz::Load<TPNGImage>(bytes.data(), bytes.size(), [options](TPNGImage& img, TMemoryStream&) {
    if (options & 2) {
      TMemoryStream out;
      img.SaveToStream(out);
    }
  });
  return 0;
}
