#include "WaveHeader.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t DWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

[[noreturn]] void Damaged(const char* text) { throw EReadError(text); }

// The basic fields of a format chunk of at least 16 bytes.
void TakeFormat(std::vector<uint8_t> fmt, TWaveHeader& h) {
  h.FormatTag = Word(&fmt[0]);
  h.Channels = Word(&fmt[2]);
  h.SamplesPerSec = DWord(&fmt[4]);
  h.BlockAlign = Word(&fmt[12]);
  h.BitsPerSample = Word(&fmt[14]);
  // An extensible format names its encoding by the first two bytes of its
  // sub-format; the record then reads as that encoding's own.
  if (h.FormatTag == WAVE_FORMAT_EXTENSIBLE && fmt.size() >= 40) {
    h.FormatTag = Word(&fmt[24]);
    fmt.resize(18);
    fmt[0] = uint8_t(h.FormatTag);
    fmt[1] = uint8_t(h.FormatTag >> 8);
    fmt[16] = fmt[17] = 0;
  }
  // No sample frame can be read of a file without channels or block.
  if (h.Channels == 0 || h.BlockAlign == 0) Damaged(SNoWaveFormat);
  h.Format = std::move(fmt);
}

}  // namespace

bool ReadWaveHeader(TStream& stream, TWaveHeader& header) {
  const int64_t start = stream.Position();
  const int64_t size = stream.Size();
  uint8_t riff[12];
  stream.SetPosition(0);
  if (size < 12 || stream.Read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    stream.SetPosition(start);
    return false;
  }
  // The RIFF size is not trusted: writers that stream often leave it wrong.
  bool haveFormat = false, haveData = false;
  TWaveHeader h;
  int64_t pos = 12;
  while (!(haveFormat && haveData)) {
    // At the end (or past it by the last chunk's missing pad byte) the
    // walk has seen every chunk there is.
    if (pos >= size) Damaged(haveFormat ? SNoWaveData : SNoWaveFormat);
    if (size - pos < 8) Damaged(SReadError);
    uint8_t chunk[8];
    stream.SetPosition(pos);
    stream.ReadBuffer(chunk, 8);
    const int64_t length = DWord(chunk + 4);
    const int64_t body = pos + 8;
    // A chunk before the samples that runs past the end: the file was cut.
    if (size - body < length) Damaged(SReadError);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      if (length < 16) Damaged(SNoWaveFormat);
      std::vector<uint8_t> fmt(size_t(std::min<int64_t>(length, kFormatRecordSize)));
      stream.ReadBuffer(fmt.data(), int64_t(fmt.size()));
      TakeFormat(std::move(fmt), h);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
      h.DataStart = body;
      h.DataSize = length;
      haveData = true;
    }
    // Chunks are padded to an even length.
    pos = body + length + (length & 1);
  }
  header = std::move(h);
  stream.SetPosition(header.DataStart);
  return true;
}
