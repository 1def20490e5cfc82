// The MP3 export against the fake encoder library: finding the library,
// the format taken from the recording's file, the settings it hands the
// library, progress events, the temporary file and the target on every
// path, and exports or recorder commands that arrive during an export.
#include <fstream>

#include "Mp3ExportFixture.h"

namespace mp3test {
namespace {

using orvix::test::ReadFileBytes;
using orvix::test::WriteFileBytes;
using srtest::Int;
using srtest::Text;

const std::string kFake = FAKE_LAME_DIR "/Lame_enc.dll";

class FakeExport : public Mp3Export {
 protected:
  void SetUp() override {
    Mp3Export::SetUp();
    XtraIn(FAKE_LAME_DIR);
    ASSERT_TRUE(Fake.Ok());
    Fake.Reset(&Script);
  }
  FakeLame Fake{kFake};
  FakeLameScript Script;
};

const Bytes kMono = Riff({Fmt(1, 44100, 16), Data(10000)});
const Bytes kStereo = Riff({Fmt(2, 44100, 16), Data(40000)});

TEST_F(Mp3Export, TheLibraryIsLookedForUntilItIsThere) {
  orvix::test::TempDir xtras;
  XtraIn(xtras.Path().string());
  Load(kMono);
  const std::string target = Dir.File("out.mp3");
  EXPECT_EQ(Export(target, 128, "NORMAL"), 0);
  EXPECT_EQ(Host.Messages, (std::vector<std::string>{"Lame_enc.dll not found\n", "Save to Mp3 failed"}));
  EXPECT_FALSE(std::filesystem::exists(target));

  std::filesystem::copy_file(kFake, xtras.File("Lame_enc.dll"));
  Host.Messages.clear();
  EXPECT_EQ(Export(target, 128, "NORMAL"), 1);
  EXPECT_EQ(Host.Messages, (std::vector<std::string>{"Lame_enc.dll found\n", "Calling dll to encode mp3\n",
                                                     "mp3 finished\n"}));
  FakeLame copy(xtras.File("Lame_enc.dll"));
  ASSERT_TRUE(copy.Ok());
  EXPECT_EQ(copy.Calls().back(), "close 7");
  EXPECT_EQ(ReadFileBytes(target).size(), 5 * 100 + 50u);
  // Found once per asset.
  Host.Messages.clear();
  EXPECT_EQ(Export(target, 128, "NORMAL"), 1);
  EXPECT_EQ(Host.Messages.front(), "Calling dll to encode mp3\n");
}

TEST_F(Mp3Export, ALibraryWithoutAllFiveOperationsIsNotLoaded) {
  XtraIn(PARTIAL_LAME_DIR);
  Load(kMono);
  EXPECT_EQ(Export(Dir.File("out.mp3"), 128, "NORMAL"), 0);
  EXPECT_EQ(Host.Messages, (std::vector<std::string>{"Lame_enc.dll not found\n", "Save to Mp3 failed"}));
}

TEST_F(FakeExport, TheFormatComesFromTheRecordingsFile) {
  Bytes notWav(200, 'x');
  Bytes threeChannels = Riff({Fmt(3, 44100, 16), Data(600)});
  struct Case {
    const char* Name;
    std::optional<Bytes> File;
    int64_t Result;
    std::vector<std::string> Lines;  // after "Lame_enc.dll found\n"
    uint32_t Mode;
  } cases[] = {
      {"mono", kMono, 1, {"Calling dll to encode mp3\n", "mp3 finished\n"}, BE_MODE_MONO},
      {"stereo", kStereo, 1, {"Calling dll to encode mp3\n", "mp3 finished\n"}, BE_MODE_STEREO},
      {"22050 Hz", Riff({Fmt(1, 22050, 16), Data(100)}), 0,
       {"Save to Mp3 failed", "record must be 44100 hz\n"}, 0},
      {"8 bits", Riff({Fmt(1, 44100, 8), Data(100)}), 0, {"Save to Mp3 failed", "record must be 16 bits\n"}, 0},
      {"8 bits at 11025 Hz", Riff({Fmt(2, 11025, 8), Data(100)}), 0,
       {"Save to Mp3 failed", "record must be 16 bits\n", "record must be 44100 hz\n"}, 0},
      {"float", Riff({Fmt(1, 44100, 32, 0, 3), Data(100)}), 0,
       {"Save to Mp3 failed", "record must be 16 bits\n"}, 0},
      {"three channels", threeChannels, 0, {"Save to Mp3 failed"}, 0},
      {"not a WAV file", notWav, 0, {"Save to Mp3 failed"}, 0},
      {"no recording", std::nullopt, 0, {"Save to Mp3 failed"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Rec = std::make_unique<TOrvixSoundRec>();  // a new asset: its settings say 22050 Hz mono
    Host.Messages.clear();
    Fake.Reset(&Script);
    if (c.File) Load(*c.File);
    const std::string target = Dir.File("out.mp3");
    std::filesystem::remove(target);
    EXPECT_EQ(Call("SaveRecordToMp3", {Text(target)}).integer, c.Result);
    std::vector<std::string> lines = c.Lines;
    lines.insert(lines.begin(), "Lame_enc.dll found\n");
    EXPECT_EQ(Host.Messages, lines);
    EXPECT_EQ(std::filesystem::exists(target), c.Result == 1);
    if (c.Result != 1) {
      EXPECT_TRUE(Fake.Calls().empty() || Fake.Calls() == std::vector<std::string>{"version"});
      continue;
    }
    const TBEConfig& cfg = *Fake.Config();
    EXPECT_EQ(cfg.Mode, c.Mode);
    EXPECT_EQ(cfg.SampleRate, 44100u);
    EXPECT_EQ(cfg.Bitrate, 128u);
    EXPECT_EQ(cfg.MaxBitrate, 320u);
    EXPECT_EQ(cfg.Quality, BE_QUALITY_NORMAL);
    EXPECT_NE(cfg.CRC, 0);
    EXPECT_EQ(cfg.Copyright, 0);
    EXPECT_EQ(cfg.Original, 0);
    EXPECT_EQ(cfg.EnableVBR, 0);
    EXPECT_EQ(cfg.WriteVBRHeader, 0);
  }
}

TEST_F(FakeExport, BitrateAndQualityName) {
  Load(kMono);
  struct Case {
    int32_t Bitrate;
    const char* Quality;
    uint32_t WantBitrate, WantQuality;
  } cases[] = {
      {100, "NORMAL", 128, BE_QUALITY_NORMAL}, {256, "high", 256, BE_QUALITY_HIGH},
      {320, "Low", 320, BE_QUALITY_LOW},       {0, "VOICE", 128, BE_QUALITY_VOICE},
      {-1, "best", 128, BE_QUALITY_NORMAL},    {32, "", 32, BE_QUALITY_NORMAL},
      {40, "voice ", 40, BE_QUALITY_NORMAL},   {336, "HIGH", 128, BE_QUALITY_HIGH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bitrate);
    Fake.Reset(&Script);
    EXPECT_EQ(Export(Dir.File("out.mp3"), c.Bitrate, c.Quality, c.Bitrate < 0 ? "SaveRecordToMp3Ex" : "SaveRecordToMp3"), 1);
    EXPECT_EQ(Fake.Config()->Bitrate, c.WantBitrate);
    EXPECT_EQ(Fake.Config()->Quality, c.WantQuality);
  }
  // Other argument lists answer 0 and encode nothing.
  Fake.Reset(&Script);
  EXPECT_EQ(Call("SaveRecordToMp3", {Text(Dir.File("x.mp3")), Int(128)}).integer, 0);
  EXPECT_EQ(Call("SaveRecordToMp3Ex", {Text(Dir.File("x.mp3")), Text("128"), Text("HIGH")}).integer, 0);
  EXPECT_EQ(Call("SaveRecordToMp3", {Int(1)}).integer, 0);
  EXPECT_TRUE(Fake.Calls().empty());
}

TEST_F(FakeExport, ProgressEventsRiseTo100OnTheSprite) {
  Load(kStereo);
  MakeSprite();
  EXPECT_EQ(Export(Dir.File("a.mp3"), 128, "NORMAL"), 1);
  std::vector<int64_t> want;
  for (int64_t done = 4608;; done += 4608) {
    want.push_back(std::min<int64_t>(done, 40000) * 100 / 40000);
    if (done >= 40000) break;
  }
  EXPECT_EQ(Progress(), want);
  // Without a sprite the export works and sends nothing.
  Sprite.reset();
  Sink.Events.clear();
  EXPECT_EQ(Export(Dir.File("b.mp3"), 128, "NORMAL"), 1);
  EXPECT_TRUE(Sink.Events.empty());
}

TEST_F(FakeExport, TheTemporaryFileGoesAndTheTargetIsReplacedOnlyBySuccess) {
  Load(kMono);
  struct Case {
    const char* Name;
    FakeLameScript Script;
    std::string Target;
    int64_t Result;
    bool Encodes;  // whether the library is called at all
  } cases[] = {
      {"encoding fails", {.FailChunk = 2, .EncodeCode = 4}, Dir.File("t.mp3"), 0, true},
      {"library does not start", {.InitCode = 1}, Dir.File("t.mp3"), 0, true},
      {"target folder missing", {}, Dir.File("none/t.mp3"), 0, true},
      {"target is a folder", {}, Dir.Path().string(), 0, true},
      // The system would cut the name at the NUL and write t.mp3.
      {"name with a NUL", {}, Dir.File("t.mp3") + std::string("\0.x", 3), 0, false},
      {"success", {}, Dir.File("t.mp3"), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(Dir.File("t.mp3"), std::string("old"));
    Script = c.Script;
    Fake.Reset(&Script);
    Host.Messages.clear();
    EXPECT_EQ(Export(c.Target, 128, "NORMAL"), c.Result);
    EXPECT_EQ(!Fake.Calls().empty(), c.Encodes);
    EXPECT_FALSE(std::filesystem::exists(TempMp3()));
    EXPECT_EQ(Host.Messages.back(), c.Result ? "mp3 finished\n" : "Error encoding mp3\n");
    EXPECT_EQ(ReadFileBytes(Dir.File("t.mp3")).size(), c.Result ? 5 * 100 + 50u : 3u);
    // Nothing is left beside the target either.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2);  // loaded.wav and t.mp3
  }
}

// A sprite whose EncodeProgress handler runs script commands on the asset,
// as a click or a script could while the export pumps its messages.
class Meddler final : public moa::ISpriteHost {
 public:
  void CallHandler(const std::string& handler, const std::vector<moa::Value>&, moa::Value&) override {
    if (handler != "EncodeProgress" || !Action) return;
    auto action = std::move(Action);
    Action = nullptr;
    action();
  }
  std::function<void()> Action;
};

TEST_F(FakeExport, CommandsDuringAnExportDoNotDisturbIt) {
  Load(kStereo);
  const Bytes before = ReadFileBytes(Rec->TempFile);
  const std::string other = Dir.File("other.wav");
  WriteFileBytes(other, kMono);
  Meddler meddler;
  std::vector<int64_t> answers;
  std::string status;
  meddler.Action = [&] {
    answers.push_back(Export(Dir.File("second.mp3"), 128, "NORMAL"));
    answers.push_back(Call("SaveRecordToMp3", {Text(Dir.File("second.mp3"))}).integer);
    answers.push_back(Call("SaveRecordToOgg", {Text(Dir.File("second.ogg"))}).integer);
    answers.push_back(Call("LoadFromFile", {Text(other)}).integer);
    Call("Reset");
    Call("StartRecord");
    Wait(2000);
    status = Call("GetStatus").text;
  };
  Sprite.reset(Rec->NewSprite(&meddler));
  EXPECT_EQ(Export(Dir.File("first.mp3"), 128, "NORMAL"), 1);
  EXPECT_EQ(answers, (std::vector<int64_t>{0, 0, 0, 0}));
  EXPECT_EQ(status, "Stopped");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("second.mp3")));
  EXPECT_EQ(ReadFileBytes(Dir.File("first.mp3")).size(), 9 * 100 + 50u);
  EXPECT_EQ(ReadFileBytes(Rec->TempFile), before);
  // The guard goes with the export.
  EXPECT_EQ(Export(Dir.File("third.mp3"), 128, "NORMAL"), 1);
  EXPECT_EQ(Call("LoadFromFile", {Text(other)}).integer, 1);
}

TEST_F(FakeExport, AnotherAssetMayExportInsideTheFirstsPump) {
  Load(kStereo);
  TOrvixSoundRec second;
  const std::string wav = Dir.File("second.wav");
  WriteFileBytes(wav, kMono);
  moa::Value r;
  ASSERT_TRUE(second.CallAssetFunction("LoadFromFile", {Text(wav)}, r));
  Meddler meddler;
  int64_t inner = -1;
  meddler.Action = [&] {
    moa::Value result;
    second.CallAssetFunction("SaveRecordToMp3", {Text(Dir.File("second.mp3"))}, result);
    inner = result.integer;
  };
  Sprite.reset(Rec->NewSprite(&meddler));
  EXPECT_EQ(Export(Dir.File("first.mp3"), 128, "NORMAL"), 1);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(ReadFileBytes(Dir.File("first.mp3")).size(), 9 * 100 + 50u);
  EXPECT_EQ(ReadFileBytes(Dir.File("second.mp3")).size(), 5 * 100 + 50u);
}

}  // namespace
}  // namespace mp3test
