// Small builders for simulated mixer configurations, and a fixture that
// installs a fresh set of devices for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/devices/Devices.h"
#include "platform/win/MMSystem.h"

namespace mixcfg {

using orvix::MixerConfig;
using orvix::MixerControlConfig;
using orvix::MixerLineConfig;

inline MixerControlConfig Vol(std::vector<uint32_t> values, uint32_t flags = 0, uint32_t max = 65535) {
  MixerControlConfig c;
  c.Type = MIXERCONTROL_CONTROLTYPE_VOLUME;
  c.Flags = flags;
  c.Name = "Volume";
  c.Maximum = max;
  c.Values = std::move(values);
  return c;
}

inline MixerControlConfig Mute(uint32_t value, uint32_t flags = MIXERCONTROL_CONTROLF_UNIFORM) {
  MixerControlConfig c;
  c.Type = MIXERCONTROL_CONTROLTYPE_MUTE;
  c.Flags = flags;
  c.Name = "Mute";
  c.Maximum = 1;
  c.Values = {value};
  return c;
}

// A select list over the destination's sources (all of them unless items).
inline MixerControlConfig List(uint32_t type, std::vector<uint32_t> values,
                               uint32_t flags = MIXERCONTROL_CONTROLF_UNIFORM,
                               std::vector<uint32_t> items = {}) {
  MixerControlConfig c;
  c.Type = type;
  c.Flags = flags | MIXERCONTROL_CONTROLF_MULTIPLE;
  c.Name = type == MIXERCONTROL_CONTROLTYPE_MUX ? "Recording Source" : "Recording Mixer";
  c.Maximum = 1;
  c.Values = std::move(values);
  c.Items = std::move(items);
  return c;
}

inline MixerLineConfig Line(uint32_t type, uint32_t channels, const std::string& name,
                            std::vector<MixerControlConfig> controls,
                            std::vector<MixerLineConfig> sources = {}) {
  MixerLineConfig l;
  l.ComponentType = type;
  l.Channels = channels;
  l.Name = name;
  l.ShortName = name.substr(0, 8);
  l.Controls = std::move(controls);
  l.Sources = std::move(sources);
  return l;
}

inline MixerLineConfig Mic(const std::string& name, std::vector<MixerControlConfig> controls) {
  return Line(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, name, std::move(controls));
}
inline MixerLineConfig LineIn(const std::string& name, std::vector<MixerControlConfig> controls,
                              uint32_t channels = 2) {
  return Line(MIXERLINE_COMPONENTTYPE_SRC_LINE, channels, name, std::move(controls));
}
inline MixerLineConfig WaveIn(std::vector<MixerControlConfig> controls,
                              std::vector<MixerLineConfig> sources, uint32_t channels = 2) {
  return Line(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, channels, "Recording Control",
              std::move(controls), std::move(sources));
}
inline MixerLineConfig Speakers(std::vector<MixerControlConfig> controls,
                                std::vector<MixerLineConfig> sources) {
  return Line(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, "Volume Control", std::move(controls),
              std::move(sources));
}

inline MixerConfig Mixer(std::vector<MixerLineConfig> destinations) {
  MixerConfig m;
  m.Destinations = std::move(destinations);
  return m;
}

}  // namespace mixcfg

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPlatformDevices(&devices); }
  void TearDown() override { SetPlatformDevices(nullptr); }
  void Configure(std::vector<orvix::MixerConfig> mixers) { devices.Mixer().Configure(std::move(mixers)); }
  // The stored values of a control on mixer 0.
  std::vector<uint32_t> Values(int dest, int source, uint32_t type) {
    std::vector<uint32_t> v;
    const int c = devices.Mixer().FindControl(0, dest, source, type);
    EXPECT_GE(c, 0);
    devices.Mixer().GetValues({0, dest, source, c}, v);
    return v;
  }
  void SetValues(int dest, int source, uint32_t type, std::vector<uint32_t> v) {
    const int c = devices.Mixer().FindControl(0, dest, source, type);
    ASSERT_GE(c, 0);
    ASSERT_TRUE(devices.Mixer().SetValues({0, dest, source, c}, v));
  }

  orvix::Devices devices{orvix::ClockMode::Virtual};
};
