// The converter of the Ogg export's reader: it turns compressed WAV data
// into a PCM WAV image in memory through the Audio Compression Manager.
#pragma once

#include <cstdint>
#include <vector>

#include "WaveHeader.h"
#include "platform/vcl/Classes.h"

inline constexpr const char* SCannotConvert = "The WAVE data cannot be converted to PCM";

class TWaveConverter : public TMemoryStream {
 public:
  TWaveConverter();

  // Reads the "fmt " and "data" chunks of the RIFF file in S (from its
  // start): the held data becomes the data chunk's bytes. Raises the chunk
  // walk's errors (WaveHeader.h), EAudioException SNotWaveFile for a file
  // that is not a WAV file.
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
