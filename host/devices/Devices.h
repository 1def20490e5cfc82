// The host's devices: one clock with its timers and message loop, the MCI
// wave-audio device, the wave-out volume and the simulated mixers. The host
// owns one instance and hands it to every Xtra through moa::IHost::Devices;
// unit tests install one with SetPlatformDevices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MessageLoop.h"
#include "SimMixer.h"
#include "WaveAudio.h"
#include "moa/Moa.h"

namespace orvix {

class Devices final : public moa::IHostDevices {
 public:
  explicit Devices(ClockMode mode = ClockMode::Virtual);
  virtual ~Devices();
  Devices(const Devices&) = delete;
  Devices& operator=(const Devices&) = delete;

  MessageLoop& Loop() { return FLoop; }
  WaveAudio& Wave() { return FWave; }
  SimMixer& Mixer() { return FMixer; }

  // A script's wait(ms): the loop runs for that long on the clock.
  void RunFor(uint64_t ms) { FLoop.RunFor(ms); }

  // The wave-out volume of device 0 (low word left, high word right); when
  // it cannot be read, waveOutGetVolume fails and playback keeps full volume.
  uint32_t WaveOutVolume() const { return FWaveOutVolume; }
  void SetWaveOutVolume(uint32_t v) { FWaveOutVolume = v; }
  void SetWaveOutVolumeFails(bool fails) { FVolumeFails = fails; }

  // Every MCI command text is added to log from now on (nullptr: none), so
  // that a test can see what an Xtra asked of the wave device.
  void LogMciCommands(std::vector<std::string>* log) { FMciLog = log; }

  // moa::IHostDevices
  uint32_t TickCount() override { return uint32_t(FLoop.Now()); }
  uint64_t StartTimer(uint32_t intervalMs, Callback proc, void* context,
                      const void* owner) override;
  void StopTimer(uint64_t timer) override { FLoop.StopTimer(timer); }
  bool ProcessMessages() override { return FLoop.ProcessMessages(); }
  void WaitMessage(bool clockMoves) override { FLoop.WaitMessage(clockMoves); }
  void Post(Callback proc, void* context, const void* owner) override;
  void ForgetOwner(const void* owner) override;
  uint32_t MciSendString(const char* command, char* reply, uint32_t replyLength) override;
  uint32_t WaveOutGetVolume(uint32_t device, uint32_t* volume) override;
  uint32_t WaveOutSetVolume(uint32_t device, uint32_t volume) override;
  uint32_t MixerGetNumDevs() override { return FMixer.NumDevs(); }
  uint32_t MixerOpen(uint32_t device, MixerNotify notify, void* context, const void* owner,
                     uintptr_t* handle) override {
    return FMixer.Open(device, notify, context, owner, handle);
  }
  uint32_t MixerClose(uintptr_t handle) override { return FMixer.Close(handle); }
  uint32_t MixerGetDevCaps(uintptr_t mixer, void* caps, uint32_t size) override {
    return FMixer.GetDevCaps(mixer, caps, size);
  }
  uint32_t MixerGetLineInfo(uintptr_t mixer, void* line, uint32_t flags) override {
    return FMixer.GetLineInfo(mixer, line, flags);
  }
  uint32_t MixerGetLineControls(uintptr_t mixer, void* controls, uint32_t flags) override {
    return FMixer.GetLineControls(mixer, controls, flags);
  }
  uint32_t MixerGetControlDetails(uintptr_t mixer, void* details, uint32_t flags) override {
    return FMixer.GetControlDetails(mixer, details, flags);
  }
  uint32_t MixerSetControlDetails(uintptr_t mixer, void* details, uint32_t flags) override {
    return FMixer.SetControlDetails(mixer, details, flags);
  }

 private:
  MessageLoop FLoop;
  uint32_t FWaveOutVolume = 0xFFFFFFFFu;
  bool FVolumeFails = false;
  std::vector<std::string>* FMciLog = nullptr;
  WaveAudio FWave;
  SimMixer FMixer;
};

}  // namespace orvix
