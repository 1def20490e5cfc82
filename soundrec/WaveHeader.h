// Where the samples of a RIFF WAVE file are and what they are, read from the
// file's own chunks by the platform's chunk walk (platform/win/RiffWave.h),
// the one the wave-audio device opens files with. LoadFromFile's check, the
// MP3 export and the Ogg export's reader and converter all read a file
// through it, so that they and the device agree on what a WAV file is.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/win/MSAcm.h"
#include "platform/win/RiffWave.h"

// The reader's error texts.
inline constexpr const char* SNotWaveFile = "The file is not a WAVE file";
inline constexpr const char* SNoWaveFormat = "The WAVE file has no valid format chunk";
inline constexpr const char* SNoWaveData = "The WAVE file has no data chunk";

// A format record: a WAVEFORMATEX followed by its extra bytes.
constexpr int kFormatRecordSize = 129;

// The walk's findings. Format holds at most a record's bytes; an extensible
// format's record is rewritten as its sub-format's own: 18 bytes, no extra
// ones.
struct TWaveHeader : TRiffWave {};

// Reads the header of the stream's file from its beginning and leaves the
// stream at the first sample byte. False, with the stream's position
// unchanged, when the file does not start with "RIFF" and "WAVE" at bytes
// 8 to 11 (or is shorter): the file is not a WAV file.
// Of a WAV file, raises EReadError with
// - SNoWaveFormat: no format chunk, one shorter than 16 bytes, or one with
//   no channels or a block alignment of 0;
// - SNoWaveData: no data chunk;
// - "Stream read error": a chunk before the samples, or the data chunk
//   itself, claims more bytes than the file holds (the file was cut).
// Bytes after the data chunk, a missing pad byte at the very end and a RIFF
// size that disagrees with the file are not faults: streaming writers leave
// them so.
bool ReadWaveHeader(TStream& stream, TWaveHeader& header);
