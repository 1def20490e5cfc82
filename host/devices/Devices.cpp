#include "Devices.h"

#include "platform/win/MMSystem.h"

namespace orvix {

Devices::Devices(ClockMode mode)
    : FLoop(mode), FWave(FLoop, [this] { return FWaveOutVolume; }), FMixer(FLoop) {}

Devices::~Devices() = default;

uint64_t Devices::StartTimer(uint32_t intervalMs, Callback proc, void* context,
                             const void* owner) {
  if (!proc) return 0;
  return FLoop.StartTimer(intervalMs, [proc, context] { proc(context); }, owner);
}

void Devices::Post(Callback proc, void* context, const void* owner) {
  if (proc) FLoop.Post([proc, context] { proc(context); }, owner);
}

void Devices::ForgetOwner(const void* owner) {
  FLoop.ForgetOwner(owner);
  FMixer.ForgetOwner(owner);
}

uint32_t Devices::MciSendString(const char* command, char* reply, uint32_t replyLength) {
  if (!command) return MCIERR_UNRECOGNIZED_COMMAND;
  if (FMciLog) FMciLog->emplace_back(command);
  return FWave.Send(command, reply, replyLength);
}

uint32_t Devices::WaveOutGetVolume(uint32_t device, uint32_t* volume) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  if (!volume) return MMSYSERR_INVALPARAM;
  if (FVolumeFails) return MMSYSERR_NOTENABLED;
  *volume = FWaveOutVolume;
  return MMSYSERR_NOERROR;
}

uint32_t Devices::WaveOutSetVolume(uint32_t device, uint32_t volume) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  if (FVolumeFails) return MMSYSERR_NOTENABLED;
  FWaveOutVolume = volume;
  return MMSYSERR_NOERROR;
}

}  // namespace orvix
