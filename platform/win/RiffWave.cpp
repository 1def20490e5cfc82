#include "RiffWave.h"

#include <algorithm>
#include <cstring>

#include "ByteReader.h"

namespace {

// Bytes the walk took for a chunk's that are not there: the reader's own
// bounds, caught at the walk's end as a cut file.
struct TRiffCut {};
struct TRiffFailure {
  [[noreturn]] void Raise() const { throw TRiffCut{}; }
};
using TRiffReader = TBasicByteReader<TRiffFailure>;

// Enough of a format chunk for the basic fields and an extensible format's
// sub-format tag.
constexpr size_t kFormatFieldBytes = 40;

// The basic fields of a format chunk of at least 16 bytes.
TRiffWaveResult TakeFormat(std::span<const uint8_t> fmt, uint64_t chunkSize, TRiffWave& w) {
  TRiffReader r(fmt);
  w.FormatTag = r.U16LE();
  w.Channels = r.U16LE();
  w.SamplesPerSec = r.U32LE();
  w.AvgBytesPerSec = r.U32LE();
  w.BlockAlign = r.U16LE();
  w.BitsPerSample = r.U16LE();
  w.FormatSize = chunkSize;
  if (w.FormatTag == kRiffWaveFormatExtensible && fmt.size() >= kFormatFieldBytes) {
    r.Seek(24);
    w.FormatTag = r.U16LE();
    w.Extensible = true;
  }
  // No sample frame can be read of a file without channels or block.
  if (w.Channels == 0 || w.BlockAlign == 0) return TRiffWaveResult::NoFormat;
  return TRiffWaveResult::Ok;
}

TRiffWaveResult Walk(uint64_t size, const TRiffReadAt& readAt, size_t formatLimit, TRiffWave& out) {
  uint8_t riff[12];
  if (size < 12) return TRiffWaveResult::NotRiffWave;
  readAt(0, riff, 12);
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return TRiffWaveResult::NotRiffWave;
  bool haveFormat = false, haveData = false;
  TRiffWave w;
  uint64_t pos = 12;
  while (!(haveFormat && haveData)) {
    // At the end (or past it by the last chunk's missing pad byte) the walk
    // has seen every chunk there is.
    if (pos >= size) return haveFormat ? TRiffWaveResult::NoData : TRiffWaveResult::NoFormat;
    if (size - pos < 8) return TRiffWaveResult::Truncated;
    uint8_t header[8];
    readAt(pos, header, 8);
    TRiffReader chunk({header, 8});
    const std::span<const uint8_t> tag = chunk.Bytes(4);
    const uint64_t length = chunk.U32LE();
    const uint64_t body = pos + 8;
    if (size - body < length) return TRiffWaveResult::Truncated;
    if (std::memcmp(tag.data(), "fmt ", 4) == 0 && !haveFormat) {
      if (length < 16) return TRiffWaveResult::NoFormat;
      std::vector<uint8_t> fmt(size_t(std::min<uint64_t>(length, std::max(formatLimit, kFormatFieldBytes))));
      readAt(body, fmt.data(), fmt.size());
      const TRiffWaveResult r = TakeFormat(fmt, length, w);
      if (r != TRiffWaveResult::Ok) return r;
      fmt.resize(std::min(fmt.size(), formatLimit));
      w.Format = std::move(fmt);
      haveFormat = true;
    } else if (std::memcmp(tag.data(), "data", 4) == 0 && !haveData) {
      w.DataStart = int64_t(body);
      w.DataSize = int64_t(length);
      haveData = true;
    }
    // Chunks are padded to an even length.
    pos = body + length + (length & 1);
  }
  out = std::move(w);
  return TRiffWaveResult::Ok;
}

}  // namespace

bool IsDevicePcm(const TRiffWave& w) {
  return w.FormatTag == kRiffWaveFormatPcm && (w.BitsPerSample == 8 || w.BitsPerSample == 16) &&
         w.SamplesPerSec != 0 && w.BlockAlign == w.Channels * (w.BitsPerSample / 8);
}

void UseSubFormatRecord(TRiffWave& w) {
  if (!w.Extensible) return;
  w.Format.resize(18);
  w.Format[0] = uint8_t(w.FormatTag);
  w.Format[1] = uint8_t(w.FormatTag >> 8);
  w.Format[16] = w.Format[17] = 0;
}

TRiffWaveResult ReadRiffWave(uint64_t size, const TRiffReadAt& readAt, size_t formatLimit,
                             TRiffWave& wave) {
  if (size > uint64_t(INT64_MAX)) return TRiffWaveResult::Truncated;
  try {
    return Walk(size, readAt, formatLimit, wave);
  } catch (const TRiffCut&) {
    return TRiffWaveResult::Truncated;
  }
}

TRiffWaveResult ReadRiffWave(std::span<const uint8_t> file, size_t formatLimit, TRiffWave& wave) {
  TRiffReader reader(file);
  return ReadRiffWave(
      file.size(),
      [&reader](uint64_t pos, uint8_t* dest, size_t count) {
        reader.Seek(pos);
        reader.Read(dest, count);
      },
      formatLimit, wave);
}
