// RIFF WAVE files as the Ogg export reads them: the chunk walk both the
// reader and the converter use, and the converter that turns compressed WAV
// data into a PCM WAV image in memory through the Audio Compression Manager.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vcl/Classes.h"

// The reader's error texts.
inline constexpr const char* SNotWaveFile = "The file is not a WAVE file";
inline constexpr const char* SNoWaveFormat = "The WAVE file has no valid format chunk";
inline constexpr const char* SNoWaveData = "The WAVE file has no data chunk";
inline constexpr const char* SCannotConvert = "The WAVE data cannot be converted to PCM";

// A format record: a WAVEFORMATEX followed by its extra bytes.
constexpr int kFormatRecordSize = 129;

// What the chunk walk found. Sizes are those of the file: a chunk that
// declares more than the file holds is cut to what is there.
struct TWaveChunks {
  std::vector<uint8_t> Format;  // the "fmt " chunk's bytes, at most 129
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  int64_t DataOffset = 0;
  int64_t DataSize = 0;
};

// Walks the chunks of the RIFF WAVE file in S from its start, in any order
// and with any chunks between them, until it has the "fmt " and "data"
// chunks. Raises EAudioException SNotWaveFile, SNoWaveFormat or SNoWaveData,
// and the platform's read error for a stream that cannot be read.
TWaveChunks ReadWaveChunks(TStream& S);

class TWaveConverter : public TMemoryStream {
 public:
  TWaveConverter();

  // Reads the "fmt " and "data" chunks of the RIFF file in S (from its
  // start): the held data becomes the data chunk's bytes.
  void LoadWave(TStream& S);
  // Converts the held data from DataFormat to TargetFormat; 0 or the ACM's
  // error code.
  uint32_t Convert();
  // Writes a canonical 44-byte-header WAV image of the held data at T's
  // position; 0, or 286 when writing failed.
  int32_t SaveWave(TStream& T);

  int32_t AcmFormatSize = 0;
  uint8_t DataFormat[kFormatRecordSize];
  uint8_t TargetFormat[kFormatRecordSize];

 private:
  int RecordBytes() const;
};
