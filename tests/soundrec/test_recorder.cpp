// The recorder and player on the virtual clock: what each command sends to
// the wave-audio device in each state, where it leaves the state and the
// timers, the events, and the recordings' exact sizes.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>

#include "SoundRecFixture.h"
#include "soundrec/OrvixSoundRecSprite.h"
#include "tests/support/TestSupport.h"

namespace srtest {
namespace {

uint64_t FileSize(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

using orvix::test::CommandText;

// The state a row starts from.
enum class Start { IdleNew, IdleRecorded, Recording, RecordingPaused, Stopping, Playing, PlayingPaused };

void Reach(SoundRec& t, Start start, TOrvixSoundRec& r, const std::function<void(uint64_t)>& wait,
           const std::function<void(const char*)>& call) {
  (void)t;
  switch (start) {
    case Start::IdleNew: break;
    case Start::IdleRecorded:
      call("StartRecord");
      wait(1000);
      call("Stop");
      wait(600);
      break;
    case Start::Recording:
      call("StartRecord");
      wait(1000);
      break;
    case Start::RecordingPaused:
      call("StartRecord");
      wait(1000);
      call("Pause");
      break;
    case Start::Stopping:
      call("StartRecord");
      wait(1000);
      call("Stop");
      break;
    case Start::Playing:
      Reach(t, Start::IdleRecorded, r, wait, call);
      call("Play");
      wait(100);
      break;
    case Start::PlayingPaused:
      Reach(t, Start::Playing, r, wait, call);
      call("Pause");
      break;
  }
}

struct Row {
  const char* name;
  Start start;
  const char* command;
  // Texts with A for the alias and F for the file.
  std::vector<std::string> sent;
  uint8_t state;
  bool stopTimer, playTimer, limitTimer;
};

// The command texts with A standing for the alias and F for the file.
const std::string kOpenNew = "OPEN NEW TYPE WAVEAUDIO ALIAS A";
const std::string kSetFormat =
    "SET A TIME FORMAT milliseconds BITSPERSAMPLE 16 CHANNELS 1 SAMPLESPERSEC 22050 ";
const std::string kRecord = "RECORD A";
const std::string kStop = "STOP A";
const std::string kSave = "SAVE A \"F\"";
const std::string kClose = "CLOSE A";
const std::string kOpenFile = "open \"F\" alias A";
const std::string kTimeFormat = "SET A TIME FORMAT milliseconds";
const std::string kPlay = "play A";
const std::string kPause = "Pause A";
const std::string kResume = "Resume A";
const std::string kLength = "Status A length";
const std::string kPosition = "Status A position";

// Substitutes alias and file only in the placeholders, never inside words.
std::string Fill(const std::string& text, const TOrvixSoundRec& r) {
  std::string out = text;
  auto replace = [&](const std::string& what, const std::string& with) {
    for (size_t pos = 0; (pos = out.find(what, pos)) != std::string::npos; pos += with.size())
      out.replace(pos, what.size(), with);
  };
  replace("\"F\"", "\"" + r.TempFile + "\"");
  // The alias stands after a command word or before "TIME", "length", "position", "to".
  if (out.size() >= 2 && out.compare(out.size() - 2, 2, " A") == 0)
    out.replace(out.size() - 1, 1, r.Alias);
  replace(" A ", " " + r.Alias + " ");
  return out;
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"idle StartRecord", Start::IdleNew, "StartRecord", {kOpenNew, kSetFormat, kRecord}, 2, false, false, false},
      {"idle Stop", Start::IdleNew, "Stop", {}, 0, false, false, false},
      // The device refuses to open a file that is not there: nothing plays.
      {"idle Play without a file", Start::IdleNew, "Play", {kOpenFile}, 0, false, false, false},
      {"idle Pause", Start::IdleNew, "Pause", {kPause}, 0, false, false, false},
      {"idle Resume", Start::IdleNew, "Resume", {kResume}, 0, false, false, false},
      {"recorded Play", Start::IdleRecorded, "Play", {kOpenFile, kTimeFormat, kPlay, kLength, kPosition}, 3, false, true, false},
      {"recorded StartRecord", Start::IdleRecorded, "StartRecord", {kOpenNew, kSetFormat, kRecord}, 2, false, false, false},
      {"recording StartRecord", Start::Recording, "StartRecord", {kStop, kSave, kClose, kOpenNew, kSetFormat, kRecord}, 2, false, false, false},
      {"recording Stop", Start::Recording, "Stop", {}, 1, true, false, false},
      {"recording Play", Start::Recording, "Play", {kStop, kSave, kClose, kOpenFile, kTimeFormat, kPlay, kLength, kPosition}, 3, false, true, false},
      {"recording Pause", Start::Recording, "Pause", {kPause}, 2, false, false, false},
      {"recording Resume without a pause", Start::Recording, "Resume", {}, 2, false, false, false},
      {"paused recording Pause again", Start::RecordingPaused, "Pause", {}, 2, false, false, false},
      {"paused recording Resume", Start::RecordingPaused, "Resume", {kResume}, 2, false, false, false},
      {"paused recording Stop", Start::RecordingPaused, "Stop", {}, 1, true, false, false},
      // The take being stopped is left to its stop timer.
      {"stopping StartRecord", Start::Stopping, "StartRecord", {}, 1, true, false, false},
      {"stopping Play", Start::Stopping, "Play", {}, 1, true, false, false},
      {"stopping Stop", Start::Stopping, "Stop", {}, 1, true, false, false},
      {"stopping Pause", Start::Stopping, "Pause", {}, 1, true, false, false},
      {"stopping Resume", Start::Stopping, "Resume", {}, 1, true, false, false},
      {"playing Stop", Start::Playing, "Stop", {kStop, kClose}, 0, false, false, false},
      {"playing Play", Start::Playing, "Play", {kStop, kClose, kOpenFile, kTimeFormat, kPlay, kLength, kPosition}, 3, false, true, false},
      {"playing Pause", Start::Playing, "Pause", {kPause}, 3, false, false, false},
      {"playing StartRecord", Start::Playing, "StartRecord", {kStop, kClose, kOpenNew, kSetFormat, kRecord}, 2, false, false, false},
      {"paused playback Resume", Start::PlayingPaused, "Resume", {kResume, kLength, kPosition}, 3, false, true, false},
      {"paused playback Pause again", Start::PlayingPaused, "Pause", {}, 3, false, false, false},
      {"paused playback Stop", Start::PlayingPaused, "Stop", {kStop, kClose}, 0, false, false, false},
  };
  return rows;
}

TEST_F(SoundRec, StateMachineTable) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    Rec = std::make_unique<TOrvixSoundRec>();
    Reach(*this, row.start, *Rec, [&](uint64_t ms) { Wait(ms); }, [&](const char* c) { Call(c); });
    TakeCommands();
    bool handled = false;
    Call(row.command, {}, &handled);
    EXPECT_TRUE(handled);
    std::vector<std::string> want;
    for (const std::string& s : row.sent) want.push_back(Fill(s, *Rec));
    EXPECT_EQ(TakeCommands(), want);
    EXPECT_EQ(int(Rec->State), int(row.state));
    EXPECT_EQ(Rec->StopTimer->Armed(), row.stopTimer);
    EXPECT_EQ(Rec->PlayTimer->Armed(), row.playTimer);
    EXPECT_EQ(Rec->LimitTimer->Armed(), row.limitTimer);
    Rec.reset();
    EXPECT_EQ(Devices.Wave().DeviceCount(), 0u) << "the destructor closes the device";
  }
}

TEST_F(SoundRec, StopTimerFinishesTheRecordingAfterHalfASecond) {
  Call("StartRecord");
  Wait(1000);
  Call("Stop");
  TakeCommands();
  Wait(499);
  EXPECT_EQ(Rec->State, srStopping);
  EXPECT_TRUE(TakeCommands().empty());
  Wait(1);
  EXPECT_EQ(Rec->State, srIdle);
  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{Fill(kStop, *Rec), Fill(kSave, *Rec), Fill(kClose, *Rec)}));
  EXPECT_EQ(Rec->Ticks, 1500u);
  EXPECT_FALSE(Rec->StopTimer->Armed());
}

TEST_F(SoundRec, TimeLimitEndsTheRecordingWithExactBytes) {
  MakeSprite();
  ASSERT_TRUE(Set("RecordTimeLimit", Int(3000)));
  Call("StartRecord");
  EXPECT_TRUE(Rec->LimitTimer->Armed());
  Wait(2999);
  EXPECT_EQ(Rec->State, srRecording);
  EXPECT_TRUE(Sink.Events.empty());
  Wait(1);
  EXPECT_EQ(Rec->State, srStopping);
  ASSERT_EQ(Sink.Events.size(), 1u);
  EXPECT_EQ(Sink.Events[0].Handler, "RecordFinished");
  ASSERT_EQ(Sink.Events[0].Args.size(), 1u);
  EXPECT_EQ(Sink.Events[0].Args[0].kind, moa::kInteger);
  EXPECT_EQ(Sink.Events[0].Args[0].integer, 3000);
  Wait(500);
  EXPECT_EQ(Rec->State, srIdle);
  EXPECT_EQ(Rec->Ticks, 3500u);
  // 3500 ms at 22050 Hz, 16 bits, mono: 77175 frames of 2 bytes after the
  // 44-byte header.
  EXPECT_EQ(FileSize(Rec->TempFile), 44u + 154350u);
  EXPECT_EQ(CommandText("python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); print(w.getnchannels(), "
                  "w.getsampwidth(), w.getframerate(), w.getnframes())\" '" + Rec->TempFile + "'"),
            "1 2 22050 77175");
  EXPECT_EQ(CommandText("soxi -s '" + Rec->TempFile + "'"), "77175");
  EXPECT_EQ(Call("Length").integer, 3500);
  Wait(10000);
  EXPECT_EQ(Sink.Events.size(), 1u);
}

TEST_F(SoundRec, EarlyStopDisarmsTheLimit) {
  MakeSprite();
  Set("RecordTimeLimit", Int(3000));
  Call("StartRecord");
  Wait(1000);
  Call("Stop");
  EXPECT_FALSE(Rec->LimitTimer->Armed());
  Wait(1000);
  Call("StartRecord");
  // The first recording's limit would have fallen 1000 ms into this one.
  Wait(2999);
  EXPECT_EQ(Rec->State, srRecording);
  EXPECT_TRUE(Sink.Events.empty());
  Wait(1);
  EXPECT_EQ(Rec->State, srStopping);
  EXPECT_EQ(Sink.Events.size(), 1u);
}

TEST_F(SoundRec, NoSpriteNoEvent) {
  Set("RecordTimeLimit", Int(500));
  Call("StartRecord");
  Wait(2000);
  EXPECT_EQ(Rec->State, srIdle);
  EXPECT_TRUE(Sink.Events.empty());
  MakeSprite();
  Sprite.reset();  // a sprite that is gone gets nothing
  Call("StartRecord");
  Wait(2000);
  EXPECT_TRUE(Sink.Events.empty());
}

TEST_F(SoundRec, PausedTimeIsLeftOutOfTheDuration) {
  Call("StartRecord");
  Wait(2000);
  Call("Pause");
  Wait(2000);
  Call("Resume");
  Wait(3000);
  Call("Stop");
  Wait(500);
  EXPECT_EQ(Rec->Ticks, 5500u);
  EXPECT_EQ(Call("Length").integer, 5500);
  TakeCommands();
  Call("Play");
  EXPECT_EQ(Rec->PlayTimer->Interval(), 5500u);
  Wait(5499);
  EXPECT_EQ(Rec->State, srPlaying);
  Wait(1);
  EXPECT_EQ(Rec->State, srIdle);
}

TEST_F(SoundRec, PauseAndResumeMistakesKeepTheDuration) {
  struct Case {
    const char* name;
    std::vector<const char*> between;  // calls 1000 ms apart after the start
    uint32_t ticks;
  };
  const Case cases[] = {
      {"resume without pause", {"Resume"}, 2500},
      {"two pauses", {"Pause", "Pause", "Resume"}, 3500 - 1000},
      {"stopped while paused", {"Pause"}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rec = std::make_unique<TOrvixSoundRec>();
    Call("StartRecord");
    for (const char* call : c.between) {
      Wait(1000);
      Call(call);
    }
    if (std::string(c.name) != "stopped while paused") Wait(1000);
    Call("Stop");
    Wait(500);
    EXPECT_EQ(Rec->State, srIdle);
    EXPECT_EQ(Rec->Ticks, c.ticks);
  }
}

TEST_F(SoundRec, SeekWhilePausedRecordingIsIgnored) {
  Call("StartRecord");
  Wait(500);
  Call("Pause");
  Call("Seek", {Int(2000)});
  EXPECT_EQ(Rec->SeekPos, 0);
  TakeCommands();
  Call("Resume");
  EXPECT_EQ(TakeCommands(), std::vector<std::string>{Fill(kResume, *Rec)});
}

TEST_F(SoundRec, SeekThenPlayStartsThere) {
  Call("StartRecord");
  Wait(4500);
  Call("Stop");
  Wait(500);
  Call("Seek", {Int(2000)});
  EXPECT_EQ(Call("Position").integer, 2000);
  TakeCommands();
  Call("Play");
  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{Fill(kOpenFile, *Rec), Fill(kTimeFormat, *Rec),
                                                      "seek " + Rec->Alias + " to 2000", Fill(kPlay, *Rec),
                                                      Fill(kLength, *Rec), Fill(kPosition, *Rec)}));
  EXPECT_EQ(Rec->PlayTimer->Interval(), 3000u);
  EXPECT_EQ(Call("Position").integer, 2000);
  Wait(1000);
  EXPECT_EQ(Call("Position").integer, 3000);
  Wait(2000);
  EXPECT_EQ(Rec->State, srIdle);
  EXPECT_EQ(Rec->SeekPos, 0);
}

TEST_F(SoundRec, LoadedLongFilePlaysWhole) {
  const std::string wav = Rec->TempDir + "long.wav";
  ASSERT_EQ(std::system(("sox -n -r 8000 -b 8 -c 1 '" + wav + "' synth 60 sine 300").c_str()), 0);
  EXPECT_EQ(Call("LoadFromFile", {Text(wav)}).integer, 1);
  EXPECT_EQ(Rec->Ticks, 0u);
  Call("Play");
  EXPECT_EQ(Rec->PlayTimer->Interval(), 60000u);
  Wait(59999);
  EXPECT_EQ(Rec->State, srPlaying);
  Wait(1);
  EXPECT_EQ(Rec->State, srIdle);
  std::remove(wav.c_str());
}

TEST_F(SoundRec, LengthWaitsForTheStopAndIsZeroWhileRecording) {
  Call("StartRecord");
  Wait(1000);
  EXPECT_EQ(Call("Length").integer, 0);
  Call("Stop");
  const uint32_t before = Devices.TickCount();
  EXPECT_EQ(Call("Length").integer, 1500);
  EXPECT_EQ(Devices.TickCount() - before, 500u);
  EXPECT_EQ(Rec->State, srIdle);
}

TEST_F(SoundRec, AuthoringLines) {
  Host.Authoring = true;
  Set("AudioFrequency", Text("8000"));
  Set("RecordTimeLimit", Int(700));
  Call("StartRecord");
  Wait(2000);
  ASSERT_EQ(Host.Messages.size(), 2u);
  EXPECT_EQ(Host.Messages[0],
            "Start recording\nFrequency : 8000\nResolution : 16\nChannels : 1\nTime Limit : 700\n");
  EXPECT_EQ(Host.Messages[1], "Stop recording\nLength : 1200\n");
  Host.Authoring = false;
  Call("StartRecord");
  Wait(2000);
  EXPECT_EQ(Host.Messages.size(), 2u);
}

// A take the device cannot save leaves no file and says so; the normal
// line follows with the length there is.
TEST_F(SoundRec, AStopThatCannotBeSavedSaysWhy) {
  Host.Authoring = true;
  Rec->TempFile = Rec->TempDir + "no such folder/Temp.wav";
  Call("StartRecord");
  Wait(1000);
  Call("Stop");
  Wait(500);
  EXPECT_EQ(Rec->State, srIdle);
  ASSERT_EQ(Host.Messages.size(), 2u);
  EXPECT_EQ(Host.Messages[1], "Stop recording\nThe recording could not be saved to " + Rec->TempFile +
                                  " (the disk may be full)\nThere is no recording\nLength : 0\n");
  EXPECT_EQ(Call("GetStatus").text, "No sound");
}

TEST_F(SoundRec, TemporaryFilesAndAliasesAreEachAssetsOwn) {
  std::vector<std::unique_ptr<TOrvixSoundRec>> many;
  std::set<std::string> files, aliases;
  for (int i = 0; i < 40; ++i) {
    many.push_back(std::make_unique<TOrvixSoundRec>());
    files.insert(many.back()->TempFile);
    aliases.insert(many.back()->Alias);
  }
  EXPECT_EQ(files.size(), many.size());
  EXPECT_EQ(aliases.size(), many.size());
  const TOrvixSoundRec& r = *many.front();
  ASSERT_FALSE(r.TempDir.empty());
  EXPECT_EQ(r.TempDir.back(), '/');
  struct stat st{};
  ASSERT_EQ(stat(r.TempDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string name = r.TempFile.substr(r.TempDir.size());
  ASSERT_EQ(name.size(), 4u + 6u + 4u);
  EXPECT_EQ(name.substr(0, 4), "Temp");
  EXPECT_EQ(name.substr(10), ".wav");
  EXPECT_EQ(r.Alias, "orvixsound" + name.substr(4, 6));
  for (char c : name.substr(4, 6)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << name;
}

TEST_F(SoundRec, DestroyingARecordingAssetClosesItsDeviceAndFile) {
  Call("StartRecord");
  Wait(1000);
  Call("Stop");
  Wait(500);
  const std::string file = Rec->TempFile;
  ASSERT_GT(FileSize(file), 44u);
  Call("StartRecord");
  Wait(300);
  TakeCommands();
  const std::string alias = Rec->Alias;
  Rec.reset();
  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"STOP " + alias, "CLOSE " + alias}));
  EXPECT_EQ(Devices.Wave().DeviceCount(), 0u);
  EXPECT_EQ(FileSize(file), 0u);
  Wait(2000);  // no timer of the asset is left to fire
}

// A status of "Playing" must mean that something plays.
TEST_F(SoundRec, PlayWithoutRecordingStaysIdle) {
  Call("Play");
  EXPECT_EQ(Rec->State, srIdle);
  EXPECT_FALSE(Rec->PlayTimer->Armed());
  EXPECT_EQ(Call("GetStatus").text, "No sound");
  Call("Stop");
  EXPECT_EQ(Rec->State, srIdle);
}

}  // namespace
}  // namespace srtest
