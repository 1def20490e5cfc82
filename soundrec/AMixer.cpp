#include "AMixer.h"

#include <algorithm>
#include <cstring>

#include "platform/vcl/SysUtils.h"

namespace {

bool HasFlag(const MIXERCONTROL* c, DWORD flag) { return (c->fdwControl & flag) != 0; }

// Values of one control: cChannels x items of 32 bits each, channel fastest.
struct DetailsQuery {
  MIXERCONTROLDETAILS Details{};
  uint32_t Channels = 1;
  uint32_t Items = 0;

  DetailsQuery(const MIXERCONTROL* control, uint32_t lineChannels, uint32_t items) {
    Channels = HasFlag(control, MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : std::max<uint32_t>(1, lineChannels);
    Items = items;
    Details.cbStruct = sizeof(MIXERCONTROLDETAILS);
    Details.dwControlID = control->dwControlID;
    Details.cChannels = Channels;
    Details.cMultipleItems = items;
  }
  size_t Entries() const { return size_t(Channels) * std::max<uint32_t>(1, Items); }

  MMRESULT ReadValues(HMIXER mixer, std::vector<DWORD>& values) {
    values.assign(Entries(), 0);
    Details.cbDetails = sizeof(DWORD);
    Details.paDetails = values.data();
    return mixerGetControlDetails(reinterpret_cast<HMIXEROBJ>(mixer), &Details,
                                  MIXER_GETCONTROLDETAILSF_VALUE);
  }
  MMRESULT WriteValues(HMIXER mixer, std::vector<DWORD>& values) {
    Details.cbDetails = sizeof(DWORD);
    Details.paDetails = values.data();
    return mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mixer), &Details,
                                  MIXER_SETCONTROLDETAILSF_VALUE);
  }
  MMRESULT ReadNames(HMIXER mixer, std::vector<MIXERCONTROLDETAILS_LISTTEXT>& names) {
    names.assign(Entries(), MIXERCONTROLDETAILS_LISTTEXT{});
    Details.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXT);
    Details.paDetails = names.data();
    return mixerGetControlDetails(reinterpret_cast<HMIXEROBJ>(mixer), &Details,
                                  MIXER_GETCONTROLDETAILSF_LISTTEXT);
  }
};

uint32_t ItemsOf(const MIXERCONTROL* c) {
  return HasFlag(c, MIXERCONTROL_CONTROLF_MULTIPLE) ? c->cMultipleItems : 0;
}

// The entry of a list control that names the source line: the last channel's
// entry of each item, over every channel x item entry.
int FindListEntry(const std::vector<MIXERCONTROLDETAILS_LISTTEXT>& names, uint32_t channels,
                  uint32_t items, DWORD lineID) {
  const size_t total = std::min(names.size(), size_t(channels) * items);
  for (size_t k = channels - 1; k < total; k += channels)
    if (names[k].dwParam1 == lineID) return int(k);
  return -1;
}

}  // namespace

std::string MixerFieldText(const char* field, size_t size) {
  const void* zero = std::memchr(field, 0, size);
  return std::string(field, zero ? static_cast<const char*>(zero) : field + size);
}

// ---- TPointerList ------------------------------------------------------------

TPointerList::TPointerList() : Items(std::make_unique<TList>()) {}

TPointerList::~TPointerList() { Clear(); }

int TPointerList::Add(void* item) { return Items->Add(item); }

void* TPointerList::Get(int index) const {
  if (index < 0 || index >= Items->Count()) return nullptr;
  return Items->Get(index);
}

int TPointerList::Count() const { return Items->Count(); }

void TPointerList::Clear() {
  if (FreeItem)
    for (int i = 0; i < Items->Count(); ++i) FreeItem(Items->Get(i));
  Items->Clear();
}

// ---- the tree ------------------------------------------------------------------

TMixerControls::TMixerControls(const MIXERLINE& line, HMIXER mixer)
    : FBlock(line.cControls), List(std::make_unique<TPointerList>()) {
  MIXERLINECONTROLS lc{};
  lc.cbStruct = sizeof lc;
  lc.dwLineID = line.dwLineID;
  lc.cControls = line.cControls;
  lc.cbmxctrl = sizeof(MIXERCONTROL);
  lc.pamxctrl = FBlock.data();
  if (mixerGetLineControls(reinterpret_cast<HMIXEROBJ>(mixer), &lc, MIXER_GETLINECONTROLSF_ALL) ==
      MMSYSERR_NOERROR)
    for (MIXERCONTROL& c : FBlock) List->Add(&c);
}

TMixerControls::~TMixerControls() = default;

MIXERCONTROL* TMixerControls::Get(int index) const {
  return static_cast<MIXERCONTROL*>(List->Get(index));
}

int TMixerControls::Count() const { return List->Count(); }

TMixerConnection::TMixerConnection(TAudioMixer* mixer, const MIXERLINE& line)
    : Mixer(mixer), LineInfo(line),
      LineControls(std::make_unique<TMixerControls>(LineInfo, mixer->MixerHandle())) {}

TMixerConnections::TMixerConnections(TAudioMixer* mixer, const MIXERLINE& destination)
    : Mixer(mixer), List(std::make_unique<TPointerList>()) {
  List->FreeItem = [](void* item) { delete static_cast<TMixerConnection*>(item); };
  for (DWORD j = 0; j < destination.cConnections; ++j) {
    MIXERLINE line{};
    line.cbStruct = sizeof line;
    line.dwDestination = destination.dwDestination;
    line.dwSource = j;
    if (mixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(mixer->MixerHandle()), &line,
                         MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR)
      continue;
    auto connection = std::make_unique<TMixerConnection>(mixer, line);
    List->Add(connection.release());
  }
}

TMixerConnection* TMixerConnections::Get(int index) const {
  return static_cast<TMixerConnection*>(List->Get(index));
}

int TMixerConnections::Count() const { return List->Count(); }

TMixerDestination::TMixerDestination(TAudioMixer* mixer, const MIXERLINE& line)
    : Mixer(mixer), LineInfo(line) {
  Connections = std::make_unique<TMixerConnections>(mixer, LineInfo);
  LineControls = std::make_unique<TMixerControls>(LineInfo, mixer->MixerHandle());
}

TMixerDestination::~TMixerDestination() {
  LineControls.reset();
  Connections.reset();
}

TMixerDestinations::TMixerDestinations(TAudioMixer* mixer) : List(std::make_unique<TPointerList>()) {
  List->FreeItem = [](void* item) { delete static_cast<TMixerDestination*>(item); };
  if (!mixer || mixer->MixerId() < 0) return;
  for (DWORD i = 0; i < mixer->DeviceCaps().cDestinations; ++i) {
    MIXERLINE line{};
    line.cbStruct = sizeof line;
    line.dwDestination = i;
    if (mixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(mixer->MixerHandle()), &line,
                         MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR)
      continue;
    auto destination = std::make_unique<TMixerDestination>(mixer, line);
    List->Add(destination.release());
  }
}

TMixerDestination* TMixerDestinations::Get(int index) const {
  return List ? static_cast<TMixerDestination*>(List->Get(index)) : nullptr;
}

int TMixerDestinations::Count() const { return List ? List->Count() : 0; }

// ---- TAudioMixer ---------------------------------------------------------------

TAudioMixer::TAudioMixer(TComponent* AOwner) : TComponent(AOwner) {
  FNotifyWindow = AllocateHWnd([this](TMessage& m) { MixerWndProc(m); });
  FDeviceCount = int32_t(mixerGetNumDevs());
  FMixerId = -1;
  if (FDeviceCount > 0) SetMixerId(0);
  else FDestinations = std::make_unique<TMixerDestinations>(nullptr);
}

TAudioMixer::~TAudioMixer() {
  CloseMixer();
  DeallocateHWnd(FNotifyWindow);
}

void TAudioMixer::CloseMixer() {
  if (FMixerId >= 0) {
    mixerClose(FMixerHandle);
    FMixerHandle = nullptr;
    FMixerId = -1;
  }
  FDestinations.reset();
}

void TAudioMixer::SetMixerId(int32_t Id) {
  if (Id < 0 || Id >= FDeviceCount) return;
  CloseMixer();
  HMIXER handle = nullptr;
  // A driver that is busy may refuse the first open with notifications.
  MMRESULT r = mixerOpen(&handle, UINT(Id), reinterpret_cast<DWORD_PTR>(FNotifyWindow), 0,
                         CALLBACK_WINDOW);
  if (r != MMSYSERR_NOERROR)
    r = mixerOpen(&handle, UINT(Id), reinterpret_cast<DWORD_PTR>(FNotifyWindow), 0, CALLBACK_WINDOW);
  if (r != MMSYSERR_NOERROR) r = mixerOpen(&handle, UINT(Id), 0, 0, CALLBACK_NULL);
  if (r != MMSYSERR_NOERROR) {
    FMixerId = -1;
    FDestinations = std::make_unique<TMixerDestinations>(nullptr);
    return;
  }
  FMixerHandle = handle;
  FMixerId = Id;
  FDeviceCaps = MIXERCAPS{};
  mixerGetDevCaps(UINT_PTR(Id), &FDeviceCaps, sizeof FDeviceCaps);
  FManufacturer = FDeviceCaps.wMid == 1 ? std::string("Microsoft")
                                        : IntToStr(FDeviceCaps.wMid) + " = Unknown";
  FDriverVersion = int32_t(FDeviceCaps.vDriverVersion);
  FProductId = FDeviceCaps.wPid;
  FProductName = MixerFieldText(FDeviceCaps.szPname, sizeof FDeviceCaps.szPname);
  FNumberOfLine = int32_t(FDeviceCaps.cDestinations);
  FDestinations = std::make_unique<TMixerDestinations>(this);
}

void TAudioMixer::MixerWndProc(TMessage& m) {
  if (m.Msg == MM_MIXM_LINE_CHANGE) {
    if (OnLineChange) OnLineChange(this, reinterpret_cast<HMIXER>(m.WParam), uint32_t(m.LParam));
  } else if (m.Msg == MM_MIXM_CONTROL_CHANGE) {
    if (OnControlChange)
      OnControlChange(this, reinterpret_cast<HMIXER>(m.WParam), uint32_t(m.LParam));
  } else {
    m.Result = DefWindowProc(FNotifyWindow, m.Msg, m.WParam, m.LParam);
  }
}

bool TAudioMixer::PickLine(int DestIndex, int SourceIndex, TMixerDestination*& destination,
                           const MIXERLINE*& line, TMixerControls*& controls) const {
  destination = FDestinations ? FDestinations->Get(DestIndex) : nullptr;
  if (!destination) return false;
  if (SourceIndex == -1) {
    line = &destination->LineInfo;
    controls = destination->LineControls.get();
    return true;
  }
  TMixerConnection* connection = destination->Connections->Get(SourceIndex);
  if (!connection) return false;
  line = &connection->LineInfo;
  controls = connection->LineControls.get();
  return true;
}

bool TAudioMixer::GetVolume(int DestIndex, int SourceIndex, int32_t& VolumeLeft,
                            int32_t& VolumeRight, int32_t& MuteState, bool& IsStereo,
                            bool& VolumeDisabled, bool& MuteDisabled, bool& MuteIsSelect) {
  VolumeLeft = VolumeRight = MuteState = -1;
  IsStereo = false;
  VolumeDisabled = MuteDisabled = true;
  MuteIsSelect = false;
  TMixerDestination* destination;
  const MIXERLINE* line;
  TMixerControls* controls;
  if (!PickLine(DestIndex, SourceIndex, destination, line, controls)) return false;

  for (int i = 0; i < controls->Count() && (VolumeLeft == -1 || MuteState == -1); ++i) {
    const MIXERCONTROL* c = controls->Get(i);
    const bool volume = c->dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME;
    const bool mute = c->dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE;
    if ((!volume && !mute) || HasFlag(c, MIXERCONTROL_CONTROLF_MULTIPLE)) continue;
    DetailsQuery q(c, line->cChannels, 0);
    std::vector<DWORD> values;
    if (q.ReadValues(FMixerHandle, values) != MMSYSERR_NOERROR) continue;
    if (volume && VolumeLeft == -1) {
      VolumeDisabled = HasFlag(c, MIXERCONTROL_CONTROLF_DISABLED);
      VolumeLeft = int32_t(values[0]);
      if (q.Channels > 1) {
        VolumeRight = int32_t(values[1]);
        IsStereo = true;
      } else {
        VolumeRight = VolumeLeft;
      }
    } else if (mute && MuteState == -1) {
      MuteDisabled = HasFlag(c, MIXERCONTROL_CONTROLF_DISABLED);
      MuteState = values[0] != 0 ? 1 : 0;
    }
  }
  if (MuteState != -1 || SourceIndex == -1) return true;

  // A recording input often has no mute of its own: its destination's select
  // control says whether it is on.
  TMixerControls* destControls = destination->LineControls.get();
  for (int i = 0; i < destControls->Count() && MuteState == -1; ++i) {
    const MIXERCONTROL* c = destControls->Get(i);
    if ((c->dwControlType & MIXERCONTROL_CT_CLASS_MASK) != MIXERCONTROL_CT_CLASS_LIST) continue;
    DetailsQuery q(c, line->cChannels, ItemsOf(c));
    std::vector<DWORD> values;
    std::vector<MIXERCONTROLDETAILS_LISTTEXT> names;
    if (q.ReadValues(FMixerHandle, values) != MMSYSERR_NOERROR) continue;
    if (q.ReadNames(FMixerHandle, names) != MMSYSERR_NOERROR) continue;
    const int k = FindListEntry(names, q.Channels, q.Items, line->dwLineID);
    if (k < 0) continue;
    MuteState = int32_t(values[size_t(k)]);
    MuteDisabled = HasFlag(c, MIXERCONTROL_CONTROLF_DISABLED);
    MuteIsSelect = true;
  }
  return true;
}

bool TAudioMixer::SetVolume(int DestIndex, int SourceIndex, int32_t VolumeLeft,
                            int32_t VolumeRight, int32_t MuteState) {
  TMixerDestination* destination;
  const MIXERLINE* line;
  TMixerControls* controls;
  if (!PickLine(DestIndex, SourceIndex, destination, line, controls)) return false;
  bool volumeDone = VolumeLeft == -1;
  bool muteDone = MuteState == -1;

  for (int i = 0; i < controls->Count() && !(volumeDone && muteDone); ++i) {
    const MIXERCONTROL* c = controls->Get(i);
    if (HasFlag(c, MIXERCONTROL_CONTROLF_MULTIPLE)) continue;
    const bool volume = !volumeDone && c->dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME;
    const bool mute = !muteDone && c->dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE;
    if (!volume && !mute) continue;
    DetailsQuery q(c, line->cChannels, 0);
    std::vector<DWORD> values;
    if (volume) {
      // Channels past the second keep what they have.
      q.ReadValues(FMixerHandle, values);
      values[0] = DWORD(VolumeLeft);
      if (q.Channels > 1) values[1] = DWORD(VolumeRight == -1 ? VolumeLeft : VolumeRight);
      volumeDone = true;
    } else {
      values.assign(q.Entries(), DWORD(MuteState));
      muteDone = true;
    }
    q.WriteValues(FMixerHandle, values);
  }
  if (muteDone || SourceIndex == -1) return true;

  TMixerControls* destControls = destination->LineControls.get();
  for (int i = 0; i < destControls->Count(); ++i) {
    const MIXERCONTROL* c = destControls->Get(i);
    const bool mux = c->dwControlType == MIXERCONTROL_CONTROLTYPE_MUX;
    if (!mux && c->dwControlType != MIXERCONTROL_CONTROLTYPE_MIXER) continue;
    DetailsQuery q(c, line->cChannels, ItemsOf(c));
    std::vector<DWORD> values;
    std::vector<MIXERCONTROLDETAILS_LISTTEXT> names;
    q.ReadValues(FMixerHandle, values);
    // A single-select list: choosing this item clears every other one.
    if (mux) std::fill(values.begin(), values.end(), 0);
    q.ReadNames(FMixerHandle, names);
    const int k = FindListEntry(names, q.Channels, q.Items, line->dwLineID);
    if (k >= 0) {
      values[size_t(k)] = DWORD(MuteState);
      q.WriteValues(FMixerHandle, values);
    }
    break;
  }
  return true;
}
