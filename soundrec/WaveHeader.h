// Where the samples of a RIFF WAVE file are and what they are, read from the
// file's own chunks: the format chunk and the data chunk may sit anywhere
// after other chunks (LIST, fact, ...), and the format chunk may be longer
// than its 16 basic bytes.
#pragma once

#include <cstdint>

#include "platform/vcl/Classes.h"

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
// The compressed encodings the converter turns into PCM.
constexpr uint16_t kWaveFormatAdpcm = 0x0002;
constexpr uint16_t kWaveFormatIeeeFloat = 0x0003;
constexpr uint16_t kWaveFormatALaw = 0x0006;
constexpr uint16_t kWaveFormatMuLaw = 0x0007;
constexpr uint16_t kWaveFormatImaAdpcm = 0x0011;
constexpr uint16_t kWaveFormatGsm610 = 0x0031;

struct TWaveHeader {
  uint16_t FormatTag = 0;  // of an extensible format, its sub-format's tag
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  int64_t DataStart = 0;  // offset of the first sample byte
  int64_t DataSize = 0;   // bytes of samples, all of them in the file
};

// Reads the header of the stream's file from its beginning and leaves the
// stream at the first sample byte. False, with the stream's position
// unchanged, when bytes 8 to 11 are not "WAVE" (or the
// file is shorter): the file is not a WAV file. A WAV file without a format
// or a data chunk, with no channels or a block alignment of 0, with a chunk that runs past the end of the file before
// the samples, or with fewer sample bytes than its data chunk declares
// raises EReadError "Stream read error".
bool ReadWaveHeader(TStream& stream, TWaveHeader& header);
