#include "soundin.h"

#include <algorithm>

namespace {

bool IsWaveIn(const TMixerDestination* d) {
  return d->LineInfo.dwComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
}

std::string InputName(const TMixerConnection* c) {
  return MixerFieldText(c->LineInfo.szName, sizeof c->LineInfo.szName);
}

bool Matches(const TMixerConnection* c, const std::string& name) {
  if (name.empty()) return c->LineInfo.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
  return InputName(c) == name;
}

// The control SetVolume takes for a part: the first of its type that is not
// a multiple-item control.
const MIXERCONTROL* FirstSingle(const TMixerControls* controls, DWORD type) {
  for (int i = 0; i < controls->Count(); ++i) {
    const MIXERCONTROL* c = controls->Get(i);
    if (c->dwControlType == type && (c->fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) == 0) return c;
  }
  return nullptr;
}

}  // namespace

TACMIn::TACMIn(TComponent* AOwner) : TComponent(AOwner), FMixer(new TAudioMixer(this)) {}

TACMIn::~TACMIn() { delete FMixer; }

template <typename Visit>
void TACMIn::ForEachMatch(const std::string& Name, Visit visit) {
  TMixerDestinations* dests = FMixer->Destinations();
  if (!dests) return;
  for (int i = 0; i < dests->Count(); ++i) {
    TMixerDestination* d = dests->Get(i);
    if (!IsWaveIn(d)) continue;
    for (int j = 0; j < d->Connections->Count(); ++j) {
      TMixerConnection* c = d->Connections->Get(j);
      if (Matches(c, Name)) visit(i, j, c);
    }
  }
}

std::unique_ptr<TStringList> TACMIn::GetRecordDevices() {
  auto list = std::make_unique<TStringList>();
  TMixerDestinations* dests = FMixer->Destinations();
  if (!dests) return list;
  for (int i = 0; i < dests->Count(); ++i) {
    TMixerDestination* d = dests->Get(i);
    if (!IsWaveIn(d)) continue;
    for (int j = 0; j < d->Connections->Count(); ++j) list->Add(InputName(d->Connections->Get(j)));
  }
  return list;
}

int32_t TACMIn::GetRecordVolume(const std::string& Name) {
  int32_t V = 0;
  ForEachMatch(Name, [&](int i, int j, TMixerConnection*) {
    int32_t right, mute;
    bool stereo, volumeDisabled, muteDisabled, isSelect;
    V = -1;
    FMixer->GetVolume(i, j, V, right, mute, stereo, volumeDisabled, muteDisabled, isSelect);
  });
  return int32_t(int64_t(V) * 100 / 65536);
}

void TACMIn::SetRecordVolume(const std::string& Name, int32_t Value) {
  const int64_t percent = std::clamp<int64_t>(Value, 0, 100);
  ForEachMatch(Name, [&](int i, int j, TMixerConnection* c) {
    int32_t W = -1;
    if (const MIXERCONTROL* vol = FirstSingle(c->LineControls.get(), MIXERCONTROL_CONTROLTYPE_VOLUME)) {
      const int64_t lo = vol->Bounds.dwMinimum;
      const int64_t hi = std::max<int64_t>(lo, vol->Bounds.dwMaximum);
      W = int32_t(lo + ((hi - lo) * percent + 50) / 100);
    }
    // Writing 1 to an input's own mute control would silence the input the
    // caller asked to record from; there "selected" means unmuted.
    const bool ownMute = FirstSingle(c->LineControls.get(), MIXERCONTROL_CONTROLTYPE_MUTE) != nullptr;
    FMixer->SetVolume(i, j, W, -1, ownMute ? 0 : 1);
  });
}
