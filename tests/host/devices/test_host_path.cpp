// The platform finds the devices through the kit's host when none are
// installed directly, and orvix-host's script functions drive the same
// devices from Lua.
#include <gtest/gtest.h>

#include <fstream>

#include "Tools.h"
#include "host/devices/Devices.h"
#include "platform/dxlib/DXLib.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win/MMSystem.h"

namespace {

using testtools::Quote;
using testtools::ScratchDir;
using testtools::Shell;

class DeviceHost : public moa::IHost {
 public:
  moa::IMovie* ActiveMovie() override { return nullptr; }
  bool IsAuthoring() override { return false; }
  void PrintMessage(const std::string&) override {}
  moa::IHostDevices* Devices() override { return &devices; }
  orvix::Devices devices{orvix::ClockMode::Virtual};
};

TEST(HostPath, PlatformForwardsToTheKitsHost) {
  SetPlatformDevices(nullptr);
  DeviceHost host;
  DXSetHost(&host, "");
  EXPECT_EQ(PlatformDevices(), &host.devices);
  EXPECT_EQ(mixerGetNumDevs(), 1u);
  EXPECT_EQ(mciSendString("open new type waveaudio alias h", nullptr, 0, nullptr), 0u);
  EXPECT_EQ(host.devices.Wave().DeviceCount(), 1u);
  int fired = 0;
  {
    TTimer t(nullptr);
    t.SetInterval(10);
    t.SetOnTimer([&](TObject*) { ++fired; });
    host.devices.RunFor(100);
  }
  EXPECT_EQ(fired, 10);
  // Devices installed directly come first.
  orvix::Devices mine(orvix::ClockMode::Virtual);
  SetPlatformDevices(&mine);
  EXPECT_EQ(PlatformDevices(), &mine);
  SetPlatformDevices(nullptr);
  DXSetHost(nullptr, "");
  EXPECT_EQ(PlatformDevices(), nullptr);
}

std::string HostProgram() {
  const char* build = std::getenv("ORVIX_BUILD_DIR");
  return std::string(build ? build : ".") + "/host/orvix-host";
}

TEST(HostScripts, DeviceFunctions) {
  ScratchDir dir;
  const std::string script = dir.File("devices.lua");
  std::ofstream(script) << R"(
local out = {}
local function put(...) local t = {} for i = 1, select('#', ...) do t[#t+1] = tostring(select(i, ...)) end out[#out+1] = table.concat(t, " ") end
put(clockMode())
local t0 = tickCount()
wait(2500)
put(tickCount() - t0)
put(setSoundInput{type="silence"}, soundInput().type)
put(setSoundInput{type="tone", frequency=0})
put(setSoundInput{type="file", file="/nonexistent.wav"})
put(setSoundInput{type="tone", frequency=880, amplitude=0.25}, soundInput().frequency)
put(table.concat(mixerGet("Recording Control", nil, "mux"), ","))
put(mixerSet("Recording Control", nil, "mux", {0, 0, 1}))
put(table.concat(mixerGet(1, nil, 1), ","))
put(mixerSet("Recording Control", "Microphone", "volume", 70000))
put(table.concat(mixerGet("Recording Control", "Microphone", "volume"), ","))
put(mixerSet("Recording Control", "Microphone", "mute", 1))
put(mixerGet("Recording Control", "Nobody", "volume"))
setWaveOutVolume(1000, 2000)
put(waveOutVolume())
setMixers({})
put(mixerLines())
setMixers()
put(#mixerLines(), mixerLines()[2].sources[3].name)
put(failMixerOpens(2))
put(pcall(wait, -1))
put(#mciDevices())
io.write(table.concat(out, "\n"), "\n")
)";
  int status = -1;
  const std::string got = Shell(Quote(HostProgram()) + " --virtual-clock " + Quote(script) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << got;
  EXPECT_EQ(got,
            "virtual\n"
            "2500\n"
            "true silence\n"
            "nil a tone needs a frequency above 0 and an amplitude of 0 to 1\n"
            "nil not a PCM WAV file: /nonexistent.wav\n"
            "true 880.0\n"
            "1,0,0\n"
            "true\n"
            "0,0,1\n"
            "true\n"
            "65535\n"
            "nil the line has no mute control\n"
            "nil no line named \"Nobody\"\n"
            "1000 2000\n"
            "nil no such mixer\n"
            "2 CD Audio\n"
            "true\n"
            "false wait: a negative time\n"
            "0\n");
}

TEST(HostScripts, RealClockByDefault) {
  ScratchDir dir;
  const std::string script = dir.File("clock.lua");
  std::ofstream(script) << "io.write(clockMode(), '\\n')\n";
  EXPECT_EQ(Shell(Quote(HostProgram()) + " " + Quote(script) + " 2>&1"), "real\n");
}

}  // namespace
