// The MCI, wave-out and mixer calls, forwarded to the host's devices.
#include "MMSystem.h"

#include "moa/Moa.h"

namespace {

// A mixer notification reaches the window the mixer was opened for, from
// inside the host's message loop.
void MixerToWindow(void* context, uint32_t message, uintptr_t mixer, uint32_t id) {
  SendMessage(static_cast<HWND>(context), message, WPARAM(mixer), LPARAM(id));
}

uintptr_t MixerName(HMIXEROBJ mixer) { return reinterpret_cast<uintptr_t>(mixer); }

}  // namespace

MCIERROR mciSendString(const char* command, char* reply, UINT replyLength, HWND) {
  moa::IHostDevices* d = PlatformDevices();
  if (!d) return MCIERR_NO_DEVICE;
  if (!command) return MCIERR_UNRECOGNIZED_COMMAND;
  return d->MciSendString(command, replyLength ? reply : nullptr, reply ? replyLength : 0);
}

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume) {
  moa::IHostDevices* d = PlatformDevices();
  if (!d) return MMSYSERR_NODRIVER;
  if (!volume) return MMSYSERR_INVALPARAM;
  return d->WaveOutGetVolume(uint32_t(reinterpret_cast<uintptr_t>(device)), volume);
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
  moa::IHostDevices* d = PlatformDevices();
  if (!d) return MMSYSERR_NODRIVER;
  return d->WaveOutSetVolume(uint32_t(reinterpret_cast<uintptr_t>(device)), volume);
}

UINT mixerGetNumDevs() {
  moa::IHostDevices* d = PlatformDevices();
  return d ? d->MixerGetNumDevs() : 0;
}

MMRESULT mixerOpen(HMIXER* mixer, UINT device, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  moa::IHostDevices* d = PlatformDevices();
  if (!d) return MMSYSERR_BADDEVICEID;
  if (!mixer) return MMSYSERR_INVALPARAM;
  moa::IHostDevices::MixerNotify notify = nullptr;
  void* context = nullptr;
  if ((flags & CALLBACK_WINDOW) != 0) {
    if (!callback) return MMSYSERR_INVALPARAM;
    notify = &MixerToWindow;
    context = reinterpret_cast<void*>(callback);
  } else if (flags != CALLBACK_NULL) {
    return MMSYSERR_INVALFLAG;
  }
  uintptr_t handle = 0;
  const MMRESULT r = d->MixerOpen(device, notify, context, PlatformOwner(), &handle);
  if (r == MMSYSERR_NOERROR) *mixer = reinterpret_cast<HMIXER>(handle);
  return r;
}

MMRESULT mixerClose(HMIXER mixer) {
  moa::IHostDevices* d = PlatformDevices();
  return d ? d->MixerClose(MixerName(mixer)) : MMSYSERR_INVALHANDLE;
}

MMRESULT mixerGetDevCaps(UINT_PTR mixer, MIXERCAPS* caps, UINT size) {
  moa::IHostDevices* d = PlatformDevices();
  if (!d) return MMSYSERR_BADDEVICEID;
  if (!caps) return MMSYSERR_INVALPARAM;
  return d->MixerGetDevCaps(mixer, caps, size);
}

MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, MIXERLINE* line, DWORD flags) {
  moa::IHostDevices* d = PlatformDevices();
  if (!d) return MMSYSERR_BADDEVICEID;
  if (!line) return MMSYSERR_INVALPARAM;
  return d->MixerGetLineInfo(MixerName(mixer), line, flags);
}

MMRESULT mixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLS* controls, DWORD flags) {
  moa::IHostDevices* d = PlatformDevices();
  if (!d) return MMSYSERR_BADDEVICEID;
  if (!controls) return MMSYSERR_INVALPARAM;
  return d->MixerGetLineControls(MixerName(mixer), controls, flags);
}

MMRESULT mixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  moa::IHostDevices* d = PlatformDevices();
  if (!d) return MMSYSERR_BADDEVICEID;
  if (!details) return MMSYSERR_INVALPARAM;
  return d->MixerGetControlDetails(MixerName(mixer), details, flags);
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  moa::IHostDevices* d = PlatformDevices();
  if (!d) return MMSYSERR_BADDEVICEID;
  if (!details) return MMSYSERR_INVALPARAM;
  return d->MixerSetControlDetails(MixerName(mixer), details, flags);
}
