// TAudioMixer against simulated mixers of several shapes.
#include <gtest/gtest.h>

#include "MixerConfigs.h"
#include "soundrec/AMixer.h"

namespace {

using namespace mixcfg;

struct VolumeRead {
  bool ok;
  int32_t left, right, mute;
  bool stereo, volumeDisabled, muteDisabled, isSelect;
};

VolumeRead Read(TAudioMixer& m, int dest, int source) {
  VolumeRead r{};
  r.ok = m.GetVolume(dest, source, r.left, r.right, r.mute, r.stereo, r.volumeDisabled,
                     r.muteDisabled, r.isSelect);
  return r;
}

using AudioMixer = MixerTest;

TEST_F(AudioMixer, OpensDeviceZeroAndBuildsTheTree) {
  TAudioMixer m(nullptr);
  EXPECT_EQ(m.DeviceCount(), 1);
  EXPECT_EQ(m.MixerId(), 0);
  EXPECT_NE(m.MixerHandle(), nullptr);
  EXPECT_EQ(m.Manufacturer(), "Microsoft");
  EXPECT_EQ(m.ProductName(), "Orvix Simulated Mixer");
  EXPECT_EQ(m.ProductId(), 104);
  EXPECT_EQ(m.DriverVersion(), 0x0100);
  EXPECT_EQ(m.NumberOfLine(), 2);
  ASSERT_EQ(m.Destinations()->Count(), 2);
  TMixerDestination* rec = m.Destinations()->Get(1);
  EXPECT_EQ(rec->LineInfo.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
  EXPECT_EQ(rec->Mixer, &m);
  ASSERT_EQ(rec->Connections->Count(), 3);
  EXPECT_EQ(MixerFieldText(rec->Connections->Get(1)->LineInfo.szName, 64), "Line In");
  ASSERT_EQ(rec->LineControls->Count(), 2);
  EXPECT_EQ(rec->LineControls->Get(1)->dwControlType, MIXERCONTROL_CONTROLTYPE_MUX);
  EXPECT_EQ(rec->Connections->Get(0)->LineControls->Count(), 1);
  EXPECT_EQ(m.Destinations()->Get(0)->Connections->Count(), 4);
  // Out of range, negative included: none.
  EXPECT_EQ(m.Destinations()->Get(2), nullptr);
  EXPECT_EQ(m.Destinations()->Get(-1), nullptr);
  EXPECT_EQ(rec->Connections->Get(-1), nullptr);
  EXPECT_EQ(rec->LineControls->Get(-1), nullptr);
  EXPECT_EQ(rec->LineControls->Get(2), nullptr);
  EXPECT_EQ(devices.Mixer().OpenHandles(), 1u);
}

TEST_F(AudioMixer, DestructionClosesTheMixer) {
  {
    TAudioMixer m(nullptr);
    EXPECT_EQ(devices.Mixer().OpenHandles(), 1u);
  }
  EXPECT_EQ(devices.Mixer().OpenHandles(), 0u);
  // Owned by a component: freed with it.
  auto* owner = new TComponent(nullptr);
  new TAudioMixer(owner);
  EXPECT_EQ(devices.Mixer().OpenHandles(), 1u);
  delete owner;
  EXPECT_EQ(devices.Mixer().OpenHandles(), 0u);
}

TEST_F(AudioMixer, ManufacturerText) {
  struct Case {
    uint16_t mid;
    const char* text;
  };
  for (const Case& c : {Case{1, "Microsoft"}, Case{2, "2 = Unknown"}, Case{0, "0 = Unknown"},
                        Case{65535, "65535 = Unknown"}}) {
    MixerConfig cfg = orvix::DefaultMixerConfig();
    cfg.Mid = c.mid;
    Configure({cfg});
    TAudioMixer m(nullptr);
    EXPECT_EQ(m.Manufacturer(), c.text) << c.mid;
  }
}

TEST_F(AudioMixer, NoMixerDevice) {
  Configure({});
  TAudioMixer m(nullptr);
  EXPECT_EQ(m.DeviceCount(), 0);
  EXPECT_EQ(m.MixerId(), -1);
  ASSERT_NE(m.Destinations(), nullptr);
  EXPECT_EQ(m.Destinations()->Count(), 0);
  EXPECT_FALSE(Read(m, 0, -1).ok);
  EXPECT_FALSE(m.SetVolume(0, -1, 100, 100, 0));
  m.SetMixerId(0);  // out of range: nothing
  EXPECT_EQ(m.MixerId(), -1);
}

TEST_F(AudioMixer, OpenRetries) {
  struct Case {
    int failures;
    int32_t mixerId;
    bool notifications;
  };
  // One refusal: the retry opens with notifications; two: opened without
  // them; three: no mixer.
  for (const Case& c : {Case{0, 0, true}, Case{1, 0, true}, Case{2, 0, false}, Case{3, -1, false}}) {
    Configure({orvix::DefaultMixerConfig()});
    devices.Mixer().Failures(0).Opens = c.failures;
    TAudioMixer m(nullptr);
    EXPECT_EQ(m.MixerId(), c.mixerId) << c.failures;
    int changes = 0;
    m.OnControlChange = [&](TObject*, HMIXER, uint32_t) { ++changes; };
    if (c.mixerId < 0) {
      EXPECT_EQ(m.Destinations()->Count(), 0);
      EXPECT_FALSE(Read(m, 1, 0).ok);
      continue;
    }
    EXPECT_EQ(m.Destinations()->Count(), 2);
    ASSERT_TRUE(m.SetVolume(1, 0, 1000, -1, -1));
    Application->ProcessMessages();
    EXPECT_EQ(changes > 0, c.notifications) << c.failures;
  }
}

TEST_F(AudioMixer, NotificationsReachTheEventsFromTheLoop) {
  TAudioMixer m(nullptr);
  std::vector<std::pair<HMIXER, uint32_t>> seen;
  m.OnControlChange = [&](TObject* sender, HMIXER h, uint32_t id) {
    EXPECT_EQ(sender, &m);
    seen.emplace_back(h, id);
  };
  ASSERT_TRUE(m.SetVolume(0, 2, 1234, 4321, 1));
  EXPECT_TRUE(seen.empty());
  Application->ProcessMessages();
  // The line-in's volume and mute changed.
  ASSERT_EQ(seen.size(), 2u);
  const TMixerControls* c = m.Destinations()->Get(0)->Connections->Get(2)->LineControls.get();
  EXPECT_EQ(seen[0].first, m.MixerHandle());
  EXPECT_EQ(seen[0].second, c->Get(0)->dwControlID);
  EXPECT_EQ(seen[1].second, c->Get(1)->dwControlID);
  // Without handlers the messages are simply taken.
  m.OnControlChange = nullptr;
  m.SetVolume(0, 2, 1, 1, 0);
  Application->ProcessMessages();
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(AudioMixer, GetVolumeOnMonoStereoAndDestinationLines) {
  TAudioMixer m(nullptr);
  SetValues(0, 3, MIXERCONTROL_CONTROLTYPE_VOLUME, {30000});          // speakers' microphone, mono
  SetValues(0, 1, MIXERCONTROL_CONTROLTYPE_VOLUME, {1000, 2000});     // CD, stereo
  SetValues(0, 1, MIXERCONTROL_CONTROLTYPE_MUTE, {1});
  const VolumeRead mono = Read(m, 0, 3);
  EXPECT_TRUE(mono.ok);
  EXPECT_EQ(mono.left, 30000);
  EXPECT_EQ(mono.right, 30000);
  EXPECT_FALSE(mono.stereo);
  EXPECT_EQ(mono.mute, 1);  // the default microphone on the speakers is muted
  EXPECT_FALSE(mono.isSelect);
  EXPECT_FALSE(mono.volumeDisabled);
  EXPECT_FALSE(mono.muteDisabled);
  const VolumeRead stereo = Read(m, 0, 1);
  EXPECT_EQ(stereo.left, 1000);
  EXPECT_EQ(stereo.right, 2000);
  EXPECT_TRUE(stereo.stereo);
  EXPECT_EQ(stereo.mute, 1);
  // The wave-in destination has a volume but no mute of its own.
  const VolumeRead dest = Read(m, 1, -1);
  EXPECT_TRUE(dest.ok);
  EXPECT_EQ(dest.left, 65535);
  EXPECT_EQ(dest.mute, -1);
  EXPECT_TRUE(dest.muteDisabled);
  EXPECT_FALSE(dest.isSelect);
  // Lines that are not there.
  EXPECT_FALSE(Read(m, 2, -1).ok);
  EXPECT_FALSE(Read(m, 1, 3).ok);
  EXPECT_FALSE(Read(m, -1, -1).ok);
  EXPECT_FALSE(Read(m, 1, -2).ok);
}

TEST_F(AudioMixer, SourceWithoutMuteReadsItsMuxItem) {
  TAudioMixer m(nullptr);
  for (int source = 0; source < 3; ++source) {
    const VolumeRead r = Read(m, 1, source);
    EXPECT_TRUE(r.isSelect) << source;
    EXPECT_EQ(r.mute, source == 0 ? 1 : 0) << source;
    EXPECT_FALSE(r.muteDisabled) << source;
    EXPECT_EQ(r.left, 32768) << source;
  }
}

TEST_F(AudioMixer, SetVolumeWritesChannelsAndMute) {
  TAudioMixer m(nullptr);
  ASSERT_TRUE(m.SetVolume(0, 1, 100, 200, 1));
  EXPECT_EQ(Values(0, 1, MIXERCONTROL_CONTROLTYPE_VOLUME), (std::vector<uint32_t>{100, 200}));
  EXPECT_EQ(Values(0, 1, MIXERCONTROL_CONTROLTYPE_MUTE), std::vector<uint32_t>{1});
  // Right -1: the same as left.
  ASSERT_TRUE(m.SetVolume(0, 1, 300, -1, -1));
  EXPECT_EQ(Values(0, 1, MIXERCONTROL_CONTROLTYPE_VOLUME), (std::vector<uint32_t>{300, 300}));
  EXPECT_EQ(Values(0, 1, MIXERCONTROL_CONTROLTYPE_MUTE), std::vector<uint32_t>{1});
  // Everything -1: nothing changes, and the line exists.
  const auto before = Values(0, 1, MIXERCONTROL_CONTROLTYPE_VOLUME);
  EXPECT_TRUE(m.SetVolume(0, 1, -1, -1, -1));
  EXPECT_EQ(Values(0, 1, MIXERCONTROL_CONTROLTYPE_VOLUME), before);
  EXPECT_EQ(Values(0, 1, MIXERCONTROL_CONTROLTYPE_MUTE), std::vector<uint32_t>{1});
  // The destination line itself.
  ASSERT_TRUE(m.SetVolume(0, -1, 5, 6, 1));
  EXPECT_EQ(Values(0, -1, MIXERCONTROL_CONTROLTYPE_VOLUME), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(Values(0, -1, MIXERCONTROL_CONTROLTYPE_MUTE), std::vector<uint32_t>{1});
  // A destination without mute: only the volume is written, nothing is selected.
  ASSERT_TRUE(m.SetVolume(1, -1, 7, 8, 1));
  EXPECT_EQ(Values(1, -1, MIXERCONTROL_CONTROLTYPE_MUX), (std::vector<uint32_t>{1, 0, 0}));
  EXPECT_FALSE(m.SetVolume(3, -1, 1, 1, 1));
  EXPECT_FALSE(m.SetVolume(1, 3, 1, 1, 1));
  EXPECT_FALSE(m.SetVolume(1, -5, 1, 1, 1));
}

TEST_F(AudioMixer, SelectUnderMuxClearsTheOthers) {
  TAudioMixer m(nullptr);
  ASSERT_TRUE(m.SetVolume(1, 2, -1, -1, 1));
  EXPECT_EQ(Values(1, -1, MIXERCONTROL_CONTROLTYPE_MUX), (std::vector<uint32_t>{0, 0, 1}));
  ASSERT_TRUE(m.SetVolume(1, 1, -1, -1, 1));
  EXPECT_EQ(Values(1, -1, MIXERCONTROL_CONTROLTYPE_MUX), (std::vector<uint32_t>{0, 1, 0}));
  EXPECT_EQ(Read(m, 1, 1).mute, 1);
  EXPECT_EQ(Read(m, 1, 2).mute, 0);
}

MixerConfig MixerDestinationConfig(uint32_t flags = MIXERCONTROL_CONTROLF_UNIFORM,
                                   std::vector<uint32_t> values = {1, 0, 1}) {
  return Mixer({WaveIn({Vol({65535, 65535}), List(MIXERCONTROL_CONTROLTYPE_MIXER, values, flags)},
                      {Mic("Microphone", {Vol({10000})}), LineIn("Line In", {Vol({20000, 20000})}),
                       LineIn("Aux", {Vol({30000, 30000})})})});
}

TEST_F(AudioMixer, SelectUnderMixerSetsOnlyItsItem) {
  Configure({MixerDestinationConfig()});
  TAudioMixer m(nullptr);
  EXPECT_EQ(Read(m, 0, 0).mute, 1);
  EXPECT_EQ(Read(m, 0, 1).mute, 0);
  EXPECT_TRUE(Read(m, 0, 1).isSelect);
  ASSERT_TRUE(m.SetVolume(0, 1, -1, -1, 1));
  EXPECT_EQ(Values(0, -1, MIXERCONTROL_CONTROLTYPE_MIXER), (std::vector<uint32_t>{1, 1, 1}));
  ASSERT_TRUE(m.SetVolume(0, 0, -1, -1, 0));
  EXPECT_EQ(Values(0, -1, MIXERCONTROL_CONTROLTYPE_MIXER), (std::vector<uint32_t>{0, 1, 1}));
}

// A list control kept per channel: its item entries are channel x item, and
// the search looks at the last channel's entry of every item, to the end.
TEST_F(AudioMixer, PerChannelListIsSearchedOverAllEntries) {
  Configure({MixerDestinationConfig(0, {0, 0, 0, 0, 0, 1})});
  TAudioMixer m(nullptr);
  // Line In and Aux are stereo, so their queries use two channels.
  const VolumeRead aux = Read(m, 0, 2);
  EXPECT_TRUE(aux.isSelect);
  EXPECT_EQ(aux.mute, 1);
  EXPECT_EQ(Read(m, 0, 1).mute, 0);
  EXPECT_TRUE(Read(m, 0, 1).isSelect);
  ASSERT_TRUE(m.SetVolume(0, 1, -1, -1, 1));
  EXPECT_EQ(Values(0, -1, MIXERCONTROL_CONTROLTYPE_MIXER), (std::vector<uint32_t>{0, 0, 0, 1, 0, 1}));
}

TEST_F(AudioMixer, ListThatDoesNotNameTheLineIsPassedOver) {
  // The first list names only the microphone; the second lists all three.
  MixerConfig cfg = Mixer({WaveIn(
      {List(MIXERCONTROL_CONTROLTYPE_MIXER, {1}, MIXERCONTROL_CONTROLF_UNIFORM, {0}),
       List(MIXERCONTROL_CONTROLTYPE_MUX, {0, 1, 0})},
      {Mic("Microphone", {Vol({1})}), LineIn("Line In", {Vol({2, 2})}), LineIn("Aux", {Vol({3, 3})})})});
  Configure({cfg});
  TAudioMixer m(nullptr);
  EXPECT_EQ(Read(m, 0, 1).mute, 1);  // read from the MUX
  EXPECT_EQ(Read(m, 0, 0).mute, 1);  // from the first list
  // Writing takes only the first MUX or MIXER control, whether or not it
  // names the line: the line-in is not in it, so nothing is selected.
  ASSERT_TRUE(m.SetVolume(0, 2, -1, -1, 1));
  EXPECT_EQ(Values(0, -1, MIXERCONTROL_CONTROLTYPE_MUX), (std::vector<uint32_t>{0, 1, 0}));
}

TEST_F(AudioMixer, MultipleItemControlsAreNeverVolumeOrMute) {
  MixerControlConfig multiVol = Vol({1, 2}, MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE);
  multiVol.Items = {0, 1};
  MixerControlConfig multiMute = Mute(1, MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE);
  multiMute.Items = {0, 1};
  multiMute.Values = {1, 1};
  Configure({Mixer({Speakers({multiVol, multiMute, Vol({500, 600}), Mute(0)},
                             {LineIn("Line In", {multiVol, Vol({700, 800})})})})});
  TAudioMixer m(nullptr);
  const VolumeRead d = Read(m, 0, -1);
  EXPECT_EQ(d.left, 500);
  EXPECT_EQ(d.right, 600);
  EXPECT_EQ(d.mute, 0);
  const VolumeRead s = Read(m, 0, 0);
  EXPECT_EQ(s.left, 700);
  EXPECT_EQ(s.mute, -1);  // no mute of its own and no list on the destination
  EXPECT_FALSE(s.isSelect);
  ASSERT_TRUE(m.SetVolume(0, -1, 9, 9, 1));
  std::vector<uint32_t> v;
  devices.Mixer().GetValues({0, 0, -1, 0}, v);
  EXPECT_EQ(v, (std::vector<uint32_t>{1, 2}));  // the multiple-item volume kept its values
  devices.Mixer().GetValues({0, 0, -1, 1}, v);
  EXPECT_EQ(v, (std::vector<uint32_t>{1, 1}));
  devices.Mixer().GetValues({0, 0, -1, 2}, v);
  EXPECT_EQ(v, (std::vector<uint32_t>{9, 9}));
  devices.Mixer().GetValues({0, 0, -1, 3}, v);
  EXPECT_EQ(v, std::vector<uint32_t>{1});
}

TEST_F(AudioMixer, DisabledFlags) {
  MixerControlConfig vol = Vol({1, 1}, MIXERCONTROL_CONTROLF_DISABLED);
  MixerControlConfig mute = Mute(1, MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_DISABLED);
  Configure({Mixer({Speakers({vol, mute}, {LineIn("Line In", {Vol({2, 2}), Mute(0)})})})});
  TAudioMixer m(nullptr);
  const VolumeRead d = Read(m, 0, -1);
  EXPECT_TRUE(d.volumeDisabled);
  EXPECT_TRUE(d.muteDisabled);
  const VolumeRead s = Read(m, 0, 0);
  EXPECT_FALSE(s.volumeDisabled);
  EXPECT_FALSE(s.muteDisabled);
}

TEST_F(AudioMixer, MoreThanTwoChannelsKeepTheRest) {
  Configure({Mixer({Line(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 3, "Surround", {Vol({1, 2, 3})})})});
  TAudioMixer m(nullptr);
  ASSERT_TRUE(m.SetVolume(0, -1, 10, 20, -1));
  EXPECT_EQ(Values(0, -1, MIXERCONTROL_CONTROLTYPE_VOLUME), (std::vector<uint32_t>{10, 20, 3}));
  const VolumeRead r = Read(m, 0, -1);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 20);
  EXPECT_TRUE(r.stereo);
}

TEST_F(AudioMixer, FailedQueriesLeaveEntriesOut) {
  MixerConfig cfg = orvix::DefaultMixerConfig();
  Configure({cfg});
  orvix::MixerFailures& f = devices.Mixer().Failures(0);
  f.LineInfo.insert({0, -1});   // the speakers are left out
  f.LineInfo.insert({1, 0});    // so is the recording microphone
  f.LineControls.insert({1, 1});  // line-in without controls
  TAudioMixer m(nullptr);
  ASSERT_EQ(m.Destinations()->Count(), 1);
  TMixerDestination* rec = m.Destinations()->Get(0);
  EXPECT_EQ(rec->LineInfo.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
  ASSERT_EQ(rec->Connections->Count(), 2);
  // List index 0 is source 1 now.
  EXPECT_EQ(MixerFieldText(rec->Connections->Get(0)->LineInfo.szName, 64), "Line In");
  EXPECT_EQ(rec->Connections->Get(0)->LineInfo.dwSource, 1u);
  EXPECT_EQ(rec->Connections->Get(0)->LineControls->Count(), 0);
  EXPECT_EQ(rec->Connections->Get(1)->LineControls->Count(), 1);
  const VolumeRead r = Read(m, 0, 0);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.left, -1);  // no controls to read
  EXPECT_EQ(r.mute, 0);   // the MUX still knows the line
  EXPECT_TRUE(r.isSelect);
}

TEST_F(AudioMixer, FailedValueReadsSkipTheControl) {
  Configure({orvix::DefaultMixerConfig()});
  TAudioMixer m(nullptr);
  devices.Mixer().Failures(0).ControlDetails.insert({1, 0});
  const VolumeRead r = Read(m, 1, 0);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.mute, 1);
  devices.Mixer().Failures(0).ListText.insert({1, -1});
  const VolumeRead noNames = Read(m, 1, 0);
  EXPECT_EQ(noNames.mute, -1);
  EXPECT_FALSE(noNames.isSelect);
  // With the item names gone a select write finds nothing and writes nothing.
  ASSERT_TRUE(m.SetVolume(1, 1, -1, -1, 1));
  EXPECT_EQ(Values(1, -1, MIXERCONTROL_CONTROLTYPE_MUX), (std::vector<uint32_t>{1, 0, 0}));
}

TEST_F(AudioMixer, SetMixerIdReopens) {
  MixerConfig second = Mixer({WaveIn({}, {Mic("Mic 2", {Vol({5})})})});
  second.ProductName = "Second";
  second.Mid = 7;
  Configure({orvix::DefaultMixerConfig(), second});
  TAudioMixer m(nullptr);
  EXPECT_EQ(m.DeviceCount(), 2);
  EXPECT_EQ(m.MixerId(), 0);
  m.SetMixerId(1);
  EXPECT_EQ(m.MixerId(), 1);
  EXPECT_EQ(m.ProductName(), "Second");
  EXPECT_EQ(m.Manufacturer(), "7 = Unknown");
  EXPECT_EQ(m.NumberOfLine(), 1);
  ASSERT_EQ(m.Destinations()->Count(), 1);
  EXPECT_EQ(m.Destinations()->Get(0)->Connections->Count(), 1);
  EXPECT_EQ(devices.Mixer().OpenHandles(), 1u);
  for (int bad : {2, -1, 100}) {
    m.SetMixerId(bad);
    EXPECT_EQ(m.MixerId(), 1) << bad;
  }
  // A failed open of another device leaves no mixer, and keeps the texts.
  devices.Mixer().Failures(0).Opens = 3;
  m.SetMixerId(0);
  EXPECT_EQ(m.MixerId(), -1);
  EXPECT_EQ(m.Destinations()->Count(), 0);
  EXPECT_EQ(m.ProductName(), "Second");
  EXPECT_EQ(devices.Mixer().OpenHandles(), 0u);
  m.CloseMixer();
  EXPECT_EQ(m.Destinations(), nullptr);
}

TEST(PointerList, FreesItemsInOrderOnClear) {
  std::vector<int> freed;
  int a = 1, b = 2, c = 3;
  {
    TPointerList list;
    list.FreeItem = [&](void* p) { freed.push_back(*static_cast<int*>(p)); };
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    EXPECT_EQ(list.Add(&c), 2);
    EXPECT_EQ(list.Get(1), &b);
    EXPECT_EQ(list.Get(3), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
    list.Add(&a);
  }
  EXPECT_EQ(freed, (std::vector<int>{1, 2, 3, 1}));  // the destructor clears too
  TPointerList plain;  // without a free handler nothing is freed
  plain.Add(&a);
  plain.Clear();
  EXPECT_EQ(a, 1);
}

}  // namespace
