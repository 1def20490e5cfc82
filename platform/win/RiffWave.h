// The chunk walk of RIFF WAVE files: the one rule of the platform for where a
// WAV file's format and samples are. The wave-audio device that opens files
// and the sound recorder's readers both walk a file through it, so a file one
// of them takes the other takes too.
//
// Chunks may come in any order, among others (LIST, fact, ...); the format
// chunk may be longer than its 16 basic bytes, and an extensible format names
// its encoding by its sub-format. Odd chunks carry a pad byte, which the last
// chunk of a file may lack. The RIFF size is not trusted and bytes after the
// data chunk are not looked at: streaming writers leave both so. A file is
// refused when its format chunk is missing, shorter than 16 bytes or has no
// channels or a block alignment of 0, when it has no data chunk, and when a
// chunk claims more bytes than the file holds (the file was cut).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

enum class TRiffWaveResult {
  Ok,
  NotRiffWave,  // no "RIFF" at 0 and "WAVE" at 8: not a WAV file at all
  NoFormat,     // no usable format chunk
  NoData,       // no data chunk
  Truncated,    // a chunk runs past the end of the file
};

inline constexpr uint16_t kRiffWaveFormatPcm = 1;
inline constexpr uint16_t kRiffWaveFormatExtensible = 0xFFFE;

struct TRiffWave {
  // The first bytes of the (first) format chunk, at most the walk's limit.
  std::vector<uint8_t> Format;
  uint64_t FormatSize = 0;  // the format chunk's own length
  bool Extensible = false;  // an extensible format, named by its sub-format
  uint16_t FormatTag = 0;   // of an extensible format, its sub-format's tag
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint32_t AvgBytesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  // Signed, as stream positions are; a file's size fits them.
  int64_t DataStart = 0;  // offset of the first sample byte
  int64_t DataSize = 0;   // bytes of samples, all of them in the file
};

// Whether the wave-audio device plays samples of this format as they are:
// PCM of 8 or 16 bits, whole-byte frames, a rate.
bool IsDevicePcm(const TRiffWave& wave);

// Makes Format the record the ACM takes for the file: an extensible format
// becomes its sub-format's own 18-byte record, without extra bytes. Other
// formats stay as they are.
void UseSubFormatRecord(TRiffWave& wave);

// Copies count bytes at offset pos of the file into dest. The walk asks only
// for bytes inside the size it was given; an exception passes through it.
using TRiffReadAt = std::function<void(uint64_t pos, uint8_t* dest, size_t count)>;

// Walks a file of size bytes. formatLimit caps the bytes kept in Format.
TRiffWaveResult ReadRiffWave(uint64_t size, const TRiffReadAt& readAt, size_t formatLimit,
                             TRiffWave& wave);
// Walks a file held in memory.
TRiffWaveResult ReadRiffWave(std::span<const uint8_t> file, size_t formatLimit, TRiffWave& wave);
