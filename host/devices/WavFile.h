// WAV files as the wave-audio device reads and writes them: canonical
// 44-byte-header PCM files out; in, any RIFF WAVE file that the platform's
// chunk walk (platform/win/RiffWave.h) takes, with PCM samples the device
// plays as they are (IsDevicePcm: 8 or 16 bits) or, for the files the device
// opens, compressed samples that the platform's ACM decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

struct PcmFormat {
  uint16_t Channels = 1;
  uint32_t SamplesPerSec = 11025;
  uint16_t BitsPerSample = 8;

  uint32_t BlockAlign() const { return uint32_t(Channels) * (BitsPerSample / 8u); }
  uint64_t BytesPerSec() const { return uint64_t(SamplesPerSec) * BlockAlign(); }
  bool operator==(const PcmFormat&) const = default;
};

struct PcmData {
  PcmFormat Format;
  std::vector<uint8_t> Bytes;  // whole frames only
};

enum class WavReadResult { Ok, NotFound, Invalid };

// Files above this size are not taken into memory.
constexpr uint64_t kMaxWavFileBytes = uint64_t(1) << 30;

WavReadResult ReadPcmWav(const std::string& path, PcmData& out);
// Parses a whole file held in memory.
WavReadResult ParsePcmWav(const uint8_t* data, size_t size, PcmData& out);
// A file as the device opens it: PCM as ReadPcmWav takes it, or any other
// encoding that the ACM decodes (ADPCM, A-law, mu-law, GSM 6.10, float),
// decoded to 16-bit PCM of its rate and channels the way the sound
// recorder's converter decodes it, so the device measures and plays every
// file that the recorder takes.
WavReadResult ReadPlayableWav(const std::string& path, PcmData& out);
WavReadResult ParsePlayableWav(const uint8_t* data, size_t size, PcmData& out);
// The 44-byte header and the data (with a pad byte after an odd-sized data
// chunk), written beside the target and renamed over it: a failed save
// leaves the target as it was. False when it could not be written.
bool WritePcmWavAtomically(const std::string& path, const PcmFormat& format,
                           const uint8_t* data, size_t size);

}  // namespace orvix
