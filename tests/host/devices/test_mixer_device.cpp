// The simulated mixer through the platform's mixer calls: records, lines,
// controls, values and item names, notifications, and queries made to fail.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/devices/Devices.h"
#include "platform/vcl/Forms.h"
#include "platform/win/MMSystem.h"

namespace {

class MixerDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlatformDevices(&devices);
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  }
  void TearDown() override {
    mixerClose(mixer);
    SetPlatformDevices(nullptr);
  }
  HMIXEROBJ obj() const { return reinterpret_cast<HMIXEROBJ>(mixer); }

  MIXERLINE Line(DWORD dest, int source) {
    MIXERLINE l{};
    l.cbStruct = sizeof l;
    l.dwDestination = dest;
    l.dwSource = source < 0 ? 0 : DWORD(source);
    EXPECT_EQ(mixerGetLineInfo(obj(), &l, source < 0 ? MIXER_GETLINEINFOF_DESTINATION
                                                      : MIXER_GETLINEINFOF_SOURCE),
              MMSYSERR_NOERROR);
    return l;
  }
  std::vector<MIXERCONTROL> Controls(const MIXERLINE& l) {
    std::vector<MIXERCONTROL> c(l.cControls);
    MIXERLINECONTROLS lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = l.dwLineID;
    lc.cControls = l.cControls;
    lc.cbmxctrl = sizeof(MIXERCONTROL);
    lc.pamxctrl = c.data();
    EXPECT_EQ(mixerGetLineControls(obj(), &lc, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR);
    return c;
  }
  MMRESULT Values(const MIXERCONTROL& c, DWORD channels, std::vector<DWORD>& v, bool set = false) {
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = c.dwControlID;
    d.cChannels = channels;
    const DWORD items = (c.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? c.cMultipleItems : 0;
    d.cMultipleItems = items;
    if (!set) v.assign(size_t(channels) * (items ? items : 1), 0xDEAD);
    d.cbDetails = sizeof(DWORD);
    d.paDetails = v.data();
    return set ? mixerSetControlDetails(obj(), &d, MIXER_SETCONTROLDETAILSF_VALUE)
               : mixerGetControlDetails(obj(), &d, MIXER_GETCONTROLDETAILSF_VALUE);
  }

  orvix::Devices devices{orvix::ClockMode::Virtual};
  HMIXER mixer = nullptr;
};

TEST_F(MixerDevice, DefaultMixerLooksLikeASoundCard) {
  EXPECT_EQ(mixerGetNumDevs(), 1u);
  MIXERCAPS caps;
  std::memset(&caps, 0xCC, sizeof caps);
  ASSERT_EQ(mixerGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.wMid, 1);
  EXPECT_EQ(caps.cDestinations, 2u);
  EXPECT_STREQ(caps.szPname, "Orvix Simulated Mixer");
  // By handle as well as by index.
  MIXERCAPS byHandle{};
  ASSERT_EQ(mixerGetDevCaps(reinterpret_cast<UINT_PTR>(mixer), &byHandle, sizeof byHandle), MMSYSERR_NOERROR);
  EXPECT_EQ(std::memcmp(&caps, &byHandle, sizeof caps), 0);

  struct Expect {
    int dest, source;
    DWORD type, channels, connections;
    const char* name;
    std::vector<DWORD> controlTypes;
  };
  const DWORD VOL = MIXERCONTROL_CONTROLTYPE_VOLUME, MUTE = MIXERCONTROL_CONTROLTYPE_MUTE,
              MUX = MIXERCONTROL_CONTROLTYPE_MUX;
  const Expect lines[] = {
      {0, -1, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, 4, "Volume Control", {VOL, MUTE}},
      {0, 0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, 0, "Wave", {VOL, MUTE}},
      {0, 3, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, 0, "Microphone", {VOL, MUTE}},
      {1, -1, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, 3, "Recording Control", {VOL, MUX}},
      {1, 0, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, 0, "Microphone", {VOL}},
      {1, 1, MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, 0, "Line In", {VOL}},
      {1, 2, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, 0, "CD Audio", {VOL}},
  };
  for (const Expect& e : lines) {
    const std::string label = std::to_string(e.dest) + "/" + std::to_string(e.source);
    const MIXERLINE l = Line(DWORD(e.dest), e.source);
    EXPECT_EQ(l.dwComponentType, e.type) << label;
    EXPECT_EQ(l.cChannels, e.channels) << label;
    EXPECT_EQ(l.cConnections, e.connections) << label;
    EXPECT_STREQ(l.szName, e.name) << label;
    EXPECT_EQ(l.dwDestination, DWORD(e.dest)) << label;
    EXPECT_EQ((l.fdwLine & MIXERLINE_LINEF_SOURCE) != 0, e.source >= 0) << label;
    const auto controls = Controls(l);
    std::vector<DWORD> types;
    for (const auto& c : controls) {
      types.push_back(c.dwControlType);
      EXPECT_EQ(c.cbStruct, sizeof(MIXERCONTROL));
    }
    EXPECT_EQ(types, e.controlTypes) << label;
  }
  // Every line and control has its own identifier.
  EXPECT_NE(Line(1, 0).dwLineID, Line(0, 3).dwLineID);
  EXPECT_NE(Controls(Line(1, 0))[0].dwControlID, Controls(Line(0, 3))[0].dwControlID);
}

TEST_F(MixerDevice, MuxValuesAndItemNames) {
  const MIXERLINE dest = Line(1, -1);
  const MIXERCONTROL mux = Controls(dest)[1];
  ASSERT_EQ(mux.dwControlType, MIXERCONTROL_CONTROLTYPE_MUX);
  EXPECT_TRUE(mux.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM);
  EXPECT_TRUE(mux.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE);
  ASSERT_EQ(mux.cMultipleItems, 3u);
  std::vector<DWORD> v;
  ASSERT_EQ(Values(mux, 1, v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, (std::vector<DWORD>{1, 0, 0}));  // the microphone is the recording source

  std::vector<MIXERCONTROLDETAILS_LISTTEXT> names(3);
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwControlID = mux.dwControlID;
  d.cChannels = 1;
  d.cMultipleItems = 3;
  d.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXT);
  d.paDetails = names.data();
  ASSERT_EQ(mixerGetControlDetails(obj(), &d, MIXER_GETCONTROLDETAILSF_LISTTEXT), MMSYSERR_NOERROR);
  const char* expected[] = {"Microphone", "Line In", "CD Audio"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(names[size_t(i)].szName, expected[i]);
    EXPECT_EQ(names[size_t(i)].dwParam1, Line(1, i).dwLineID);
    EXPECT_EQ(names[size_t(i)].dwParam2, Line(1, i).dwComponentType);
  }

  // A single-select list takes exactly one item.
  std::vector<DWORD> none{0, 0, 0}, two{1, 1, 0}, line{0, 1, 0};
  EXPECT_NE(Values(mux, 1, none, true), MMSYSERR_NOERROR);
  EXPECT_NE(Values(mux, 1, two, true), MMSYSERR_NOERROR);
  ASSERT_EQ(Values(mux, 1, v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, (std::vector<DWORD>{1, 0, 0}));
  EXPECT_EQ(Values(mux, 1, line, true), MMSYSERR_NOERROR);
  ASSERT_EQ(Values(mux, 1, v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, line);
}

TEST_F(MixerDevice, VolumeChannelsAndBounds) {
  const MIXERLINE line = Line(1, 1);  // stereo line-in
  const MIXERCONTROL vol = Controls(line)[0];
  EXPECT_EQ(vol.Bounds.dwMinimum, 0u);
  EXPECT_EQ(vol.Bounds.dwMaximum, 65535u);
  std::vector<DWORD> v{1000, 70000};  // the right value is past the maximum
  ASSERT_EQ(Values(vol, 2, v, true), MMSYSERR_NOERROR);
  ASSERT_EQ(Values(vol, 2, v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, (std::vector<DWORD>{1000, 65535}));
  // One channel reads and writes the control as uniform.
  std::vector<DWORD> one{1234};
  ASSERT_EQ(Values(vol, 1, one, true), MMSYSERR_NOERROR);
  ASSERT_EQ(Values(vol, 2, v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, (std::vector<DWORD>{1234, 1234}));
  // Any other channel count is refused.
  EXPECT_EQ(Values(vol, 3, v), MMSYSERR_INVALPARAM);
  // The mute is a switch: anything non-zero is on.
  const MIXERCONTROL mute = Controls(Line(0, 0))[1];
  std::vector<DWORD> on{7};
  ASSERT_EQ(Values(mute, 1, on, true), MMSYSERR_NOERROR);
  ASSERT_EQ(Values(mute, 1, v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, std::vector<DWORD>{1});
}

TEST_F(MixerDevice, MalformedQueriesAreRefused) {
  MIXERLINE l{};
  l.cbStruct = 100;
  EXPECT_EQ(mixerGetLineInfo(obj(), &l, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_INVALPARAM);
  l.cbStruct = sizeof l;
  l.dwDestination = 2;
  EXPECT_EQ(mixerGetLineInfo(obj(), &l, MIXER_GETLINEINFOF_DESTINATION), MIXERR_INVALLINE);
  l.dwDestination = 1;
  l.dwSource = 3;
  EXPECT_EQ(mixerGetLineInfo(obj(), &l, MIXER_GETLINEINFOF_SOURCE), MIXERR_INVALLINE);
  EXPECT_EQ(mixerGetLineInfo(obj(), &l, 7), MMSYSERR_INVALFLAG);
  EXPECT_EQ(mixerGetLineInfo(reinterpret_cast<HMIXEROBJ>(uintptr_t(0x7777)), &l, 0), MMSYSERR_INVALHANDLE);

  const MIXERLINE dest = Line(0, -1);
  std::vector<MIXERCONTROL> c(dest.cControls);
  MIXERLINECONTROLS lc{};
  lc.cbStruct = sizeof lc;
  lc.dwLineID = dest.dwLineID;
  lc.cControls = dest.cControls + 1;  // must be the line's count
  lc.cbmxctrl = sizeof(MIXERCONTROL);
  lc.pamxctrl = c.data();
  EXPECT_EQ(mixerGetLineControls(obj(), &lc, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_INVALPARAM);
  lc.cControls = dest.cControls;
  lc.cbmxctrl = 100;
  EXPECT_EQ(mixerGetLineControls(obj(), &lc, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_INVALPARAM);
  lc.cbmxctrl = sizeof(MIXERCONTROL);
  lc.dwLineID = 0x12345;
  EXPECT_EQ(mixerGetLineControls(obj(), &lc, MIXER_GETLINECONTROLSF_ALL), MIXERR_INVALLINE);

  const MIXERCONTROL mux = Controls(Line(1, -1))[1];
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwControlID = mux.dwControlID;
  d.cChannels = 1;
  d.cMultipleItems = 2;  // the control has 3
  std::vector<DWORD> v(8);
  d.cbDetails = 4;
  d.paDetails = v.data();
  EXPECT_EQ(mixerGetControlDetails(obj(), &d, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_INVALPARAM);
  d.cMultipleItems = 3;
  d.dwControlID = 9999;
  EXPECT_EQ(mixerGetControlDetails(obj(), &d, MIXER_GETCONTROLDETAILSF_VALUE), MIXERR_INVALCONTROL);
  // Item names of a control that has no items.
  const MIXERCONTROL vol = Controls(Line(1, -1))[0];
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> t(2);
  d.dwControlID = vol.dwControlID;
  d.cMultipleItems = 0;
  d.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXT);
  d.paDetails = t.data();
  EXPECT_EQ(mixerGetControlDetails(obj(), &d, MIXER_GETCONTROLDETAILSF_LISTTEXT), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mixerOpen(nullptr, 0, 0, 0, 0), MMSYSERR_INVALPARAM);
  HMIXER h;
  EXPECT_EQ(mixerOpen(&h, 1, 0, 0, 0), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(mixerClose(reinterpret_cast<HMIXER>(uintptr_t(0x7777))), MMSYSERR_INVALHANDLE);
}

TEST_F(MixerDevice, ChangesNotifyWindowsFromTheLoop) {
  std::vector<std::pair<UINT, LPARAM>> seen;
  HWND window = AllocateHWnd([&](TMessage& m) { seen.emplace_back(m.Msg, m.LParam); });
  HMIXER notified;
  ASSERT_EQ(mixerOpen(&notified, 0, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW),
            MMSYSERR_NOERROR);
  const MIXERCONTROL vol = Controls(Line(0, 0))[0];
  std::vector<DWORD> v{100, 200};
  ASSERT_EQ(Values(vol, 2, v, true), MMSYSERR_NOERROR);
  EXPECT_TRUE(seen.empty());  // only the loop delivers
  Application->ProcessMessages();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, MM_MIXM_CONTROL_CHANGE);
  EXPECT_EQ(DWORD(seen[0].second), vol.dwControlID);
  // Writing the same values again is no change.
  ASSERT_EQ(Values(vol, 2, v, true), MMSYSERR_NOERROR);
  Application->ProcessMessages();
  EXPECT_EQ(seen.size(), 1u);
  // A change the host makes (a script) notifies as well.
  const int ctl = devices.Mixer().FindControl(0, 0, 0, MIXERCONTROL_CONTROLTYPE_MUTE);
  ASSERT_TRUE(devices.Mixer().SetValues({0, 0, 0, ctl}, {1}));
  Application->ProcessMessages();
  ASSERT_EQ(seen.size(), 2u);
  // Closed before the loop ran: nobody to tell.
  v = {5, 5};
  Values(vol, 2, v, true);
  mixerClose(notified);
  Application->ProcessMessages();
  EXPECT_EQ(seen.size(), 2u);
  DeallocateHWnd(window);
}

TEST_F(MixerDevice, QueriesMadeToFail) {
  orvix::MixerFailures& f = devices.Mixer().Failures(0);
  f.LineInfo.insert({1, 1});
  f.LineControls.insert({0, -1});
  f.ControlDetails.insert({1, 0});
  f.ListText.insert({1, -1});
  f.Opens = 2;
  MIXERLINE l{};
  l.cbStruct = sizeof l;
  l.dwDestination = 1;
  l.dwSource = 1;
  EXPECT_NE(mixerGetLineInfo(obj(), &l, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
  l.dwSource = 2;
  EXPECT_EQ(mixerGetLineInfo(obj(), &l, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);

  const MIXERLINE dest = Line(0, -1);
  std::vector<MIXERCONTROL> c(dest.cControls);
  MIXERLINECONTROLS lc{};
  lc.cbStruct = sizeof lc;
  lc.dwLineID = dest.dwLineID;
  lc.cControls = dest.cControls;
  lc.cbmxctrl = sizeof(MIXERCONTROL);
  lc.pamxctrl = c.data();
  EXPECT_NE(mixerGetLineControls(obj(), &lc, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR);

  std::vector<DWORD> v;
  EXPECT_NE(Values(Controls(Line(1, 0))[0], 1, v), MMSYSERR_NOERROR);
  const MIXERCONTROL mux = Controls(Line(1, -1))[1];
  EXPECT_EQ(Values(mux, 1, v), MMSYSERR_NOERROR);  // values still read
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> t(3);
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwControlID = mux.dwControlID;
  d.cChannels = 1;
  d.cMultipleItems = 3;
  d.cbDetails = sizeof t[0];
  d.paDetails = t.data();
  EXPECT_NE(mixerGetControlDetails(obj(), &d, MIXER_GETCONTROLDETAILSF_LISTTEXT), MMSYSERR_NOERROR);

  HMIXER h;
  EXPECT_NE(mixerOpen(&h, 0, 0, 0, 0), MMSYSERR_NOERROR);
  EXPECT_NE(mixerOpen(&h, 0, 0, 0, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mixerOpen(&h, 0, 0, 0, 0), MMSYSERR_NOERROR);  // the third one goes through
  mixerClose(h);
}

TEST_F(MixerDevice, NamesFillTheirFieldsWithoutTerminator) {
  orvix::MixerConfig cfg;
  cfg.ProductName = std::string(40, 'P');
  orvix::MixerLineConfig dest;
  dest.ComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
  dest.Name = std::string(64, 'N');
  dest.ShortName = std::string(20, 'S');
  cfg.Destinations = {dest};
  devices.Mixer().Configure({cfg});
  MIXERCAPS caps{};
  ASSERT_EQ(mixerGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::string(caps.szPname), std::string(31, 'P'));  // the product name keeps its terminator
  MIXERLINE l{};
  l.cbStruct = sizeof l;
  ASSERT_EQ(mixerGetLineInfo(obj(), &l, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
  EXPECT_EQ(std::string(l.szName, sizeof l.szName), std::string(64, 'N'));
  EXPECT_EQ(std::string(l.szShortName, sizeof l.szShortName), std::string(16, 'S'));
  EXPECT_EQ(l.cControls, 0u);
}

TEST_F(MixerDevice, HostViewOfTheState) {
  orvix::SimMixer& m = devices.Mixer();
  const int dest = m.FindDestination(0, "Recording Control");
  ASSERT_EQ(dest, 1);
  EXPECT_EQ(m.FindSource(0, dest, "Line In"), 1);
  EXPECT_EQ(m.FindSource(0, dest, "line in"), -1);  // exact names
  EXPECT_EQ(m.FindControl(0, dest, -1, MIXERCONTROL_CONTROLTYPE_MUX), 1);
  std::vector<uint32_t> v;
  ASSERT_TRUE(m.GetValues({0, dest, -1, 1}, v));
  EXPECT_EQ(v, (std::vector<uint32_t>{1, 0, 0}));
  EXPECT_FALSE(m.SetValues({0, dest, -1, 1}, {1, 0}));  // wrong count
  EXPECT_FALSE(m.GetValues({0, dest, 7, 0}, v));
  EXPECT_FALSE(m.GetValues({3, 0, -1, 0}, v));
}

TEST(MixerNone, NoMixerDevices) {
  orvix::Devices devices(orvix::ClockMode::Virtual);
  devices.Mixer().Configure({});
  SetPlatformDevices(&devices);
  EXPECT_EQ(mixerGetNumDevs(), 0u);
  HMIXER h;
  EXPECT_EQ(mixerOpen(&h, 0, 0, 0, 0), MMSYSERR_BADDEVICEID);
  MIXERCAPS caps{};
  EXPECT_NE(mixerGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  SetPlatformDevices(nullptr);
}

}  // namespace
