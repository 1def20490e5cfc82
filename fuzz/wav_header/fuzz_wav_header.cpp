// The WAV chunk walker on any bytes: it either finds a data chunk that lies
// wholly in the file or raises the platform's read error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "soundrec/WaveHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
  try {
    TWaveHeader h;
    if (ReadWaveHeader(stream, h)) {
      if (h.DataStart < 0 || h.DataSize < 0 || h.DataStart + h.DataSize > int64_t(size)) std::abort();
      if (h.Channels == 0 || h.BlockAlign == 0) std::abort();
      if (stream.Position() != h.DataStart) std::abort();
    }
  } catch (const EReadError&) {
  }
  return 0;
}
