// The host's own check of member images, and its BMP file reading, on any
// bytes: both take images from files and from every Xtra.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/Dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::string error;
  orvix::host::DibInfo info;
  if (orvix::host::ParseDib(bytes, info, error)) {
    const std::vector<uint8_t> file = orvix::host::DibToBmp(bytes, info);
    std::vector<uint8_t> back;
    if (!orvix::host::BmpToDib(file, back, error)) __builtin_trap();  // what we write we must read
  }
  std::vector<uint8_t> dib;
  if (orvix::host::BmpToDib(bytes, dib, error)) orvix::host::ParseDib(dib, info, error);
  return 0;
}
