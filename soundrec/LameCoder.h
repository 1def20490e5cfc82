// The MP3 encoder component: encodes WAV files (or raw 16-bit samples) into
// MP3 files through the stream interface of "Lame_enc.dll", chunk by chunk,
// on the caller's thread, pumping the host's messages after every chunk.
// Everything an encoding needs lives in its component, so a second
// component may run while the first waits in its pump.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "LameEnc.h"
#include "WaveHeader.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

// The library's operations, bound by name by LoadLameDll and shared by every
// component of the process; null until then.
extern TBEInitStream beInitStream;
extern TBEEncodeChunk beEncodeChunk;
extern TBEDeinitStream beDeinitStream;
extern TBECloseStream beCloseStream;
extern TBEVersionProc beVersion;

// Loads the library by its path when the file exists and binds the five
// operations; true when it is loaded with all five bound. A library that
// lacks one is freed again and binds nothing. Once loaded it is never freed.
bool LoadLameDll(const std::string& path);

using LongBool = int32_t;  // 0 false, anything else true; -1 is written for true

enum MPEG_QUALITY : uint32_t {
  NORMAL_QUALITY = BE_QUALITY_NORMAL,
  LOW_QUALITY = BE_QUALITY_LOW,
  HIGH_QUALITY = BE_QUALITY_HIGH,
  VOICE_QUALITY = BE_QUALITY_VOICE,
};

enum TLameMode : uint32_t {
  STEREO = BE_MODE_STEREO,
  JSTEREO = BE_MODE_JSTEREO,
  DUALCHANNEL = BE_MODE_DUALCHANNEL,
  MONO = BE_MODE_MONO,
};

using TProcessFileEvent = std::function<void(TObject* Sender, uint16_t Num, const std::string& FileName)>;
using TProgressEvent = std::function<void(TObject* Sender, uint16_t PercentComplete)>;

class ELameError : public Exception {
  using Exception::Exception;
};

// The library's version record, asked when the object is made.
class TLameVersion : public TPersistent {
 public:
  TLameVersion();
  const char* ClassName() const override { return "TLameVersion"; }
  void Assign(const TPersistent* source) override;
  uint8_t DLLMajorVersion() const { return FVersion.DLLMajorVersion; }
  uint8_t DLLMinorVersion() const { return FVersion.DLLMinorVersion; }
  uint8_t MajorVersion() const { return FVersion.MajorVersion; }
  uint8_t MinorVersion() const { return FVersion.MinorVersion; }
  const TBEVersion& Record() const { return FVersion; }

 private:
  TBEVersion FVersion{};
};

class TLameCoder : public TComponent {
 public:
  explicit TLameCoder(TComponent* AOwner);
  ~TLameCoder() override;
  const char* ClassName() const override { return "TLameCoder"; }
  // From another TLameCoder: every setting from SampleRate to VBRQuality.
  void Assign(const TPersistent* source) override;

  uint32_t SampleRate() const { return FSampleRate; }
  void SetSampleRate(uint32_t value) { FSampleRate = value; }
  uint32_t Bitrate() const { return FBitrate; }
  void SetBitrate(uint32_t value) { FBitrate = value; }
  uint32_t MaxBitrate = 320;
  MPEG_QUALITY Quality = NORMAL_QUALITY;
  LongBool Private = 0;
  LongBool CRC = -1;
  // A value outside the four modes keeps the mode as it was.
  void SetMode(uint32_t value);
  TLameMode Mode() const;
  LongBool Copyright = 0;
  LongBool Original = 0;
  LongBool WriteVBRHeader = 0;
  LongBool EnableVBR() const { return FEnableVBR; }
  void SetEnableVBR(LongBool value);  // sets WriteVBRHeader too
  int32_t VBRQuality = 4;
  const TStringList& InputFiles() const { return *FInputFiles; }
  // Copies the list and names one output per input: its extension becomes
  // DefaultExt.
  void SetInputFiles(const TStringList& files);
  const TStringList& OutputFiles() const { return *FOutputFiles; }
  void SetOutputFiles(const TStringList& files);
  const TLameVersion& LameVersion() const { return *FLameVersion; }
  std::string DefaultExt = ".mp3";
  std::string Mp3FileName;
  TNotifyEvent OnBeginProcess;
  TProcessFileEvent OnBeginFile;
  TProcessFileEvent OnEndFile;
  TNotifyEvent OnEndProcess;
  TProgressEvent OnProgress;
  // Set by the owner during an encoding (from OnProgress, say): the encoding
  // ends after the chunk, quietly.
  bool Abort = false;

  void Encode();
  uint32_t PrepareCoder();
  uint32_t FlushCoder();
  void CloseCoder();

  // The encoding's state, for the owner's diagnostics.
  uint32_t LastError() const { return FLastError; }
  uint16_t LastPercent() const { return FLastPercent; }

 private:
  bool EncodeFile(int index);  // false when aborted
  void CleanUp();

  uint32_t FSampleRate = 44100;
  uint32_t FBitrate = 128;
  uint32_t FMode = STEREO;
  LongBool FEnableVBR = 0;
  std::unique_ptr<TStringList> FInputFiles;
  std::unique_ptr<TStringList> FOutputFiles;
  std::unique_ptr<TLameVersion> FLameVersion;

  TBEConfig FConfig{};
  uint32_t FStream = 0;
  bool FStreamOpen = false;
  uint32_t FSamples = 0;     // 16-bit samples per chunk, from the library
  uint32_t FBufferSize = 0;  // bytes of the MP3 buffer, from the library
  std::unique_ptr<uint8_t[]> FSampleBuffer;
  std::unique_ptr<uint8_t[]> FMp3Buffer;
  std::unique_ptr<TFileStream> FInput;
  std::unique_ptr<TFileStream> FOutput;
  TWaveHeader FWave;

  std::string FInputName, FOutputName;
  int64_t FTotal = 0, FDone = 0, FChunk = 0, FRead = 0, FWritten = 0;
  uint32_t FLastError = 0;
  uint16_t FLastPercent = 0;
};
