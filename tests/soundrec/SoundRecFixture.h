// A sound recorder asset over a fresh set of simulated devices on the
// virtual clock, with every MCI command text it sends logged, a host that
// keeps the message-window lines and program starts, and a sprite host that
// keeps the events.
#pragma once

#include "platform/win/Kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/devices/Devices.h"
#include "tests/platform/dxlib/FakeHost.h"
#include "platform/dxlib/DXAsset.h"
#include "platform/win/MMSystem.h"
#include "soundrec/OrvixSoundRec.h"

namespace srtest {

class FakeHost final : public moa::IHost {
 public:
  moa::IMovie* ActiveMovie() override { return nullptr; }
  bool IsAuthoring() override { return Authoring; }
  void PrintMessage(const std::string& line) override { Messages.push_back(line); }
  moa::IHostDevices* Devices() override { return DevicesToUse; }
  void StartProgram(const std::string& commandLine, int show) override {
    Starts.push_back(commandLine + " / " + std::to_string(show));
  }
  bool Authoring = false;
  moa::IHostDevices* DevicesToUse = nullptr;
  std::vector<std::string> Messages;
  std::vector<std::string> Starts;
};

struct Event {
  std::string Handler;
  std::vector<moa::Value> Args;
};

class SpriteSink final : public moa::ISpriteHost {
 public:
  void CallHandler(const std::string& handler, const std::vector<moa::Value>& args,
                   moa::Value&) override {
    Events.push_back({handler, args});
  }
  std::vector<Event> Events;
};

class FakeMember final : public moa::ICastMember {
 public:
  int CastNumber() override { return 1; }
  int Number() override { return 1; }
  std::string Name() override { return FName; }
  void SetName(const std::string& name) override { FName = name; }
  std::string Type() override { return "OrvixSoundRec"; }
  bool GetMedia(const std::string&, const std::string&, std::vector<uint8_t>&) override { return false; }
  bool SetMedia(const std::string&, const std::string&, const std::vector<uint8_t>&, uint32_t) override {
    return false;
  }
  std::string FName = "new";
};

inline moa::Value Int(int64_t v) { return fakehost::IntValue(v); }
inline moa::Value Text(const std::string& s) { return fakehost::StringValue(s); }
inline moa::Value Real(double d) { return fakehost::FloatValue(d); }

class SoundRec : public ::testing::Test {
 protected:
  void SetUp() override {
    Devices.LogMciCommands(&Commands);
    Host.DevicesToUse = &Devices;
    SetPlatformDevices(&Devices);
    DXSetHost(&Host, "/nowhere/OrvixSoundRec.x32");
    Rec = std::make_unique<TOrvixSoundRec>();
  }
  void TearDown() override {
    Sprite.reset();
    Rec.reset();
    // What the Xtra's unload does: the process's temporary folder goes once
    // the members' recordings are gone.
    ReleaseTempPath();
    SetPlatformDevices(nullptr);
    DXSetHost(nullptr, "");
  }

  // A script call on the member: the result, and whether it was handled.
  moa::Value Call(const std::string& name, const std::vector<moa::Value>& args = {},
                  bool* handled = nullptr) {
    moa::Value result;
    const bool h = Rec->CallAssetFunction(name, args, result);
    if (handled) *handled = h;
    return result;
  }
  moa::Value Get(const std::string& name, bool* handled = nullptr) {
    moa::Value result;
    const bool h = Rec->GetProperty(name, result);
    if (handled) *handled = h;
    return result;
  }
  bool Set(const std::string& name, const moa::Value& v) { return Rec->SetProperty(name, v); }

  void MakeSprite() {
    moa::IObject* obj = Rec->NewSprite(&Sink);
    ASSERT_NE(obj, nullptr);
    Sprite.reset(obj);
  }
  void Wait(uint64_t ms) { Devices.RunFor(ms); }
  std::vector<std::string> TakeCommands() {
    std::vector<std::string> c;
    c.swap(Commands);
    return c;
  }

  std::vector<std::string> Commands;  // every MCI command text sent, before the devices go
  orvix::Devices Devices{orvix::ClockMode::Virtual};
  FakeHost Host;
  SpriteSink Sink;
  std::unique_ptr<TOrvixSoundRec> Rec;
  std::unique_ptr<moa::IObject> Sprite;
};

}  // namespace srtest
