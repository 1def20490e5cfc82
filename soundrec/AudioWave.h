// The WAV reader, the input of the Ogg export: PCM data is read straight
// from the file; any other encoding is first converted in memory to a PCM
// WAV image, which is then read like the file.
#pragma once

#include <cstdint>
#include <memory>

#include "AudioClasses.h"
#include "WaveConverter.h"

class TWaveIn : public TAudioFileIn {
 public:
  using TAudioFileIn::TAudioFileIn;
  ~TWaveIn() override;
  const char* ClassName() const override { return "TWaveIn"; }

  // Blocks of at most this many bytes come out of one GetData call.
  static constexpr int64_t kBlockSize = 32768;

  int64_t GetData(void* Buffer, int64_t Wanted) override;
  void OpenFile() override;
  void CloseFile() override;
  int32_t FormatTag() const { return FFormatTag; }

 private:
  void TakeFormat(const TWaveHeader& header);

  uint8_t FBuffer[kBlockSize];
  int32_t FFormatTag = 0;
  TStream* FSavedStream = nullptr;
  bool FSavedStreamAssigned = false;
  std::unique_ptr<TStream> FFile;  // the file OpenFile opened, if any
  std::unique_ptr<TMemoryStream> FConvertedStream;
};
