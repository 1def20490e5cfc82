#include "WaveHeader.h"

#include <cstring>

namespace {

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t DWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

[[noreturn]] void Damaged() { throw EReadError(SReadError); }

}  // namespace

bool ReadWaveHeader(TStream& stream, TWaveHeader& header) {
  const int64_t start = stream.Position();
  const int64_t size = stream.Size();
  uint8_t riff[12];
  stream.SetPosition(0);
  if (size < 12 || stream.Read(riff, 12) != 12 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    stream.SetPosition(start);
    return false;
  }
  // The RIFF size is not trusted: writers that stream often leave it wrong.
  bool haveFormat = false, haveData = false;
  TWaveHeader h;
  int64_t pos = 12;
  while (!(haveFormat && haveData)) {
    if (size - pos < 8) Damaged();
    uint8_t chunk[8];
    stream.SetPosition(pos);
    stream.ReadBuffer(chunk, 8);
    const int64_t length = DWord(chunk + 4);
    const int64_t body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      if (length < 16 || size - body < length) Damaged();
      uint8_t fmt[40] = {};
      const int64_t take = length < 40 ? length : 40;
      stream.ReadBuffer(fmt, take);
      h.FormatTag = Word(fmt);
      h.Channels = Word(fmt + 2);
      h.SamplesPerSec = DWord(fmt + 4);
      h.BlockAlign = Word(fmt + 12);
      h.BitsPerSample = Word(fmt + 14);
      if (h.FormatTag == WAVE_FORMAT_EXTENSIBLE && take >= 40) h.FormatTag = Word(fmt + 24);
      // No sample frame can be read of a file without channels or block.
      if (h.Channels == 0 || h.BlockAlign == 0) Damaged();
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
      if (size - body < length) Damaged();
      h.DataStart = body;
      h.DataSize = length;
      haveData = true;
    }
    // Chunks are padded to an even length; the pad of the last may be missing.
    pos = body + length + (length & 1);
  }
  header = h;
  stream.SetPosition(h.DataStart);
  return true;
}
