// The stream interface of the encoder library "Lame_enc.dll": its
// configuration and version records, its error codes and the five
// operations, as the sound recorder binds them by name and as our library
// over libmp3lame offers them. The records are packed and little-endian:
// they cross a library boundary that knows nothing of C++ layouts.
#pragma once

#include <cstdint>

extern "C" {

// Error codes answered by every operation but beVersion.
constexpr uint32_t BE_ERR_SUCCESSFUL = 0;
constexpr uint32_t BE_ERR_INVALID_FORMAT = 1;             // a record kind the library does not know
constexpr uint32_t BE_ERR_INVALID_FORMAT_PARAMETERS = 2;  // settings the encoder refuses
constexpr uint32_t BE_ERR_NO_MORE_HANDLES = 3;
constexpr uint32_t BE_ERR_INVALID_HANDLE = 4;
constexpr uint32_t BE_ERR_BUFFER_TOO_SMALL = 5;  // more samples than the output buffer can take

// The configuration kind the library identifies in the record's first word.
constexpr uint32_t BE_CONFIG_LAME = 256;
constexpr uint32_t BE_CONFIG_VERSION = 1;

// Channel modes and quality presets as they go into the record.
constexpr uint32_t BE_MODE_STEREO = 0;
constexpr uint32_t BE_MODE_JSTEREO = 1;
constexpr uint32_t BE_MODE_DUALCHANNEL = 2;
constexpr uint32_t BE_MODE_MONO = 3;
constexpr uint32_t BE_QUALITY_NORMAL = 0;
constexpr uint32_t BE_QUALITY_LOW = 1;
constexpr uint32_t BE_QUALITY_HIGH = 2;
constexpr uint32_t BE_QUALITY_VOICE = 3;

#pragma pack(push, 1)
struct TBEConfig {
  uint32_t ConfigKind;       // BE_CONFIG_LAME
  uint32_t StructVersion;    // BE_CONFIG_VERSION
  uint32_t StructSize;       // sizeof(TBEConfig)
  uint32_t SampleRate;       // of the input, Hz
  uint32_t OutSampleRate;    // 0: the library decides
  uint32_t Mode;             // BE_MODE_...
  uint32_t Bitrate;          // kbit/s (the minimum with a variable bit rate)
  uint32_t MaxBitrate;       // kbit/s, variable bit rate only
  uint32_t Quality;          // BE_QUALITY_...
  uint32_t MpegVersion;      // 1: MPEG-1
  uint32_t PsyModel;
  uint32_t Emphasis;
  int32_t Private;           // 32-bit booleans: 0 false, anything else true
  int32_t CRC;
  int32_t Copyright;
  int32_t Original;
  int32_t WriteVBRHeader;
  int32_t EnableVBR;
  int32_t VBRQuality;
  uint8_t Reserved[255];     // zero: room for later settings
};

struct TBEVersion {
  uint8_t DLLMajorVersion;
  uint8_t DLLMinorVersion;
  uint8_t MajorVersion;      // of the encoder behind the library
  uint8_t MinorVersion;
  uint16_t Year;             // of this library's interface
  uint8_t Month;
  uint8_t Day;
  char HomePage[128];        // NUL-terminated
};
#pragma pack(pop)

static_assert(sizeof(TBEConfig) == 331, "the record's size is part of the interface");
static_assert(sizeof(TBEVersion) == 136, "the record's size is part of the interface");

// beInitStream: samples is the number of 16-bit samples one chunk should
// hold (one frame of every channel); bufferSize the least size of the
// output buffer that every beEncodeChunk and beDeinitStream fills.
using TBEInitStream = uint32_t (*)(TBEConfig* config, uint32_t* samples, uint32_t* bufferSize,
                                   uint32_t* stream);
using TBEEncodeChunk = uint32_t (*)(uint32_t stream, uint32_t samples, const int16_t* buffer,
                                    uint8_t* output, uint32_t* outputBytes);
using TBEDeinitStream = uint32_t (*)(uint32_t stream, uint8_t* output, uint32_t* outputBytes);
using TBECloseStream = uint32_t (*)(uint32_t stream);
using TBEVersionProc = void (*)(TBEVersion* version);

}  // extern "C"
