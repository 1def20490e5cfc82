// The simulated mixer devices behind the mixer calls: destinations with
// their source lines, each line with its controls, as the host configures
// them. Values are kept per channel (one channel for a uniform control) and
// per item (list controls have one item per source line they list).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MessageLoop.h"

namespace orvix {

struct MixerControlConfig {
  uint32_t Type = 0;       // MIXERCONTROL_CONTROLTYPE_...
  uint32_t Flags = 0;      // MIXERCONTROL_CONTROLF_...; MULTIPLE is set for list controls
  std::string ShortName;
  std::string Name;
  uint32_t Minimum = 0;
  uint32_t Maximum = 65535;
  uint32_t Steps = 65535;
  // List controls: the destination's sources they list, by source index;
  // empty means every source in order.
  std::vector<uint32_t> Items;
  // Initial values, channel fastest within each item; missing ones are 0.
  std::vector<uint32_t> Values;
};

struct MixerLineConfig {
  uint32_t ComponentType = 0;
  uint32_t Channels = 2;
  std::string ShortName;
  std::string Name;  // names longer than the record's field are cut without a terminator
  std::vector<MixerControlConfig> Controls;
  std::vector<MixerLineConfig> Sources;  // destinations only
};

struct MixerConfig {
  uint16_t Mid = 1;
  uint16_t Pid = 104;
  uint32_t DriverVersion = 0x0100;
  std::string ProductName = "Orvix Simulated Mixer";
  std::vector<MixerLineConfig> Destinations;
};

// What a typical sound card offers: speakers (wave, CD, line-in and
// microphone sources, each with volume and mute) and a wave-in recording
// destination whose MUX selects one of microphone, line-in and CD.
MixerConfig DefaultMixerConfig();

// Queries that a test can make fail.
struct MixerFailures {
  int Opens = 0;     // the next this many opens fail
  bool Caps = false;
  std::set<std::pair<int, int>> LineInfo;  // (destination, source); source -1: the destination
  std::set<std::pair<int, int>> LineControls;
  std::set<std::pair<int, int>> ControlDetails;  // every control of that line
  std::set<std::pair<int, int>> ListText;
};

// Names a control: a line (source -1 for the destination) and the control's
// index among the line's controls.
struct MixerControlRef {
  uint32_t Mixer = 0;
  int Destination = 0;
  int Source = -1;
  int Control = 0;
};

class SimMixer {
 public:
  using Notify = void (*)(void* context, uint32_t message, uintptr_t mixer, uint32_t id);

  explicit SimMixer(MessageLoop& loop);

  // Replaces every mixer; open handles stay valid only when the count of
  // devices keeps their index.
  void Configure(std::vector<MixerConfig> mixers);
  const std::vector<MixerConfig>& Config() const { return FConfig; }
  MixerFailures& Failures(uint32_t mixer);

  uint32_t NumDevs() const { return uint32_t(FMixers.size()); }
  uint32_t Open(uint32_t device, Notify notify, void* context, const void* owner, uintptr_t* handle);
  uint32_t Close(uintptr_t handle);
  uint32_t GetDevCaps(uintptr_t mixer, void* caps, uint32_t size);
  uint32_t GetLineInfo(uintptr_t mixer, void* line, uint32_t flags);
  uint32_t GetLineControls(uintptr_t mixer, void* controls, uint32_t flags);
  uint32_t GetControlDetails(uintptr_t mixer, void* details, uint32_t flags);
  uint32_t SetControlDetails(uintptr_t mixer, void* details, uint32_t flags);
  void ForgetOwner(const void* owner);
  size_t OpenHandles() const { return FHandles.size(); }

  // The host's view, for scripts and tests. Values are channel fastest
  // within each item. Set notifies every open handle.
  bool GetValues(const MixerControlRef& ref, std::vector<uint32_t>& values) const;
  bool SetValues(const MixerControlRef& ref, const std::vector<uint32_t>& values);
  // The control of a type on a line; -1 when the line has none.
  int FindControl(uint32_t mixer, int destination, int source, uint32_t type) const;
  int FindDestination(uint32_t mixer, const std::string& name) const;
  int FindSource(uint32_t mixer, int destination, const std::string& name) const;
  uint32_t LineID(uint32_t mixer, int destination, int source) const;
  uint32_t ControlID(const MixerControlRef& ref) const;

 private:
  struct Control {
    MixerControlConfig Config;
    uint32_t ID = 0;
    uint32_t StoredChannels = 1;
    uint32_t ItemCount = 1;
    std::vector<uint32_t> Values;  // StoredChannels x ItemCount, channel fastest
  };
  struct Line {
    MixerLineConfig Config;  // Sources and Controls of the config are not used
    uint32_t ID = 0;
    int Destination = 0;
    int Source = -1;
    std::vector<Control> Controls;
  };
  struct Destination {
    Line Self;
    std::vector<Line> Sources;
  };
  struct Device {
    MixerConfig Config;
    std::vector<Destination> Destinations;
    MixerFailures Failures;
  };
  struct Handle {
    uint32_t Device;
    Notify Callback;
    void* Context;
    const void* Owner;
  };

  Device* DeviceOf(uintptr_t mixer);
  const Line* FindLine(const Device& dev, int destination, int source) const;
  Line* FindLine(Device& dev, int destination, int source);
  bool FindControlByID(Device& dev, uint32_t id, Line*& line, Control*& control);
  void NotifyChange(uint32_t device, uint32_t controlID);

  MessageLoop& FLoop;
  std::vector<MixerConfig> FConfig;
  std::vector<Device> FMixers;
  std::map<uintptr_t, Handle> FHandles;
  uintptr_t FNextHandle = 0x1000;  // above every device index
};

}  // namespace orvix
