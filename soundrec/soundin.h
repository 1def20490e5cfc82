// The recording-input component: the names of the recording inputs of mixer
// device 0 and their recording volumes. Recording itself is the wave-audio
// device's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "AMixer.h"
#include "platform/vcl/Classes.h"

class TACMIn : public TComponent {
 public:
  explicit TACMIn(TComponent* AOwner);
  ~TACMIn() override;
  const char* ClassName() const override { return "TACMIn"; }

  TAudioMixer* Mixer() const { return FMixer; }
  // Capture settings kept for the component's published interface.
  int32_t BufferSize = 8192;
  uint8_t NumBuffers = 4;
  TNotifyEvent OnBufferFull;

  // The names of the inputs of every wave-in destination, in order,
  // duplicates kept.
  std::unique_ptr<TStringList> GetRecordDevices();
  // The volume of the last input that matches Name (an empty name: every
  // microphone input), as 0..99 of the full 16-bit scale; 0 when none matches.
  int32_t GetRecordVolume(const std::string& Name);
  // Sets every matching input to Value percent (clamped to 0..100) of its
  // volume control's range and makes it a recording source: its own mute is
  // cleared, or it is selected in its destination's select control.
  void SetRecordVolume(const std::string& Name, int32_t Value);
  void Close() {}

 private:
  template <typename Visit>
  void ForEachMatch(const std::string& Name, Visit visit);

  TAudioMixer* FMixer;
};
