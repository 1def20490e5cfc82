// TACMIn: recording inputs and their volumes over simulated mixers.
#include <gtest/gtest.h>

#include "MixerConfigs.h"
#include "soundrec/soundin.h"

namespace {

using namespace mixcfg;

std::vector<std::string> Names(TACMIn& in) {
  std::unique_ptr<TStringList> list = in.GetRecordDevices();
  std::vector<std::string> out;
  for (int i = 0; i < list->Count(); ++i) out.push_back(list->Strings(i));
  return out;
}

using RecordIn = MixerTest;

TEST_F(RecordIn, DefaultsAndTheInputsOfTheDefaultMixer) {
  TACMIn in(nullptr);
  EXPECT_EQ(in.BufferSize, 8192);
  EXPECT_EQ(in.NumBuffers, 4);
  ASSERT_NE(in.Mixer(), nullptr);
  EXPECT_EQ(in.Mixer()->MixerId(), 0);
  EXPECT_EQ(in.Mixer()->Owner(), &in);
  EXPECT_EQ(Names(in), (std::vector<std::string>{"Microphone", "Line In", "CD Audio"}));
  in.Close();
}

TEST_F(RecordIn, FreeingClosesTheMixer) {
  auto* in = new TACMIn(nullptr);
  EXPECT_EQ(devices.Mixer().OpenHandles(), 1u);
  delete in;
  EXPECT_EQ(devices.Mixer().OpenHandles(), 0u);
}

TEST_F(RecordIn, VolumeScale) {
  TACMIn in(nullptr);
  struct Case {
    int32_t set;
    uint32_t written;
    int32_t read;
  };
  // 100 is the control's maximum; the percentage is clamped.
  const Case cases[] = {{100, 65535, 99}, {50, 32768, 50}, {0, 0, 0},  {1, 655, 0},
                        {99, 64880, 98},  {150, 65535, 99}, {-5, 0, 0}, {32768, 65535, 99},
                        {INT32_MIN, 0, 0}};
  for (const Case& c : cases) {
    in.SetRecordVolume("Line In", c.set);
    EXPECT_EQ(Values(1, 1, MIXERCONTROL_CONTROLTYPE_VOLUME), (std::vector<uint32_t>{c.written, c.written}))
        << c.set;
    EXPECT_EQ(in.GetRecordVolume("Line In"), c.read) << c.set;
  }
  SetValues(1, 2, MIXERCONTROL_CONTROLTYPE_VOLUME, {32768, 100});
  EXPECT_EQ(in.GetRecordVolume("CD Audio"), 50);  // the left channel decides
}

TEST_F(RecordIn, VolumeFollowsTheControlsRange) {
  Configure({Mixer({WaveIn({List(MIXERCONTROL_CONTROLTYPE_MUX, {1, 0})},
                           {Mic("Microphone", {Vol({0}, 0, 1000)}), LineIn("Line In", {Vol({0, 0})})})})});
  TACMIn in(nullptr);
  in.SetRecordVolume("Microphone", 50);
  EXPECT_EQ(Values(0, 0, MIXERCONTROL_CONTROLTYPE_VOLUME), std::vector<uint32_t>{500});
  in.SetRecordVolume("Microphone", 100);
  EXPECT_EQ(Values(0, 0, MIXERCONTROL_CONTROLTYPE_VOLUME), std::vector<uint32_t>{1000});
}

TEST_F(RecordIn, SettingSelectsTheInputUnderTheMux) {
  TACMIn in(nullptr);
  in.SetRecordVolume("CD Audio", 40);
  EXPECT_EQ(Values(1, -1, MIXERCONTROL_CONTROLTYPE_MUX), (std::vector<uint32_t>{0, 0, 1}));
  in.SetRecordVolume("", 40);  // the microphone
  EXPECT_EQ(Values(1, -1, MIXERCONTROL_CONTROLTYPE_MUX), (std::vector<uint32_t>{1, 0, 0}));
  EXPECT_EQ(Values(1, 0, MIXERCONTROL_CONTROLTYPE_VOLUME), std::vector<uint32_t>{26214});
  // The speakers' lines are not recording inputs.
  const auto speakersMic = Values(0, 3, MIXERCONTROL_CONTROLTYPE_VOLUME);
  in.SetRecordVolume("Microphone", 10);
  EXPECT_EQ(Values(0, 3, MIXERCONTROL_CONTROLTYPE_VOLUME), speakersMic);
  EXPECT_EQ(Values(0, 3, MIXERCONTROL_CONTROLTYPE_MUTE), std::vector<uint32_t>{1});
}

TEST_F(RecordIn, SettingUnderAMixerControlAddsTheInput) {
  Configure({Mixer({WaveIn({List(MIXERCONTROL_CONTROLTYPE_MIXER, {1, 0, 0})},
                           {Mic("Microphone", {Vol({0})}), LineIn("Line In", {Vol({0, 0})}),
                            LineIn("Aux", {Vol({0, 0})})})})});
  TACMIn in(nullptr);
  in.SetRecordVolume("Aux", 60);
  EXPECT_EQ(Values(0, -1, MIXERCONTROL_CONTROLTYPE_MIXER), (std::vector<uint32_t>{1, 0, 1}));
}

// An input with its own mute is made audible, never muted.
TEST_F(RecordIn, SettingUnmutesAnInputWithItsOwnMute) {
  Configure({Mixer({WaveIn({List(MIXERCONTROL_CONTROLTYPE_MUX, {0, 1})},
                           {Mic("Microphone", {Vol({0}), Mute(1)}), LineIn("Line In", {Vol({0, 0})})})})});
  TACMIn in(nullptr);
  in.SetRecordVolume("Microphone", 75);
  EXPECT_EQ(Values(0, 0, MIXERCONTROL_CONTROLTYPE_MUTE), std::vector<uint32_t>{0});
  EXPECT_EQ(Values(0, 0, MIXERCONTROL_CONTROLTYPE_VOLUME), std::vector<uint32_t>{49151});
  // Its own mute answered for it; the MUX was not asked.
  EXPECT_EQ(Values(0, -1, MIXERCONTROL_CONTROLTYPE_MUX), (std::vector<uint32_t>{0, 1}));
}

MixerConfig TwoRecordingDestinations() {
  return Mixer({WaveIn({List(MIXERCONTROL_CONTROLTYPE_MUX, {0, 1})},
                       {Mic("Mic A", {Vol({1000})}), LineIn("Line In", {Vol({2000, 2000})})}),
                Speakers({Vol({1, 1})}, {Mic("Speaker Mic", {Vol({3000}), Mute(0)})}),
                WaveIn({List(MIXERCONTROL_CONTROLTYPE_MUX, {1, 0})},
                       {LineIn("Line In", {Vol({4000, 4000})}), Mic("Mic B", {Vol({6554})})})});
}

TEST_F(RecordIn, EmptyNameAddressesEveryMicrophone) {
  Configure({TwoRecordingDestinations()});
  TACMIn in(nullptr);
  EXPECT_EQ(Names(in), (std::vector<std::string>{"Mic A", "Line In", "Line In", "Mic B"}));
  EXPECT_EQ(in.GetRecordVolume(""), 10);  // Mic B's, the last one
  in.SetRecordVolume("", 20);
  EXPECT_EQ(Values(0, 0, MIXERCONTROL_CONTROLTYPE_VOLUME), std::vector<uint32_t>{13107});
  EXPECT_EQ(Values(2, 1, MIXERCONTROL_CONTROLTYPE_VOLUME), std::vector<uint32_t>{13107});
  EXPECT_EQ(Values(0, -1, MIXERCONTROL_CONTROLTYPE_MUX), (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(Values(2, -1, MIXERCONTROL_CONTROLTYPE_MUX), (std::vector<uint32_t>{0, 1}));
  // A microphone that is no recording input is left alone.
  EXPECT_EQ(Values(1, 0, MIXERCONTROL_CONTROLTYPE_VOLUME), std::vector<uint32_t>{3000});
}

TEST_F(RecordIn, EqualNamesAreAllSetAndTheLastIsRead) {
  Configure({TwoRecordingDestinations()});
  TACMIn in(nullptr);
  EXPECT_EQ(in.GetRecordVolume("Line In"), 6);  // 4000 of the second
  in.SetRecordVolume("Line In", 30);
  EXPECT_EQ(Values(0, 1, MIXERCONTROL_CONTROLTYPE_VOLUME), (std::vector<uint32_t>{19661, 19661}));
  EXPECT_EQ(Values(2, 0, MIXERCONTROL_CONTROLTYPE_VOLUME), (std::vector<uint32_t>{19661, 19661}));
  EXPECT_EQ(in.GetRecordVolume("Line In"), 30);
}

TEST_F(RecordIn, NamesMatchExactly) {
  TACMIn in(nullptr);
  const auto before = Values(1, 1, MIXERCONTROL_CONTROLTYPE_VOLUME);
  const auto mux = Values(1, -1, MIXERCONTROL_CONTROLTYPE_MUX);
  for (const char* name : {"line in", "LINE IN", "Line In ", "Line", "Nothing"}) {
    EXPECT_EQ(in.GetRecordVolume(name), 0) << name;
    in.SetRecordVolume(name, 80);
    EXPECT_EQ(Values(1, 1, MIXERCONTROL_CONTROLTYPE_VOLUME), before) << name;
    EXPECT_EQ(Values(1, -1, MIXERCONTROL_CONTROLTYPE_MUX), mux) << name;
  }
}

TEST_F(RecordIn, NamesStopAtTheirFieldsEnd) {
  const std::string full(64, 'L');
  Configure({Mixer({WaveIn({List(MIXERCONTROL_CONTROLTYPE_MUX, {1, 0})},
                           {Mic("Microphone", {Vol({0})}), LineIn(full + "tail", {Vol({0, 0})})})})});
  TACMIn in(nullptr);
  EXPECT_EQ(Names(in), (std::vector<std::string>{"Microphone", full}));
  in.SetRecordVolume(full, 50);
  EXPECT_EQ(Values(0, 1, MIXERCONTROL_CONTROLTYPE_VOLUME), (std::vector<uint32_t>{32768, 32768}));
  EXPECT_EQ(in.GetRecordVolume(full), 50);
  EXPECT_EQ(in.GetRecordVolume(full + "tail"), 0);
}

TEST_F(RecordIn, WithoutAUsableMixer) {
  struct Case {
    const char* name;
    std::function<void(orvix::Devices&)> setup;
  };
  const Case cases[] = {
      {"no mixer device", [](orvix::Devices& d) { d.Mixer().Configure({}); }},
      {"mixer refuses to open", [](orvix::Devices& d) { d.Mixer().Failures(0).Opens = 3; }},
      {"no wave-in destination",
       [](orvix::Devices& d) {
         d.Mixer().Configure({Mixer({Speakers({Vol({1, 1})}, {Mic("Microphone", {Vol({5000})})})})});
       }},
  };
  for (const Case& c : cases) {
    devices.Mixer().Configure({orvix::DefaultMixerConfig()});
    c.setup(devices);
    TACMIn in(nullptr);
    EXPECT_TRUE(Names(in).empty()) << c.name;
    EXPECT_EQ(in.GetRecordVolume(""), 0) << c.name;
    EXPECT_EQ(in.GetRecordVolume("Microphone"), 0) << c.name;
    in.SetRecordVolume("", 50);  // does nothing, raises nothing
  }
}

TEST_F(RecordIn, UnreadableVolumeReadsAsZero) {
  TACMIn in(nullptr);
  SetValues(1, 1, MIXERCONTROL_CONTROLTYPE_VOLUME, {65535, 65535});
  devices.Mixer().Failures(0).ControlDetails.insert({1, 1});
  EXPECT_EQ(in.GetRecordVolume("Line In"), 0);
}

TEST_F(RecordIn, InputWithoutVolumeControlIsStillSelected) {
  Configure({Mixer({WaveIn({List(MIXERCONTROL_CONTROLTYPE_MUX, {1, 0})},
                           {Mic("Microphone", {Vol({0})}), LineIn("Line In", {})})})});
  TACMIn in(nullptr);
  EXPECT_EQ(in.GetRecordVolume("Line In"), 0);
  in.SetRecordVolume("Line In", 50);
  EXPECT_EQ(Values(0, -1, MIXERCONTROL_CONTROLTYPE_MUX), (std::vector<uint32_t>{0, 1}));
}

}  // namespace
