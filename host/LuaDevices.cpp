// The process's clock, message loop and sound devices, which every Xtra
// reaches through moa::IHost::Devices, and the script functions that wait,
// choose the recording input and look at or change the simulated mixer
// (README.md, "The host's clock, message loop and sound devices").
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/LuaSupport.h"
#include "host/devices/Devices.h"
#include "platform/win/MMSystem.h"

namespace orvix::host {
namespace {

// The devices of the host whose script function runs (its upvalue 1).
orvix::Devices& TheDevices(lua_State* L) {
  return static_cast<Host*>(lua_touserdata(L, lua_upvalueindex(1)))->HostDevices();
}

void CheckTable(lua_State* L, int idx, const char* what) {
  if (lua_type(L, idx) != LUA_TTABLE) throw ScriptError(std::string(what) + ": a table is needed");
}

lua_Integer CheckInteger(lua_State* L, int idx, const char* what) {
  if (!lua_isinteger(L, idx)) throw ScriptError(std::string(what) + ": an integer is needed");
  return lua_tointeger(L, idx);
}

std::string CheckString(lua_State* L, int idx, const char* what) {
  if (lua_type(L, idx) != LUA_TSTRING) throw ScriptError(std::string(what) + ": a string is needed");
  size_t n;
  const char* p = lua_tolstring(L, idx, &n);
  return std::string(p, n);
}

int Fail(lua_State* L, const std::string& why) {
  lua_pushnil(L);
  lua_pushlstring(L, why.data(), why.size());
  return 2;
}

struct ControlKind {
  const char* name;
  uint32_t type;
};
const ControlKind kKinds[] = {
    {"volume", MIXERCONTROL_CONTROLTYPE_VOLUME},
    {"mute", MIXERCONTROL_CONTROLTYPE_MUTE},
    {"mux", MIXERCONTROL_CONTROLTYPE_MUX},
    {"mixer", MIXERCONTROL_CONTROLTYPE_MIXER},
};
struct LineKind {
  const char* name;
  uint32_t type;
};
const LineKind kLineKinds[] = {
    {"speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS},
    {"wavein", MIXERLINE_COMPONENTTYPE_DST_WAVEIN},
    {"line", MIXERLINE_COMPONENTTYPE_SRC_LINE},
    {"microphone", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
    {"cd", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC},
    {"waveout", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
};

std::string ControlName(uint32_t type) {
  for (const ControlKind& k : kKinds)
    if (k.type == type) return k.name;
  return std::to_string(type);
}
std::string LineName(uint32_t type) {
  for (const LineKind& k : kLineKinds)
    if (k.type == type) return k.name;
  return std::to_string(type);
}

// A destination or source: a 0-based index or an exact name.
int LineArg(lua_State* L, int arg, int destination, std::string& error) {
  SimMixer& m = TheDevices(L).Mixer();
  if (lua_isinteger(L, arg)) return int(lua_tointeger(L, arg));
  if (lua_type(L, arg) != LUA_TSTRING) {
    error = "a line is given by index or name";
    return -2;
  }
  const std::string name = lua_tostring(L, arg);
  const int i = destination < 0 ? m.FindDestination(0, name) : m.FindSource(0, destination, name);
  if (i < 0) error = "no line named \"" + name + "\"";
  return i < 0 ? -2 : i;
}

// mixerGet / mixerSet name a control by destination, source (nil: the
// destination line) and control (a kind or a 0-based index).
bool ControlArgs(lua_State* L, MixerControlRef& ref, std::string& error) {
  ref.Mixer = 0;
  ref.Destination = LineArg(L, 1, -1, error);
  if (ref.Destination == -2) return false;
  ref.Source = -1;
  if (!lua_isnil(L, 2)) {
    ref.Source = LineArg(L, 2, ref.Destination, error);
    if (ref.Source == -2) return false;
  }
  if (lua_isinteger(L, 3)) {
    ref.Control = int(lua_tointeger(L, 3));
    return true;
  }
  const std::string kind = CheckString(L, 3, "control");
  for (const ControlKind& k : kKinds)
    if (kind == k.name) {
      ref.Control = TheDevices(L).Mixer().FindControl(0, ref.Destination, ref.Source, k.type);
      if (ref.Control < 0) error = std::string("the line has no ") + kind + " control";
      return ref.Control >= 0;
    }
  error = std::string("unknown control kind ") + kind;
  return false;
}

void PushValues(lua_State* L, const std::vector<uint32_t>& v) {
  lua_createtable(L, int(v.size()), 0);
  for (size_t i = 0; i < v.size(); ++i) {
    lua_pushinteger(L, lua_Integer(v[i]));
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
}

uint32_t CheckU32(lua_State* L, int idx, const char* what) {
  const lua_Integer v = CheckInteger(L, idx, what);
  if (v < 0 || v > 0xFFFFFFFFll) throw ScriptError(std::string(what) + ": out of range");
  return uint32_t(v);
}

std::vector<uint32_t> U32List(lua_State* L, int idx, const char* what) {
  std::vector<uint32_t> out;
  if (lua_isnil(L, idx)) return out;
  CheckTable(L, idx, what);
  const lua_Integer n = luaL_len(L, idx);
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    out.push_back(CheckU32(L, lua_gettop(L), what));
    lua_pop(L, 1);
  }
  return out;
}

std::string StringField(lua_State* L, int idx, const char* key, const std::string& def) {
  lua_getfield(L, idx, key);
  std::string s = def;
  if (lua_type(L, -1) == LUA_TSTRING) {
    size_t n;
    const char* p = lua_tolstring(L, -1, &n);
    s.assign(p, n);
  }
  lua_pop(L, 1);
  return s;
}

lua_Integer IntField(lua_State* L, int idx, const char* key, lua_Integer def) {
  lua_getfield(L, idx, key);
  const lua_Integer v = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : def;
  lua_pop(L, 1);
  return v;
}

double NumberField(lua_State* L, int idx, const char* key, double def) {
  lua_getfield(L, idx, key);
  const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : def;
  lua_pop(L, 1);
  return v;
}

uint32_t KindField(lua_State* L, int idx, const char* key, bool control) {
  lua_getfield(L, idx, key);
  uint32_t type = 0;
  if (lua_isinteger(L, -1)) {
    type = uint32_t(lua_tointeger(L, -1));
  } else if (lua_type(L, -1) == LUA_TSTRING) {
    const std::string s = lua_tostring(L, -1);
    bool found = false;
    if (control) {
      for (const ControlKind& k : kKinds)
        if (s == k.name) type = k.type, found = true;
    } else {
      for (const LineKind& k : kLineKinds)
        if (s == k.name) type = k.type, found = true;
    }
    if (!found) throw ScriptError(std::string("unknown ") + (control ? "control" : "line") + " kind " + s);
  } else {
    throw ScriptError(std::string("a ") + (control ? "control" : "line") + " needs a type");
  }
  lua_pop(L, 1);
  return type;
}

MixerControlConfig ControlFromTable(lua_State* L, int idx) {
  MixerControlConfig c;
  c.Type = KindField(L, idx, "type", true);
  c.Name = StringField(L, idx, "name", ControlName(c.Type));
  c.ShortName = StringField(L, idx, "shortName", c.Name.substr(0, 15));
  const bool boolean = c.Type != MIXERCONTROL_CONTROLTYPE_VOLUME;
  c.Minimum = uint32_t(IntField(L, idx, "min", 0));
  c.Maximum = uint32_t(IntField(L, idx, "max", boolean ? 1 : 65535));
  c.Steps = uint32_t(IntField(L, idx, "steps", boolean ? 0 : 65535));
  lua_getfield(L, idx, "uniform");
  const bool uniform = lua_isnil(L, -1) ? c.Type != MIXERCONTROL_CONTROLTYPE_VOLUME : lua_toboolean(L, -1);
  lua_pop(L, 1);
  lua_getfield(L, idx, "disabled");
  const bool disabled = lua_toboolean(L, -1);
  lua_pop(L, 1);
  lua_getfield(L, idx, "multiple");
  const bool multiple = lua_toboolean(L, -1);
  lua_pop(L, 1);
  c.Flags = (uniform ? MIXERCONTROL_CONTROLF_UNIFORM : 0) |
            (disabled ? MIXERCONTROL_CONTROLF_DISABLED : 0) |
            (multiple ? MIXERCONTROL_CONTROLF_MULTIPLE : 0);
  lua_getfield(L, idx, "values");
  c.Values = U32List(L, lua_gettop(L), "values");
  lua_pop(L, 1);
  lua_getfield(L, idx, "items");
  c.Items = U32List(L, lua_gettop(L), "items");
  lua_pop(L, 1);
  return c;
}

MixerLineConfig LineFromTable(lua_State* L, int idx, bool destination) {
  CheckTable(L, idx, "line");
  MixerLineConfig l;
  l.ComponentType = KindField(L, idx, "type", false);
  l.Name = StringField(L, idx, "name", LineName(l.ComponentType));
  l.ShortName = StringField(L, idx, "shortName", l.Name.substr(0, 15));
  l.Channels = uint32_t(IntField(L, idx, "channels", 2));
  if (l.Channels < 1 || l.Channels > 8) throw ScriptError("channels: 1 to 8");
  lua_getfield(L, idx, "controls");
  if (!lua_isnil(L, -1)) {
    CheckTable(L, -1, "controls");
    const int t = lua_gettop(L);
    for (lua_Integer i = 1; i <= luaL_len(L, t); ++i) {
      lua_rawgeti(L, t, i);
      CheckTable(L, -1, "control");
      l.Controls.push_back(ControlFromTable(L, lua_gettop(L)));
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  if (destination) {
    lua_getfield(L, idx, "sources");
    if (!lua_isnil(L, -1)) {
      CheckTable(L, -1, "sources");
      const int t = lua_gettop(L);
      for (lua_Integer i = 1; i <= luaL_len(L, t); ++i) {
        lua_rawgeti(L, t, i);
        l.Sources.push_back(LineFromTable(L, lua_gettop(L), false));
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  return l;
}

// ---- the functions -------------------------------------------------------------

int LWait(lua_State* L) {
  const lua_Integer ms = luaL_checkinteger(L, 1);
  if (ms < 0) return luaL_error(L, "wait: a negative time");
  TheDevices(L).RunFor(uint64_t(ms));
  return 0;
}

int LProcessMessages(lua_State* L) {
  TheDevices(L).ProcessMessages();
  return 0;
}

int LTickCount(lua_State* L) {
  lua_pushinteger(L, lua_Integer(TheDevices(L).TickCount()));
  return 1;
}

int LClockMode(lua_State* L) {
  lua_pushstring(L, TheDevices(L).Loop().Mode() == ClockMode::Virtual ? "virtual" : "real");
  return 1;
}

int LSetSoundInput(lua_State* L) {
  return Guarded(L, [&]() -> int {
    CheckTable(L, 1, "setSoundInput");
    InputSource in;
    const std::string type = StringField(L, 1, "type", "tone");
    if (type == "tone") {
      in.Type = InputSource::Kind::Tone;
      in.Frequency = NumberField(L, 1, "frequency", 440.0);
      in.RightFrequency = NumberField(L, 1, "rightFrequency", 0.0);
      in.Amplitude = NumberField(L, 1, "amplitude", 0.5);
      if (!(in.Frequency > 0) || in.RightFrequency < 0 || !(in.Amplitude >= 0 && in.Amplitude <= 1))
        return Fail(L, "a tone needs a frequency above 0 and an amplitude of 0 to 1");
    } else if (type == "file") {
      in.Type = InputSource::Kind::File;
      in.File = StringField(L, 1, "file", "");
      if (in.File.find('\0') != std::string::npos) return Fail(L, "a file name must not hold a NUL byte");
    } else if (type == "silence") {
      in.Type = InputSource::Kind::Silence;
    } else {
      return Fail(L, "unknown input type " + type);
    }
    if (!TheDevices(L).Wave().SetInput(in)) return Fail(L, "not a PCM WAV file: " + in.File);
    lua_pushboolean(L, 1);
    return 1;
  });
}

int LSoundInput(lua_State* L) {
  const InputSource& in = TheDevices(L).Wave().Input();
  lua_newtable(L);
  const char* type = in.Type == InputSource::Kind::Tone   ? "tone"
                     : in.Type == InputSource::Kind::File ? "file"
                                                          : "silence";
  lua_pushstring(L, type);
  lua_setfield(L, -2, "type");
  if (in.Type == InputSource::Kind::Tone) {
    lua_pushnumber(L, in.Frequency);
    lua_setfield(L, -2, "frequency");
    lua_pushnumber(L, in.RightFrequency);
    lua_setfield(L, -2, "rightFrequency");
    lua_pushnumber(L, in.Amplitude);
    lua_setfield(L, -2, "amplitude");
  } else if (in.Type == InputSource::Kind::File) {
    lua_pushstring(L, in.File.c_str());
    lua_setfield(L, -2, "file");
  }
  return 1;
}

int LSetPlaybackFile(lua_State* L) {
  size_t n = 0;
  const char* path = lua_isnoneornil(L, 1) ? "" : luaL_checklstring(L, 1, &n);
  if (std::strlen(path) != n) return luaL_argerror(L, 1, "a file name must not hold a NUL byte");
  TheDevices(L).Wave().SetPlaybackFile(path);
  return 0;
}

int LMciDevices(lua_State* L) {
  const auto aliases = TheDevices(L).Wave().Aliases();
  lua_createtable(L, int(aliases.size()), 0);
  for (size_t i = 0; i < aliases.size(); ++i) {
    lua_pushstring(L, aliases[i].c_str());
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
  return 1;
}

int LWaveOutVolume(lua_State* L) {
  const uint32_t v = TheDevices(L).WaveOutVolume();
  lua_pushinteger(L, v & 0xFFFF);
  lua_pushinteger(L, v >> 16);
  return 2;
}

int LSetWaveOutVolume(lua_State* L) {
  const lua_Integer left = luaL_checkinteger(L, 1);
  const lua_Integer right = luaL_optinteger(L, 2, left);
  if (left < 0 || left > 65535 || right < 0 || right > 65535)
    return luaL_error(L, "setWaveOutVolume: 0 to 65535");
  TheDevices(L).SetWaveOutVolume(uint32_t(right) << 16 | uint32_t(left));
  return 0;
}

int LSetWaveOutVolumeFails(lua_State* L) {
  TheDevices(L).SetWaveOutVolumeFails(lua_toboolean(L, 1));
  return 0;
}

int LMixerGet(lua_State* L) {
  return Guarded(L, [&]() -> int {
    MixerControlRef ref;
    std::string error;
    if (!ControlArgs(L, ref, error)) return Fail(L, error);
    std::vector<uint32_t> v;
    if (!TheDevices(L).Mixer().GetValues(ref, v)) return Fail(L, "no such control");
    PushValues(L, v);
    return 1;
  });
}

int LMixerSet(lua_State* L) {
  return Guarded(L, [&]() -> int {
    MixerControlRef ref;
    std::string error;
    if (!ControlArgs(L, ref, error)) return Fail(L, error);
    std::vector<uint32_t> current;
    if (!TheDevices(L).Mixer().GetValues(ref, current)) return Fail(L, "no such control");
    std::vector<uint32_t> v;
    if (lua_isinteger(L, 4)) v.assign(current.size(), CheckU32(L, 4, "mixerSet"));
    else v = U32List(L, 4, "mixerSet");
    if (v.size() != current.size())
      return Fail(L, "the control takes " + std::to_string(current.size()) + " values");
    if (!TheDevices(L).Mixer().SetValues(ref, v)) return Fail(L, "the mixer refused the values");
    lua_pushboolean(L, 1);
    return 1;
  });
}

void PushLine(lua_State* L, uint32_t mixer, int d, int s, const MixerLineConfig& cfg) {
  SimMixer& m = TheDevices(L).Mixer();
  lua_newtable(L);
  lua_pushstring(L, cfg.Name.c_str());
  lua_setfield(L, -2, "name");
  lua_pushstring(L, LineName(cfg.ComponentType).c_str());
  lua_setfield(L, -2, "type");
  lua_pushinteger(L, cfg.Channels);
  lua_setfield(L, -2, "channels");
  lua_pushinteger(L, m.LineID(mixer, d, s));
  lua_setfield(L, -2, "id");
  lua_newtable(L);
  for (size_t c = 0; c < cfg.Controls.size(); ++c) {
    lua_newtable(L);
    lua_pushstring(L, ControlName(cfg.Controls[c].Type).c_str());
    lua_setfield(L, -2, "type");
    lua_pushstring(L, cfg.Controls[c].Name.c_str());
    lua_setfield(L, -2, "name");
    std::vector<uint32_t> v;
    m.GetValues({mixer, d, s, int(c)}, v);
    PushValues(L, v);
    lua_setfield(L, -2, "values");
    lua_rawseti(L, -2, lua_Integer(c + 1));
  }
  lua_setfield(L, -2, "controls");
}

int LMixerLines(lua_State* L) {
  SimMixer& m = TheDevices(L).Mixer();
  const lua_Integer mixer = luaL_optinteger(L, 1, 0);
  if (mixer < 0 || mixer >= lua_Integer(m.NumDevs())) return Fail(L, "no such mixer");
  const MixerConfig& cfg = m.Config()[size_t(mixer)];
  lua_newtable(L);
  for (size_t d = 0; d < cfg.Destinations.size(); ++d) {
    const MixerLineConfig& dest = cfg.Destinations[d];
    PushLine(L, uint32_t(mixer), int(d), -1, dest);
    lua_newtable(L);
    for (size_t s = 0; s < dest.Sources.size(); ++s) {
      PushLine(L, uint32_t(mixer), int(d), int(s), dest.Sources[s]);
      lua_rawseti(L, -2, lua_Integer(s + 1));
    }
    lua_setfield(L, -2, "sources");
    lua_rawseti(L, -2, lua_Integer(d + 1));
  }
  return 1;
}

int LSetMixers(lua_State* L) {
  return Guarded(L, [&]() -> int {
    std::vector<MixerConfig> mixers;
    if (lua_isnoneornil(L, 1)) {
      mixers.push_back(DefaultMixerConfig());
    } else {
      CheckTable(L, 1, "setMixers");
      for (lua_Integer i = 1; i <= luaL_len(L, 1); ++i) {
        lua_rawgeti(L, 1, i);
        const int t = lua_gettop(L);
        CheckTable(L, t, "mixer");
        MixerConfig m;
        m.ProductName = StringField(L, t, "product", m.ProductName);
        m.Mid = uint16_t(IntField(L, t, "mid", m.Mid));
        m.Pid = uint16_t(IntField(L, t, "pid", m.Pid));
        m.DriverVersion = uint32_t(IntField(L, t, "driverVersion", m.DriverVersion));
        lua_getfield(L, t, "destinations");
        if (!lua_isnil(L, -1)) {
          CheckTable(L, -1, "destinations");
          const int dt = lua_gettop(L);
          for (lua_Integer d = 1; d <= luaL_len(L, dt); ++d) {
            lua_rawgeti(L, dt, d);
            m.Destinations.push_back(LineFromTable(L, lua_gettop(L), true));
            lua_pop(L, 1);
          }
        }
        lua_pop(L, 2);
        mixers.push_back(std::move(m));
      }
    }
    TheDevices(L).Mixer().Configure(std::move(mixers));
    return 0;
  });
}

int LFailMixerOpens(lua_State* L) {
  const lua_Integer n = luaL_checkinteger(L, 1);
  const lua_Integer mixer = luaL_optinteger(L, 2, 0);
  if (mixer < 0 || mixer >= lua_Integer(TheDevices(L).Mixer().NumDevs())) return Fail(L, "no such mixer");
  TheDevices(L).Mixer().Failures(uint32_t(mixer)).Opens = int(n < 0 ? 0 : n > 1000 ? 1000 : n);
  lua_pushboolean(L, 1);
  return 1;
}

}  // namespace

orvix::Devices& Host::HostDevices() {
  if (!FDevices) FDevices.reset(new orvix::Devices(FVirtualClock ? ClockMode::Virtual : ClockMode::Real));
  return *FDevices;
}

moa::IHostDevices* Host::Devices() { return &HostDevices(); }

void HostPartDeleter::operator()(orvix::Devices* devices) const { delete devices; }

void InstallDeviceFunctions(lua_State* L, Host& host) {
  auto add = [&](const char* name, lua_CFunction fn) {
    lua_pushlightuserdata(L, &host);
    lua_pushcclosure(L, fn, 1);
    lua_setglobal(L, name);
  };
  add("wait", LWait);
  add("processMessages", LProcessMessages);
  add("tickCount", LTickCount);
  add("clockMode", LClockMode);
  add("setSoundInput", LSetSoundInput);
  add("soundInput", LSoundInput);
  add("setPlaybackFile", LSetPlaybackFile);
  add("mciDevices", LMciDevices);
  add("waveOutVolume", LWaveOutVolume);
  add("setWaveOutVolume", LSetWaveOutVolume);
  add("setWaveOutVolumeFails", LSetWaveOutVolumeFails);
  add("mixerLines", LMixerLines);
  add("mixerGet", LMixerGet);
  add("mixerSet", LMixerSet);
  add("setMixers", LSetMixers);
  add("failMixerOpens", LFailMixerOpens);
}

}  // namespace orvix::host
