// The asset's properties and their texts, the wave-out volume, the stored
// settings, the class data and the commands' argument checks.
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "SoundRecFixture.h"
#include "host/devices/WavFile.h"

namespace srtest {
namespace {

class Bytes final : public moa::IReadStream, public moa::IWriteStream {
 public:
  bool Read(void* out, size_t n) override {
    if (n > Data.size() - Pos) return false;
    std::memcpy(out, Data.data() + Pos, n);
    Pos += n;
    return true;
  }
  bool Write(const void* p, size_t n) override {
    if (Refuse) return false;
    Data.insert(Data.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return true;
  }
  std::vector<uint8_t> Data;
  size_t Pos = 0;
  bool Refuse = false;
};

std::vector<uint8_t> Ints(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> out;
  for (int32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  return out;
}

TEST_F(SoundRec, NewAssetProperties) {
  EXPECT_EQ(Get("AudioFrequency").text, "22050");
  EXPECT_EQ(Get("AudioResolution").text, "16 bits");
  EXPECT_EQ(Get("AudioChannel").text, "mono");
  EXPECT_EQ(Get("RecordTimeLimit").integer, 0);
  EXPECT_EQ(Get("RecordTimeLimit").kind, moa::kInteger);
  EXPECT_EQ(Get("audiofrequency").text, "22050") << "symbols ignore case";
  bool handled = true;
  Get("NoSuchThing", &handled);
  EXPECT_FALSE(handled);
  EXPECT_FALSE(Set("NoSuchThing", Int(1)));
  Get("StartRecord", &handled);
  EXPECT_FALSE(handled) << "commands are not properties";
}

TEST_F(SoundRec, FormatPropertyTexts) {
  struct Case {
    const char* property;
    moa::Value value;
    const char* reads;
    int32_t TOrvixSoundRec::*field;
    int32_t stored;
  };
  const Case cases[] = {
      {"AudioFrequency", Text("8000"), "8000", &TOrvixSoundRec::SampleRate, 8000},
      {"AudioFrequency", Text("11025"), "11025", &TOrvixSoundRec::SampleRate, 11025},
      {"AudioFrequency", Text("22050"), "22050", &TOrvixSoundRec::SampleRate, 22050},
      {"AudioFrequency", Text("44100"), "44100", &TOrvixSoundRec::SampleRate, 44100},
      {"AudioFrequency", Text("8000 "), "44100", &TOrvixSoundRec::SampleRate, 44100},
      {"AudioFrequency", Text("48000"), "44100", &TOrvixSoundRec::SampleRate, 44100},
      {"AudioFrequency", Int(8000), "44100", &TOrvixSoundRec::SampleRate, 44100},
      {"AudioResolution", Text("8 bits"), "8 bits", &TOrvixSoundRec::BitsPerSample, 8},
      {"AudioResolution", Text("8 BITS"), "8 bits", &TOrvixSoundRec::BitsPerSample, 8},
      {"AudioResolution", Text("8"), "16 bits", &TOrvixSoundRec::BitsPerSample, 16},
      {"AudioResolution", Int(8), "16 bits", &TOrvixSoundRec::BitsPerSample, 16},
      {"AudioChannel", Text("MONO"), "mono", &TOrvixSoundRec::Channels, 1},
      {"AudioChannel", Text("Mono "), "stereo", &TOrvixSoundRec::Channels, 2},
      {"AudioChannel", Text("stereo"), "stereo", &TOrvixSoundRec::Channels, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " = " + c.value.text + std::to_string(c.value.integer));
    Rec = std::make_unique<TOrvixSoundRec>();
    EXPECT_TRUE(Set(c.property, c.value));
    EXPECT_EQ(Get(c.property).text, c.reads);
    EXPECT_EQ((*Rec).*(c.field), c.stored);
  }
  EXPECT_TRUE(Set("RecordTimeLimit", Int(-5)));
  EXPECT_EQ(Get("RecordTimeLimit").integer, -5);
  EXPECT_TRUE(Set("RecordTimeLimit", Real(1500.9)));
  EXPECT_EQ(Get("RecordTimeLimit").integer, 1500);
  TakeCommands();
  Set("AudioFrequency", Text("8000"));
  EXPECT_TRUE(TakeCommands().empty()) << "the format reaches the device only at the next recording";
}

TEST_F(SoundRec, VolumePercentages) {
  struct Case {
    int32_t set, reads;
  };
  const Case cases[] = {{50, 49}, {1, 0}, {99, 98}, {0, 0}, {100, 100}, {150, 100}, {-5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Devices.SetWaveOutVolume(0xFFFFFFFFu);
    ASSERT_TRUE(Set("LeftVolume", Int(c.set)));
    EXPECT_EQ(Get("LeftVolume").integer, c.reads);
    EXPECT_EQ(Get("RightVolume").integer, 100) << "the other channel keeps its word";
    EXPECT_EQ(Devices.WaveOutVolume() >> 16, 0xFFFFu);
    Devices.SetWaveOutVolume(0x12345678u);
    ASSERT_TRUE(Set("RightVolume", Int(c.set)));
    EXPECT_EQ(Get("RightVolume").integer, c.reads);
    EXPECT_EQ(Devices.WaveOutVolume() & 0xFFFFu, 0x5678u);
  }
  // Setting one channel again and again moves nothing of the other.
  Devices.SetWaveOutVolume(uint32_t(40000) << 16 | 40000);
  for (int i = 0; i < 20; ++i) Set("LeftVolume", Int(30));
  EXPECT_EQ(Devices.WaveOutVolume() >> 16, 40000u);
  Devices.SetWaveOutVolumeFails(true);
  EXPECT_EQ(Get("LeftVolume").integer, 100) << "an unreadable volume counts as full";
  EXPECT_EQ(Get("RightVolume").integer, 100);
}

TEST_F(SoundRec, StoredSettings) {
  Bytes out;
  std::string error;
  ASSERT_TRUE(Rec->WriteMemberData(out, error)) << error;
  EXPECT_EQ(out.Data, Ints({1, 1, 16, 22050}));

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int32_t channels, bits, rate;
    const char* frequencyText;
  };
  const Case cases[] = {
      {"stereo 8 bits 11025", Ints({1, 2, 8, 11025}), 2, 8, 11025, "11025"},
      {"another version", Ints({7, 2, 16, 8000}), 2, 16, 8000, "8000"},
      {"48000 kept", Ints({1, 1, 16, 48000}), 1, 16, 48000, "44100"},
      {"impossible values", Ints({1, 3, 12, 0}), 1, 16, 22050, "22050"},
      {"negative rate", Ints({1, 0, 24, -8000}), 1, 16, 22050, "22050"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rec = std::make_unique<TOrvixSoundRec>();
    Bytes in;
    in.Data = c.data;
    ASSERT_TRUE(Rec->ReadMemberData(in, error)) << error;
    EXPECT_EQ(Rec->Channels, c.channels);
    EXPECT_EQ(Rec->BitsPerSample, c.bits);
    EXPECT_EQ(Rec->SampleRate, c.rate);
    EXPECT_EQ(Get("AudioFrequency").text, c.frequencyText);
    Bytes back;
    ASSERT_TRUE(Rec->WriteMemberData(back, error));
    EXPECT_EQ(back.Data, Ints({1, c.channels, c.bits, c.rate}));
  }

  Rec = std::make_unique<TOrvixSoundRec>();
  Bytes shortData;
  shortData.Data = Ints({1, 2, 8});
  shortData.Data.push_back(0x44);
  EXPECT_FALSE(Rec->ReadMemberData(shortData, error));
  EXPECT_EQ(error, "Could not read from stream");
  Bytes refused;
  refused.Refuse = true;
  EXPECT_FALSE(Rec->WriteMemberData(refused, error));
  EXPECT_EQ(error, "Could not write to stream");
}

TEST_F(SoundRec, NewMemberIsNamed) {
  FakeMember member;
  Rec->AttachMember(&member);
  EXPECT_TRUE(Rec->InitMember());
  EXPECT_EQ(member.Name(), "OrvixSoundRec");
}

TEST_F(SoundRec, ClassData) {
  TDXAssetInfo info;
  TOrvixSoundRec::GetAssetInfo(info);
  moa::ClassRegistration reg;
  DXResetClassTable();
  DXRegisterAssetClass(TOrvixSoundRec::Record(), "{D65F7780-F8DD-4148-8EBF-69EE807B0A9B}");
  DXRegistrationEntries(&TOrvixSoundRec::Record()->Class, reg);
  DXResetClassTable();
  std::map<std::string, std::string> e(reg.entries.begin(), reg.entries.end());
  EXPECT_EQ(e["symbol"], "OrvixSoundRec");
  EXPECT_EQ(e["displayName"], "OrvixSoundRec");
  EXPECT_EQ(e["displayCategory"], "Orvix");
  EXPECT_EQ(e["iconResource"], "DXLIB_ICON");
  EXPECT_EQ(e["spriteClass"], "TOrvixSoundRecSprite");
  EXPECT_EQ(e["flags"], "41");
  EXPECT_EQ(e["assetCaps"], "50");
  EXPECT_EQ(e["defaultWidth"], "96");
  EXPECT_EQ(e["defaultHeight"], "32");
  EXPECT_EQ(e["safeForShockwave"], "1");
}

TEST_F(SoundRec, CommandNumbers) {
  const std::pair<const char*, int32_t> table[] = {
      {"StartRecord", 1},      {"Stop", 2},           {"SaveRecordToFile", 3}, {"Play", 4},
      {"AudioFrequency", 5},   {"AudioResolution", 6}, {"AudioChannel", 7},    {"Length", 8},
      {"Pause", 9},            {"Resume", 10},        {"LoadFromFile", 11},    {"Position", 12},
      {"Seek", 13},            {"LeftVolume", 14},    {"RightVolume", 15},     {"ShowMixer", 16},
      {"ShowRecordMixer", 17}, {"SaveRecordToMp3", 18}, {"GetStatus", 19},     {"Reset", 20},
      {"RecordTimeLimit", 21}, {"SaveRecordToMp3Ex", 22}, {"SaveRecordToOgg", 23},
      {"SaveRecordToOggEx", 24}, {"EncodeProgress", 0}, {"RecordFinished", 0}, {"GetDevices", 26},
      {"GetRecordVolume", 27}, {"SetRecordVolume", 28}, {"Nothing", 0}};
  for (const auto& [name, number] : table)
    EXPECT_EQ(SymbolToCommand(DXSymbolManager().StringToSymbol(name)), number) << name;
}

TEST_F(SoundRec, PropertiesAndEventsAreNotCommands) {
  for (const char* name : {"AudioFrequency", "AudioResolution", "AudioChannel", "LeftVolume",
                           "RightVolume", "RecordTimeLimit", "RecordFinished", "EncodeProgress",
                           "NoSuchCommand"}) {
    bool handled = true;
    const moa::Value r = Call(name, {}, &handled);
    EXPECT_FALSE(handled) << name;
    EXPECT_EQ(r.kind, moa::kVoid) << name;
  }
}

TEST_F(SoundRec, StatusTexts) {
  EXPECT_EQ(Call("GetStatus").text, "No sound");
  Call("StartRecord");
  EXPECT_EQ(Call("GetStatus").text, "Recording");
  Wait(600);
  Call("Stop");
  EXPECT_EQ(Call("GetStatus").text, "Recording");
  Wait(500);
  EXPECT_EQ(Call("GetStatus").text, "Stopped");
  Call("Play");
  EXPECT_EQ(Call("GetStatus").text, "Playing");
}

TEST_F(SoundRec, SaveAndLoadFiles) {
  const std::string dir = Rec->TempDir;
  const std::string target = dir + "saved.wav";
  EXPECT_EQ(Call("SaveRecordToFile", {Text(target)}).integer, 0) << "nothing recorded";
  EXPECT_EQ(Call("SaveRecordToFile").kind, moa::kInteger);
  Call("StartRecord");
  Wait(800);
  const uint32_t before = Devices.TickCount();
  moa::Value r = Call("SaveRecordToFile", {Text(target)});
  EXPECT_EQ(r.kind, moa::kInteger);
  EXPECT_EQ(r.integer, 1);
  EXPECT_EQ(Devices.TickCount() - before, 500u) << "waited for the stop";
  EXPECT_EQ(Rec->State, srIdle);
  EXPECT_EQ(Call("SaveRecordToFile").integer, 0) << "no target";
  EXPECT_EQ(Call("SaveRecordToFile", {Text(Rec->TempFile)}).integer, 0) << "onto itself";
  EXPECT_EQ(Call("SaveRecordToFile", {Text(dir + "no/such/folder/x.wav")}).integer, 0);
  EXPECT_EQ(Call("SaveRecordToFile", {Int(5)}).integer, 0) << "a number is no path";

  // Loading: the file taken as it is, the format fields untouched.
  auto rec2 = std::make_unique<TOrvixSoundRec>();
  std::swap(Rec, rec2);
  EXPECT_EQ(Call("LoadFromFile").integer, 0);
  EXPECT_EQ(Call("LoadFromFile", {Text(dir + "missing.wav")}).integer, 0);
  EXPECT_EQ(Call("LoadFromFile", {Text(target)}).integer, 1);
  EXPECT_EQ(Call("GetStatus").text, "Stopped");
  EXPECT_EQ(Call("Length").integer, 1300);
  EXPECT_EQ(Call("LoadFromFile", {Text(Rec->TempFile)}).integer, 0) << "onto itself";
  EXPECT_EQ(Call("Length").integer, 1300) << "the recording is whole";
  Call("Play");
  EXPECT_EQ(Call("LoadFromFile", {Text(target)}).integer, 0) << "while playing";
  EXPECT_EQ(Rec->State, srPlaying);
  Call("Stop");
  std::remove(target.c_str());
}

TEST_F(SoundRec, SeekArguments) {
  struct Case {
    const char* name;
    std::vector<moa::Value> args;
    int32_t seek;
  };
  const std::vector<Case> cases = {
      {"one integer", {Int(2000)}, 2000},
      {"a text", {Text("2000")}, 0},
      {"two integers", {Int(2000), Int(1)}, 0},
      {"none", {}, 0},
      {"a float", {Real(2000.0)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rec = std::make_unique<TOrvixSoundRec>();
    bool handled = false;
    const moa::Value r = Call("Seek", c.args, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(r.kind, moa::kVoid);
    EXPECT_EQ(Rec->SeekPos, c.seek);
  }
}

TEST_F(SoundRec, ExportFormsAnswerFalseAfterStopping) {
  const std::vector<std::pair<const char*, std::vector<moa::Value>>> calls = {
      {"SaveRecordToMp3", {Text("a.mp3")}},
      {"SaveRecordToMp3Ex", {Text("a.mp3"), Int(128), Text("NORMAL")}},
      {"SaveRecordToMp3", {Text("a.mp3"), Int(128)}},
      {"SaveRecordToMp3", {}},
      {"SaveRecordToOgg", {Text("a.ogg")}},
      {"SaveRecordToOggEx", {Text("a.ogg"), Text("q")}},
      {"SaveRecordToOgg", {Int(1)}},
      {"SaveRecordToOgg", {Text("a"), Int(1), Int(2)}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    Rec = std::make_unique<TOrvixSoundRec>();
    Call("StartRecord");
    Wait(300);
    bool handled = false;
    const moa::Value r = Call(name, args, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(r.kind, moa::kInteger);
    EXPECT_EQ(r.integer, 0);
    EXPECT_EQ(Rec->State, srIdle) << "the recording is stopped first";
  }
}

TEST_F(SoundRec, ResetKeepsTheFormat) {
  Set("AudioFrequency", Text("11025"));
  Set("RecordTimeLimit", Int(5000));
  Call("StartRecord");
  Wait(300);
  Call("Seek", {Int(100)});
  Call("Reset");
  EXPECT_EQ(Rec->State, srIdle);
  EXPECT_EQ(Call("GetStatus").text, "No sound");
  EXPECT_EQ(Get("RecordTimeLimit").integer, 0);
  EXPECT_EQ(Get("AudioFrequency").text, "11025");
  EXPECT_EQ(Rec->SeekPos, 0);
  EXPECT_FALSE(Rec->LimitTimer->Armed());
}

TEST_F(SoundRec, RecordingInputs) {
  EXPECT_EQ(Call("GetDevices").text, "[\"Microphone\",\"Line In\",\"CD Audio\"]");
  Devices.Mixer().Configure({});
  Rec = std::make_unique<TOrvixSoundRec>();
  const moa::Value none = Call("GetDevices");
  EXPECT_EQ(none.text, "[]");
  EXPECT_EQ(none.text.size(), 2u);
}

TEST_F(SoundRec, RecordVolumeArguments) {
  bool handled = false;
  EXPECT_EQ(Call("GetRecordVolume", {}, &handled).kind, moa::kVoid);
  EXPECT_TRUE(handled);
  EXPECT_EQ(Call("SetRecordVolume", {Text("Line In")}).kind, moa::kVoid);
  EXPECT_EQ(Call("SetRecordVolume", {Text("Line In"), Int(40)}).kind, moa::kVoid);
  const moa::Value v = Call("GetRecordVolume", {Text("Line In")});
  EXPECT_EQ(v.kind, moa::kInteger);
  EXPECT_EQ(v.integer, 39);
}

TEST_F(SoundRec, ShowMixerStartsTheVolumeControl) {
  Call("ShowMixer");
  Call("ShowRecordMixer");
  EXPECT_EQ(Host.Starts, (std::vector<std::string>{"sndvol32.exe / 5", "sndvol32.exe -R / 5"}));
}

TEST_F(SoundRec, SpriteForwardsCalls) {
  MakeSprite();
  moa::ISprite* sprite = Sprite->AsSprite();
  ASSERT_NE(sprite, nullptr);
  moa::Value r;
  EXPECT_TRUE(sprite->CallSpriteFunction("GetStatus", {}, r));
  EXPECT_EQ(r.text, "No sound");
  EXPECT_FALSE(sprite->CallSpriteFunction("AudioFrequency", {}, r));
}

}  // namespace
}  // namespace srtest
