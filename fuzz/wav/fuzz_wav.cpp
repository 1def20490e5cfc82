// The wave device's WAV file reader on any bytes, compressed encodings decoded.
#include <cstddef>
#include <cstdint>

#include "host/devices/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvix::PcmData pcm;
  orvix::ParsePlayableWav(data, size, pcm);
  return 0;
}
