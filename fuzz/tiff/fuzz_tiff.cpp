// libFuzzer target of the TIFF reader. The last input byte chooses options:
// bit 0 writes the decoded image again with the TIFF writer.
#include <cstdint>
#include <vector>

#include "codecs/Bmp2Tiff.h"
#include "codecs/ImageFormats.h"

namespace {

// The first directory's width times height, or 0 when it cannot be found:
// big pictures only cost time, and the reader's size checks have their own
// tests.
uint64_t ClaimedPixels(const std::vector<uint8_t>& d) {
  if (d.size() < 8) return 0;
  const bool big = d[0] == 'M' && d[1] == 'M';
  auto u16 = [&](size_t p) { return big ? uint32_t(d[p] << 8 | d[p + 1]) : uint32_t(d[p] | d[p + 1] << 8); };
  auto u32 = [&](size_t p) { return big ? u16(p) << 16 | u16(p + 2) : u16(p) | u16(p + 2) << 16; };
  const uint64_t ifd = u32(4);
  if (ifd + 2 > d.size()) return 0;
  uint64_t w = 0, h = 0;
  for (uint64_t i = 0, n = u16(size_t(ifd)); i < n && ifd + 14 + 12 * i <= d.size(); ++i) {
    const size_t p = size_t(ifd + 2 + 12 * i);
    const uint32_t v = u16(p + 2) == 3 ? u16(p + 8) : u32(p + 8);
    if (u16(p) == 256) w = v;
    if (u16(p) == 257) h = v;
  }
  return w * h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[size - 1];
  std::vector<uint8_t> bytes(data, data + size - 1);
  if (ClaimedPixels(bytes) > (1u << 20)) return 0;
  TMemoryStream in;
  if (!bytes.empty()) in.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  in.SetPosition(0);
  TTIFFGraphic img;
  try {
    img.LoadFromStream(in);
    if (options & 1) {
      TMemoryStream out;
      WriteTiffToStream(out, img);
    }
  } catch (const Exception&) {
  }
  return 0;
}
