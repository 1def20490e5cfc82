// The Ogg Vorbis writer, the output of the Ogg export, and the Ogg and
// Vorbis libraries it encodes with: loaded by name when the library loads
// and freed when it unloads.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <memory>
#include <string>

#include "AudioClasses.h"
#include "platform/win/Kernel.h"

class TSafeFileStream;

struct TVorbisLibraries {
  HMODULE Ogg = nullptr;
  HMODULE Vorbis = nullptr;
  HMODULE VorbisEnc = nullptr;
  HMODULE VorbisFile = nullptr;
  bool OggLoaded = false;
  bool VorbisLoaded = false;
  bool VorbisEncLoaded = false;
  bool VorbisFileLoaded = false;
};

const TVorbisLibraries& VorbisLibraries();

// "ogg.dll", "vorbis.dll", "vorbisenc.dll", "vorbisfile.dll", in that order;
// a library counts as loaded when every function the writer needs from it
// was found.
void AudioVorbisInitialize();
void AudioVorbisFinalize();

// The writer's error texts besides the pipeline's.
inline constexpr const char* SVorbisFormat = "The audio format cannot be encoded to Ogg Vorbis";
inline constexpr const char* SVorbisSetup = "The Vorbis encoder could not be set up";

// Encodes 8- or 16-bit PCM of one or two channels. The Ogg file is written
// beside its target under a name of its own and takes the target's name
// only when the whole stream has been written: a run that fails or is cut
// short leaves the target as it was.
class TVorbisOut : public TAudioStreamedOutput {
 public:
  // Raises EAudioException when one of the four libraries is missing.
  explicit TVorbisOut(TComponent* AOwner);
  ~TVorbisOut() override;
  const char* ClassName() const override { return "TVorbisOut"; }

  std::string FileName;
  // Lines "name=value", each written as a Vorbis comment; consumed by a run.
  const TStringList& Comments() const { return FComments; }
  void SetComments(const TStringList& comments);
  int32_t Serial = 0;
  float Compression = 0.2f;

  static constexpr int64_t kBufferSize = 65536;

 protected:
  bool DoOutput(bool Abort) override;
  void Done() override;
  void Prepare() override;

 private:
  void WritePage(const ogg_page& page);
  void ClearEncoder();

  uint8_t FBuffer[kBufferSize];
  TStringList FComments;
  ogg_stream_state FStreamState{};
  ogg_page FPage{};
  ogg_packet FPacket{};
  vorbis_info FInfo{};
  vorbis_comment FComment{};
  vorbis_dsp_state FDsp{};
  vorbis_block FBlock{};
  ogg_packet FHeader{}, FHeaderComment{}, FHeaderCode{};
  bool FEndOfStream = false;
  // How far Prepare set the encoder up, so that exactly that is cleared.
  int FStage = 0;
  int32_t FChannels = 0;
  int32_t FBitsPerSample = 0;
  std::unique_ptr<TSafeFileStream> FFile;
};
