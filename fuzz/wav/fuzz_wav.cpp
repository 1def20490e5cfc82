// The wave device's WAV file reader on any bytes.
#include <cstddef>
#include <cstdint>

#include "host/devices/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvix::PcmData pcm;
  orvix::ParsePcmWav(data, size, pcm);
  return 0;
}
