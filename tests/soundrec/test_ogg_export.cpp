// The asset's Ogg export: SaveRecordToOgg of a loaded sox file, its
// EncodeProgress events on the host's thread while a due timer of the host's
// fires and the clock stands, a second export or a command that would replace the recording
// from inside a progress handler, and failures that answer 0 and leave no
// file.
#include <filesystem>

#include <functional>
#include <thread>

#include "SoundRecFixture.h"
#include "platform/vcl/ExtCtrls.h"
#include "soundrec/AudioVorbis.h"
#include "tests/support/TestSupport.h"

namespace srtest {
namespace {

using namespace orvix::test;

// Keeps each event with the thread it arrived on, and lets a test act from
// inside the handler.
class ThreadSink final : public moa::ISpriteHost {
 public:
  void CallHandler(const std::string& handler, const std::vector<moa::Value>& args, moa::Value&) override {
    Handlers.push_back(handler);
    Values.push_back(args.empty() ? -1 : args[0].integer);
    Threads.push_back(std::this_thread::get_id());
    if (OnEvent) OnEvent();
  }
  std::vector<std::string> Handlers;
  std::vector<int64_t> Values;
  std::vector<std::thread::id> Threads;
  std::function<void()> OnEvent;
};

class OggExport : public SoundRec {
 protected:
  void SetUp() override {
    if (!ToolInstalled("sox") || !ToolInstalled("ogginfo")) GTEST_SKIP() << "sox or ogginfo is not installed";
    AudioVorbisInitialize();
    SoundRec::SetUp();
  }
  void TearDown() override {
    SoundRec::TearDown();
    AudioVorbisFinalize();
  }
  // One second of 16-bit stereo at 44100 Hz: six blocks of the reader.
  void LoadTone() {
    const std::string wav = Dir.File("tone.wav");
    RunChecked("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(wav) + " synth 1 sine 440 sine 880 vol 0.5");
    ASSERT_EQ(Call("LoadFromFile", {Text(wav)}).integer, 1);
  }
  void AddSprite() {
    moa::IObject* obj = Rec->NewSprite(&Events);
    ASSERT_NE(obj, nullptr);
    Sprite.reset(obj);
  }
  bool ValidOgg(const std::string& file) {
    return std::filesystem::exists(file) && RunCommand("ogginfo " + ShellQuote(file) + " >/dev/null").ExitCode == 0;
  }

  TempDir Dir;
  ThreadSink Events;
};

TEST_F(OggExport, ProgressReachesTheSpriteOnTheHostThread) {
  LoadTone();
  AddSprite();
  Host.Authoring = true;
  // A timer of the host's that is due fires while the worker encodes; the
  // encoding itself takes no time on the virtual clock, so it fires once.
  int ticks = 0;
  TTimer timer(nullptr);
  timer.SetInterval(5);
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  const uint64_t due = Devices.Loop().Now() + 5;
  Devices.Loop().SetVirtualNow(due);
  const std::string ogg = Dir.File("out.ogg");
  EXPECT_EQ(Call("SaveRecordToOgg", {Text(ogg)}).integer, 1);
  timer.SetEnabled(false);
  EXPECT_TRUE(ValidOgg(ogg));
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(Devices.Loop().Now(), due);
  // 176400 bytes in blocks of 32768: 19, 37, 56, 74, 93, then 100.
  EXPECT_EQ(Events.Values, (std::vector<int64_t>{19, 37, 56, 74, 93, 100}));
  for (const std::string& h : Events.Handlers) EXPECT_EQ(h, "EncodeProgress");
  for (auto t : Events.Threads) EXPECT_EQ(t, std::this_thread::get_id());
  EXPECT_EQ(Host.Messages, (std::vector<std::string>{"Calling dll to encode Ogg Vorbis\n", "Ogg finished\n"}));

  // SaveRecordToOggEx with a quality, and without a sprite: no events.
  Sprite.reset();
  Events.Values.clear();
  const std::string ex = Dir.File("ex.ogg");
  EXPECT_EQ(Call("SaveRecordToOggEx", {Text(ex), Int(64000)}).integer, 1);
  EXPECT_TRUE(ValidOgg(ex));
  EXPECT_TRUE(Events.Values.empty());
}

TEST_F(OggExport, NothingReplacesTheRecordingDuringAnExport) {
  LoadTone();
  AddSprite();
  const std::string other = Dir.File("other.wav");
  RunChecked("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(other) + " synth 0.2 sine 300");
  const std::string second = Dir.File("second.ogg");
  std::vector<int64_t> answers;
  Events.OnEvent = [&] {
    if (!answers.empty()) return;
    answers.push_back(Call("SaveRecordToOgg", {Text(second)}).integer);
    answers.push_back(Call("LoadFromFile", {Text(other)}).integer);
    Call("StartRecord");
    answers.push_back(Call("GetStatus").text == "Stopped");
    Call("Reset");
    answers.push_back(Call("GetStatus").text == "Stopped");
  };
  const std::string first = Dir.File("first.ogg");
  EXPECT_EQ(Call("SaveRecordToOgg", {Text(first)}).integer, 1);
  EXPECT_EQ(answers, (std::vector<int64_t>{0, 0, 1, 1}));
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(ValidOgg(first));
  EXPECT_EQ(Events.Values.back(), 100);
  // Once the export has ended the commands work again.
  EXPECT_EQ(Call("LoadFromFile", {Text(other)}).integer, 1);
  EXPECT_EQ(Call("SaveRecordToOgg", {Text(second)}).integer, 1);
  EXPECT_TRUE(ValidOgg(second));
}

TEST_F(OggExport, FailuresAnswerZeroAndLeaveNoFile) {
  Host.Authoring = true;
  const std::string none = Dir.File("none.ogg");
  EXPECT_EQ(Call("SaveRecordToOgg", {Text(none)}).integer, 0) << "no recording yet";
  EXPECT_FALSE(std::filesystem::exists(none));
  EXPECT_EQ(Host.Messages.back(), "Error encoding Ogg Vorbis\n");

  LoadTone();
  AddSprite();
  const std::string unwritable = Dir.File("missing/folder/x.ogg");
  EXPECT_EQ(Call("SaveRecordToOgg", {Text(unwritable)}).integer, 0);
  EXPECT_FALSE(std::filesystem::exists(unwritable));
  EXPECT_TRUE(Events.Values.empty()) << "nothing was encoded";

  const std::string kept = Dir.File("kept.ogg");
  WriteFileBytes(kept, std::string("old contents"));
  AudioVorbisFinalize();
  Host.Messages.clear();
  EXPECT_EQ(Call("SaveRecordToOgg", {Text(kept)}).integer, 0) << "the libraries are gone";
  EXPECT_EQ(Host.Messages, (std::vector<std::string>{"Calling dll to encode Ogg Vorbis\n",
                                                     "Error encoding Ogg Vorbis\n"}));
  EXPECT_EQ(ReadFileBytes(kept).size(), 12u);

  // Arguments that name no file.
  EXPECT_EQ(Call("SaveRecordToOgg", {Int(3)}).integer, 0);
  EXPECT_EQ(Call("SaveRecordToOgg").integer, 0);
}

}  // namespace
}  // namespace srtest
