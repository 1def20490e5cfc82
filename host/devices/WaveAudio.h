// The MCI wave-audio device behind mciSendString: a table of devices by
// alias, each either a new recording or an opened WAV file. Recording takes
// its samples from the configured input as the clock passes; playback moves
// the position with the clock and sends what it played, with the wave-out
// volume applied, to a null sink or to a WAV file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MessageLoop.h"
#include "WavFile.h"

namespace orvix {

struct InputSource {
  enum class Kind { Tone, File, Silence };
  Kind Type = Kind::Tone;
  double Frequency = 440.0;      // tone, Hz
  double RightFrequency = 0.0;   // tone on the second channel; 0: the same
  double Amplitude = 0.5;        // tone, of full scale (0..1)
  std::string File;              // a PCM WAV file; silence after its end
};

class WaveAudio {
 public:
  // volume answers the wave-out volume (low word left, high word right).
  WaveAudio(MessageLoop& loop, std::function<uint32_t()> volume);
  ~WaveAudio();

  uint32_t Send(const std::string& command, char* reply, uint32_t replyLength);

  // False, and the input unchanged, when a file input cannot be read.
  bool SetInput(const InputSource& input);
  const InputSource& Input() const { return FInput; }
  // Where playback goes: empty for the null sink, else a WAV file that each
  // device writes when it is closed, holding what it played.
  void SetPlaybackFile(const std::string& path) { FPlaybackFile = path; }
  // A recording stops growing at this many bytes, as a full disk would.
  void SetMaxRecordBytes(uint64_t bytes) { FMaxRecordBytes = bytes; }

  size_t DeviceCount() const { return FDevices.size(); }
  std::vector<std::string> Aliases() const;
  // What the device under alias has played so far (its sink), for tests.
  bool PlayedBytes(const std::string& alias, PcmData& out);

  struct Device;

 private:
  uint32_t Open(const std::vector<std::string>& args, std::string& answer);
  uint32_t Close(const std::vector<std::string>& args);
  uint32_t Set(Device& d, const std::vector<std::string>& args);
  uint32_t Status(Device& d, const std::vector<std::string>& args, std::string& answer);
  uint32_t Seek(Device& d, const std::vector<std::string>& args);
  uint32_t Save(Device& d, const std::vector<std::string>& args);
  void Sync(Device& d);
  void Capture(Device& d, uint64_t fromFrame, uint64_t toFrame);
  void Render(Device& d, uint64_t toFrame);
  void Finish(Device& d);
  Device* Find(const std::string& name);

  MessageLoop& FLoop;
  std::function<uint32_t()> FVolume;
  InputSource FInput;
  std::shared_ptr<const PcmData> FInputData;
  std::string FPlaybackFile;
  uint64_t FMaxRecordBytes = uint64_t(256) << 20;
  std::map<std::string, std::unique_ptr<Device>> FDevices;  // by lower-case alias
};

}  // namespace orvix
