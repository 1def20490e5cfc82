#include "SimMixer.h"

#include <algorithm>
#include <cstring>

#include "platform/win/MMSystem.h"

namespace orvix {

namespace {

constexpr uint32_t kUnitsMask = 0x00FF0000;
constexpr uint32_t kUnitsBoolean = 0x00010000;

bool IsList(uint32_t type) {
  return (type & MIXERCONTROL_CT_CLASS_MASK) == MIXERCONTROL_CT_CLASS_LIST;
}

// strncpy's rule: a name as long as the field fills it with no terminator.
void CopyName(char* field, size_t size, const std::string& name) {
  std::memset(field, 0, size);
  std::memcpy(field, name.data(), std::min(size, name.size()));
}

MixerControlConfig Volume(const std::string& name, std::vector<uint32_t> values) {
  MixerControlConfig c;
  c.Type = MIXERCONTROL_CONTROLTYPE_VOLUME;
  c.ShortName = "Volume";
  c.Name = name;
  c.Values = std::move(values);
  return c;
}

MixerControlConfig Mute(const std::string& name, uint32_t value) {
  MixerControlConfig c;
  c.Type = MIXERCONTROL_CONTROLTYPE_MUTE;
  c.Flags = MIXERCONTROL_CONTROLF_UNIFORM;
  c.ShortName = "Mute";
  c.Name = name;
  c.Minimum = 0;
  c.Maximum = 1;
  c.Steps = 0;
  c.Values = {value};
  return c;
}

MixerLineConfig LineOf(uint32_t type, uint32_t channels, const std::string& shortName,
                       const std::string& name) {
  MixerLineConfig l;
  l.ComponentType = type;
  l.Channels = channels;
  l.ShortName = shortName;
  l.Name = name;
  return l;
}

}  // namespace

MixerConfig DefaultMixerConfig() {
  MixerConfig m;
  MixerLineConfig speakers =
      LineOf(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, "Volume", "Volume Control");
  speakers.Controls = {Volume("Volume Control", {49152, 49152}), Mute("Mute", 0)};
  struct Src {
    uint32_t Type;
    uint32_t Channels;
    const char* Short;
    const char* Name;
    uint32_t Muted;
  };
  for (const Src& s : {Src{MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, "Wave", "Wave", 0},
                       Src{MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, "CD", "CD Audio", 0},
                       Src{MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, "Line", "Line In", 0},
                       Src{MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Mic", "Microphone", 1}}) {
    MixerLineConfig l = LineOf(s.Type, s.Channels, s.Short, s.Name);
    l.Controls = {Volume(std::string(s.Name) + " Volume",
                         std::vector<uint32_t>(s.Channels, 45000)),
                  Mute(std::string(s.Name) + " Mute", s.Muted)};
    speakers.Sources.push_back(std::move(l));
  }

  MixerLineConfig wavein =
      LineOf(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Recording", "Recording Control");
  MixerControlConfig mux;
  mux.Type = MIXERCONTROL_CONTROLTYPE_MUX;
  mux.Flags = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
  mux.ShortName = "Source";
  mux.Name = "Recording Source";
  mux.Minimum = 0;
  mux.Maximum = 1;
  mux.Steps = 0;
  mux.Values = {1, 0, 0};
  wavein.Controls = {Volume("Recording Volume", {65535, 65535}), mux};
  for (const Src& s : {Src{MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Mic", "Microphone", 0},
                       Src{MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, "Line", "Line In", 0},
                       Src{MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, "CD", "CD Audio", 0}}) {
    MixerLineConfig l = LineOf(s.Type, s.Channels, s.Short, s.Name);
    l.Controls = {Volume(std::string(s.Name) + " Volume", std::vector<uint32_t>(s.Channels, 32768))};
    wavein.Sources.push_back(std::move(l));
  }
  m.Destinations = {std::move(speakers), std::move(wavein)};
  return m;
}

SimMixer::SimMixer(MessageLoop& loop) : FLoop(loop) { Configure({DefaultMixerConfig()}); }

void SimMixer::Configure(std::vector<MixerConfig> mixers) {
  FConfig = std::move(mixers);
  FMixers.clear();
  for (const MixerConfig& cfg : FConfig) {
    Device dev;
    dev.Config = cfg;
    uint32_t nextControl = 1;
    auto build = [&](const MixerLineConfig& lc, int d, int s, size_t sourceCount) {
      Line line;
      line.Config = lc;
      line.Config.Sources.clear();
      line.Config.Controls.clear();
      line.Destination = d;
      line.Source = s;
      line.ID = 0x10000u * uint32_t(d + 1) + uint32_t(s + 1);
      const uint32_t channels = std::max<uint32_t>(1, lc.Channels);
      for (const MixerControlConfig& cc : lc.Controls) {
        Control c;
        c.Config = cc;
        if (IsList(cc.Type)) c.Config.Flags |= MIXERCONTROL_CONTROLF_MULTIPLE;
        if ((c.Config.Flags & MIXERCONTROL_CONTROLF_MULTIPLE) && c.Config.Items.empty())
          for (size_t i = 0; i < sourceCount; ++i) c.Config.Items.push_back(uint32_t(i));
        c.ID = nextControl++;
        c.StoredChannels = (c.Config.Flags & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : channels;
        c.ItemCount = (c.Config.Flags & MIXERCONTROL_CONTROLF_MULTIPLE)
                          ? uint32_t(std::max<size_t>(1, c.Config.Items.size()))
                          : 1;
        c.Values.assign(size_t(c.StoredChannels) * c.ItemCount, 0);
        for (size_t i = 0; i < c.Values.size() && i < cc.Values.size(); ++i) c.Values[i] = cc.Values[i];
        line.Controls.push_back(std::move(c));
      }
      return line;
    };
    for (size_t d = 0; d < cfg.Destinations.size(); ++d) {
      const MixerLineConfig& dc = cfg.Destinations[d];
      Destination dest;
      dest.Self = build(dc, int(d), -1, dc.Sources.size());
      for (size_t s = 0; s < dc.Sources.size(); ++s)
        dest.Sources.push_back(build(dc.Sources[s], int(d), int(s), 0));
      dev.Destinations.push_back(std::move(dest));
    }
    FMixers.push_back(std::move(dev));
  }
  for (auto it = FHandles.begin(); it != FHandles.end();) {
    if (it->second.Device >= FMixers.size()) it = FHandles.erase(it);
    else ++it;
  }
}

MixerFailures& SimMixer::Failures(uint32_t mixer) {
  static MixerFailures none;
  if (mixer >= FMixers.size()) {
    none = MixerFailures{};
    return none;
  }
  return FMixers[mixer].Failures;
}

SimMixer::Device* SimMixer::DeviceOf(uintptr_t mixer) {
  if (mixer < FMixers.size()) return &FMixers[mixer];
  auto it = FHandles.find(mixer);
  if (it == FHandles.end() || it->second.Device >= FMixers.size()) return nullptr;
  return &FMixers[it->second.Device];
}

const SimMixer::Line* SimMixer::FindLine(const Device& dev, int destination, int source) const {
  if (destination < 0 || size_t(destination) >= dev.Destinations.size()) return nullptr;
  const Destination& d = dev.Destinations[size_t(destination)];
  if (source == -1) return &d.Self;
  if (source < 0 || size_t(source) >= d.Sources.size()) return nullptr;
  return &d.Sources[size_t(source)];
}

SimMixer::Line* SimMixer::FindLine(Device& dev, int destination, int source) {
  return const_cast<Line*>(static_cast<const SimMixer*>(this)->FindLine(dev, destination, source));
}

bool SimMixer::FindControlByID(Device& dev, uint32_t id, Line*& line, Control*& control) {
  for (Destination& d : dev.Destinations) {
    auto search = [&](Line& l) {
      for (Control& c : l.Controls)
        if (c.ID == id) {
          line = &l;
          control = &c;
          return true;
        }
      return false;
    };
    if (search(d.Self)) return true;
    for (Line& s : d.Sources)
      if (search(s)) return true;
  }
  return false;
}

uint32_t SimMixer::Open(uint32_t device, Notify notify, void* context, const void* owner,
                        uintptr_t* handle) {
  if (!handle) return MMSYSERR_INVALPARAM;
  if (device >= FMixers.size()) return MMSYSERR_BADDEVICEID;
  MixerFailures& f = FMixers[device].Failures;
  if (f.Opens > 0) {
    --f.Opens;
    return MMSYSERR_ERROR;
  }
  const uintptr_t h = FNextHandle++;
  FHandles[h] = Handle{device, notify, context, owner};
  *handle = h;
  return MMSYSERR_NOERROR;
}

uint32_t SimMixer::Close(uintptr_t handle) {
  return FHandles.erase(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

void SimMixer::ForgetOwner(const void* owner) {
  for (auto it = FHandles.begin(); it != FHandles.end();) {
    if (it->second.Owner == owner) it = FHandles.erase(it);
    else ++it;
  }
}

uint32_t SimMixer::GetDevCaps(uintptr_t mixer, void* caps, uint32_t size) {
  Device* dev = DeviceOf(mixer);
  if (!dev) return MMSYSERR_BADDEVICEID;
  if (!caps || size == 0) return MMSYSERR_INVALPARAM;
  if (dev->Failures.Caps) return MMSYSERR_ERROR;
  MIXERCAPS c{};
  c.wMid = dev->Config.Mid;
  c.wPid = dev->Config.Pid;
  c.vDriverVersion = dev->Config.DriverVersion;
  CopyName(c.szPname, sizeof c.szPname - 1, dev->Config.ProductName);
  c.cDestinations = DWORD(dev->Destinations.size());
  std::memcpy(caps, &c, std::min<size_t>(size, sizeof c));
  return MMSYSERR_NOERROR;
}

uint32_t SimMixer::GetLineInfo(uintptr_t mixer, void* out, uint32_t flags) {
  Device* dev = DeviceOf(mixer);
  if (!dev) return MMSYSERR_INVALHANDLE;
  MIXERLINE* ml = static_cast<MIXERLINE*>(out);
  if (!ml || ml->cbStruct < sizeof(MIXERLINE)) return MMSYSERR_INVALPARAM;
  int d, s;
  if (flags == MIXER_GETLINEINFOF_DESTINATION) {
    d = ml->dwDestination > 0x7FFFFFFF ? -2 : int(ml->dwDestination);
    s = -1;
  } else if (flags == MIXER_GETLINEINFOF_SOURCE) {
    d = ml->dwDestination > 0x7FFFFFFF ? -2 : int(ml->dwDestination);
    s = ml->dwSource > 0x7FFFFFFF ? -2 : int(ml->dwSource);
  } else {
    return MMSYSERR_INVALFLAG;
  }
  const Line* line = FindLine(*dev, d, s);
  if (!line) return MIXERR_INVALLINE;
  if (dev->Failures.LineInfo.count({d, s})) return MMSYSERR_ERROR;
  const DWORD cb = ml->cbStruct;
  std::memset(ml, 0, sizeof *ml);
  ml->cbStruct = cb;
  ml->dwDestination = DWORD(d);
  ml->dwSource = s < 0 ? 0 : DWORD(s);
  ml->dwLineID = line->ID;
  ml->fdwLine = MIXERLINE_LINEF_ACTIVE | (s >= 0 ? MIXERLINE_LINEF_SOURCE : 0);
  ml->dwComponentType = line->Config.ComponentType;
  ml->cChannels = std::max<uint32_t>(1, line->Config.Channels);
  ml->cConnections = s < 0 ? DWORD(dev->Destinations[size_t(d)].Sources.size()) : 0;
  ml->cControls = DWORD(line->Controls.size());
  CopyName(ml->szShortName, sizeof ml->szShortName, line->Config.ShortName);
  CopyName(ml->szName, sizeof ml->szName, line->Config.Name);
  ml->Target.wMid = dev->Config.Mid;
  ml->Target.wPid = dev->Config.Pid;
  ml->Target.vDriverVersion = dev->Config.DriverVersion;
  CopyName(ml->Target.szPname, sizeof ml->Target.szPname - 1, dev->Config.ProductName);
  return MMSYSERR_NOERROR;
}

uint32_t SimMixer::GetLineControls(uintptr_t mixer, void* out, uint32_t flags) {
  Device* dev = DeviceOf(mixer);
  if (!dev) return MMSYSERR_INVALHANDLE;
  MIXERLINECONTROLS* lc = static_cast<MIXERLINECONTROLS*>(out);
  if (!lc || lc->cbStruct < sizeof(MIXERLINECONTROLS)) return MMSYSERR_INVALPARAM;
  if (flags != MIXER_GETLINECONTROLSF_ALL) return MMSYSERR_INVALFLAG;
  const Line* line = nullptr;
  for (const Destination& d : dev->Destinations) {
    if (d.Self.ID == lc->dwLineID) line = &d.Self;
    for (const Line& s : d.Sources)
      if (s.ID == lc->dwLineID) line = &s;
  }
  if (!line) return MIXERR_INVALLINE;
  if (dev->Failures.LineControls.count({line->Destination, line->Source})) return MMSYSERR_ERROR;
  if (lc->cControls == 0 || lc->cControls != line->Controls.size() ||
      lc->cbmxctrl < sizeof(MIXERCONTROL) || !lc->pamxctrl)
    return MMSYSERR_INVALPARAM;
  uint8_t* base = reinterpret_cast<uint8_t*>(lc->pamxctrl);
  for (size_t i = 0; i < line->Controls.size(); ++i) {
    const Control& c = line->Controls[i];
    MIXERCONTROL mc{};
    mc.cbStruct = sizeof mc;
    mc.dwControlID = c.ID;
    mc.dwControlType = c.Config.Type;
    mc.fdwControl = c.Config.Flags;
    mc.cMultipleItems = (c.Config.Flags & MIXERCONTROL_CONTROLF_MULTIPLE) ? c.ItemCount : 0;
    CopyName(mc.szShortName, sizeof mc.szShortName, c.Config.ShortName);
    CopyName(mc.szName, sizeof mc.szName, c.Config.Name);
    mc.Bounds.dwMinimum = c.Config.Minimum;
    mc.Bounds.dwMaximum = c.Config.Maximum;
    mc.Metrics.cSteps = c.Config.Steps;
    std::memcpy(base + i * lc->cbmxctrl, &mc, sizeof mc);
  }
  return MMSYSERR_NOERROR;
}

uint32_t SimMixer::GetControlDetails(uintptr_t mixer, void* out, uint32_t flags) {
  Device* dev = DeviceOf(mixer);
  if (!dev) return MMSYSERR_INVALHANDLE;
  MIXERCONTROLDETAILS* cd = static_cast<MIXERCONTROLDETAILS*>(out);
  if (!cd || cd->cbStruct < sizeof(MIXERCONTROLDETAILS)) return MMSYSERR_INVALPARAM;
  if (flags != MIXER_GETCONTROLDETAILSF_VALUE && flags != MIXER_GETCONTROLDETAILSF_LISTTEXT)
    return MMSYSERR_INVALFLAG;
  Line* line;
  Control* c;
  if (!FindControlByID(*dev, cd->dwControlID, line, c)) return MIXERR_INVALCONTROL;
  const uint32_t channels = std::max<uint32_t>(1, line->Config.Channels);
  const bool multiple = (c->Config.Flags & MIXERCONTROL_CONTROLF_MULTIPLE) != 0;
  const uint32_t items = multiple ? c->ItemCount : 1;
  if ((cd->cChannels != 1 && cd->cChannels != channels) ||
      cd->cMultipleItems != (multiple ? c->ItemCount : 0) || !cd->paDetails)
    return MMSYSERR_INVALPARAM;
  const std::pair<int, int> where{line->Destination, line->Source};
  uint8_t* base = static_cast<uint8_t*>(cd->paDetails);
  const uint32_t n = cd->cChannels * items;
  if (flags == MIXER_GETCONTROLDETAILSF_VALUE) {
    if (cd->cbDetails < sizeof(DWORD)) return MMSYSERR_INVALPARAM;
    if (dev->Failures.ControlDetails.count(where)) return MMSYSERR_ERROR;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t item = k / cd->cChannels;
      const uint32_t ch = std::min(k % cd->cChannels, c->StoredChannels - 1);
      const DWORD v = c->Values[size_t(item) * c->StoredChannels + ch];
      std::memcpy(base + size_t(k) * cd->cbDetails, &v, sizeof v);
    }
    return MMSYSERR_NOERROR;
  }
  if (!multiple || cd->cbDetails < sizeof(MIXERCONTROLDETAILS_LISTTEXT)) return MMSYSERR_INVALPARAM;
  if (dev->Failures.ListText.count(where)) return MMSYSERR_ERROR;
  const Destination& dest = dev->Destinations[size_t(line->Destination)];
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t item = k / cd->cChannels;
    MIXERCONTROLDETAILS_LISTTEXT t{};
    const uint32_t src = c->Config.Items.empty() ? item : c->Config.Items[item];
    if (line->Source < 0 && src < dest.Sources.size()) {
      t.dwParam1 = dest.Sources[src].ID;
      t.dwParam2 = dest.Sources[src].Config.ComponentType;
      CopyName(t.szName, sizeof t.szName, dest.Sources[src].Config.Name);
    } else {
      CopyName(t.szName, sizeof t.szName, "Item " + std::to_string(item + 1));
    }
    std::memcpy(base + size_t(k) * cd->cbDetails, &t, sizeof t);
  }
  return MMSYSERR_NOERROR;
}

uint32_t SimMixer::SetControlDetails(uintptr_t mixer, void* in, uint32_t flags) {
  Device* dev = DeviceOf(mixer);
  if (!dev) return MMSYSERR_INVALHANDLE;
  MIXERCONTROLDETAILS* cd = static_cast<MIXERCONTROLDETAILS*>(in);
  if (!cd || cd->cbStruct < sizeof(MIXERCONTROLDETAILS)) return MMSYSERR_INVALPARAM;
  if (flags != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  Line* line;
  Control* c;
  if (!FindControlByID(*dev, cd->dwControlID, line, c)) return MIXERR_INVALCONTROL;
  const uint32_t channels = std::max<uint32_t>(1, line->Config.Channels);
  const bool multiple = (c->Config.Flags & MIXERCONTROL_CONTROLF_MULTIPLE) != 0;
  const uint32_t items = multiple ? c->ItemCount : 1;
  if ((cd->cChannels != 1 && cd->cChannels != channels) ||
      cd->cMultipleItems != (multiple ? c->ItemCount : 0) || !cd->paDetails ||
      cd->cbDetails < sizeof(DWORD))
    return MMSYSERR_INVALPARAM;
  if (dev->Failures.ControlDetails.count({line->Destination, line->Source})) return MMSYSERR_ERROR;
  const uint8_t* base = static_cast<const uint8_t*>(cd->paDetails);
  std::vector<uint32_t> values(c->Values.size());
  for (uint32_t item = 0; item < items; ++item)
    for (uint32_t ch = 0; ch < c->StoredChannels; ++ch) {
      const uint32_t from = std::min(ch, cd->cChannels - 1);
      DWORD v;
      std::memcpy(&v, base + size_t(item * cd->cChannels + from) * cd->cbDetails, sizeof v);
      values[size_t(item) * c->StoredChannels + ch] = v;
    }
  MixerControlRef ref{uint32_t(dev - FMixers.data()), line->Destination, line->Source,
                      int(c - line->Controls.data())};
  return SetValues(ref, values) ? MMSYSERR_NOERROR : MIXERR_INVALVALUE;
}

void SimMixer::NotifyChange(uint32_t device, uint32_t controlID) {
  for (const auto& [h, handle] : FHandles) {
    if (handle.Device != device || !handle.Callback) continue;
    const uintptr_t id = h;
    FLoop.Post(
        [this, id, controlID] {
          auto it = FHandles.find(id);  // closed since: nobody to tell
          if (it != FHandles.end() && it->second.Callback)
            it->second.Callback(it->second.Context, MM_MIXM_CONTROL_CHANGE, id, controlID);
        },
        handle.Owner);
  }
}

bool SimMixer::GetValues(const MixerControlRef& ref, std::vector<uint32_t>& values) const {
  if (ref.Mixer >= FMixers.size()) return false;
  const Line* line = FindLine(FMixers[ref.Mixer], ref.Destination, ref.Source);
  if (!line || ref.Control < 0 || size_t(ref.Control) >= line->Controls.size()) return false;
  values = line->Controls[size_t(ref.Control)].Values;
  return true;
}

bool SimMixer::SetValues(const MixerControlRef& ref, const std::vector<uint32_t>& in) {
  if (ref.Mixer >= FMixers.size()) return false;
  Line* line = FindLine(FMixers[ref.Mixer], ref.Destination, ref.Source);
  if (!line || ref.Control < 0 || size_t(ref.Control) >= line->Controls.size()) return false;
  Control& c = line->Controls[size_t(ref.Control)];
  if (in.size() != c.Values.size()) return false;
  std::vector<uint32_t> v = in;
  const bool boolean = (c.Config.Type & kUnitsMask) == kUnitsBoolean;
  for (uint32_t& x : v) {
    if (boolean) x = x ? 1 : 0;
    else x = std::clamp(x, c.Config.Minimum, std::max(c.Config.Minimum, c.Config.Maximum));
  }
  if (c.Config.Type == MIXERCONTROL_CONTROLTYPE_MUX) {
    // A single-select list has exactly one item on in each channel.
    for (uint32_t ch = 0; ch < c.StoredChannels; ++ch) {
      uint32_t on = 0;
      for (uint32_t item = 0; item < c.ItemCount; ++item) on += v[size_t(item) * c.StoredChannels + ch];
      if (on != 1) return false;
    }
  }
  if (v == c.Values) return true;
  c.Values = std::move(v);
  NotifyChange(ref.Mixer, c.ID);
  return true;
}

int SimMixer::FindControl(uint32_t mixer, int destination, int source, uint32_t type) const {
  if (mixer >= FMixers.size()) return -1;
  const Line* line = FindLine(FMixers[mixer], destination, source);
  if (!line) return -1;
  for (size_t i = 0; i < line->Controls.size(); ++i)
    if (line->Controls[i].Config.Type == type) return int(i);
  return -1;
}

int SimMixer::FindDestination(uint32_t mixer, const std::string& name) const {
  if (mixer >= FMixers.size()) return -1;
  const auto& dests = FMixers[mixer].Destinations;
  for (size_t i = 0; i < dests.size(); ++i)
    if (dests[i].Self.Config.Name == name || dests[i].Self.Config.ShortName == name) return int(i);
  return -1;
}

int SimMixer::FindSource(uint32_t mixer, int destination, const std::string& name) const {
  if (mixer >= FMixers.size() || destination < 0 ||
      size_t(destination) >= FMixers[mixer].Destinations.size())
    return -1;
  const auto& sources = FMixers[mixer].Destinations[size_t(destination)].Sources;
  for (size_t i = 0; i < sources.size(); ++i)
    if (sources[i].Config.Name == name || sources[i].Config.ShortName == name) return int(i);
  return -1;
}

uint32_t SimMixer::LineID(uint32_t mixer, int destination, int source) const {
  if (mixer >= FMixers.size()) return 0;
  const Line* line = FindLine(FMixers[mixer], destination, source);
  return line ? line->ID : 0;
}

uint32_t SimMixer::ControlID(const MixerControlRef& ref) const {
  if (ref.Mixer >= FMixers.size()) return 0;
  const Line* line = FindLine(FMixers[ref.Mixer], ref.Destination, ref.Source);
  if (!line || ref.Control < 0 || size_t(ref.Control) >= line->Controls.size()) return 0;
  return line->Controls[size_t(ref.Control)].ID;
}

}  // namespace orvix
