// The Ogg Vorbis writer through the WAV-to-Ogg procedure: sox makes the WAV
// files, ogginfo checks the Ogg files, oggdec decodes them and Python judges
// the decode (length, channels, rate, the tone's frequency per channel);
// progress values; failures that leave no file.
#include <gtest/gtest.h>

#include <filesystem>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "soundrec/AudioVorbis.h"
#include "soundrec/AudioWave.h"
#include "soundrec/WaveToOgg.h"
#include "tests/soundrec/RaisedText.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orvix::test;
using srtest::Raised;

// The entries of a folder named as the writer names its temporary files
// (".orvix-" and six characters), joined by spaces.
std::string TemporaryFilesIn(const std::filesystem::path& folder) {
  std::string left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 13 && name.starts_with(".orvix-")) left += (left.empty() ? "" : " ") + name;
  }
  return left;
}

// Channels, rate, frames and the strongest frequency of each channel of a
// WAV file, as Python's wave module and numpy see it.
struct Decoded {
  int Channels = 0, Rate = 0;
  long Frames = 0;
  std::vector<double> Peaks;
  double MaxAbs = 0;
};

Decoded Judge(const std::string& wav) {
  const std::string out = RunPython(
      "import sys, wave, numpy as np\n"
      "w = wave.open(sys.argv[1])\n"
      "ch, rate, n = w.getnchannels(), w.getframerate(), w.getnframes()\n"
      "a = np.frombuffer(w.readframes(n), dtype='<i2').reshape(-1, ch).astype(float)\n"
      "peaks = []\n"
      "for c in range(ch):\n"
      "  x = a[:, c] * np.hanning(len(a))\n"
      "  f = np.abs(np.fft.rfft(x))\n"
      "  peaks.append(np.argmax(f) * rate / len(a))\n"
      "print(ch, rate, n, abs(a).max() if n else 0, *peaks)\n",
      {wav});
  Decoded d;
  std::istringstream in(out);
  in >> d.Channels >> d.Rate >> d.Frames >> d.MaxAbs;
  double p;
  while (in >> p) d.Peaks.push_back(p);
  return d;
}

class VorbisOut : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolInstalled("sox") || !ToolInstalled("ogginfo") || !ToolInstalled("oggdec"))
      GTEST_SKIP() << "sox, ogginfo or oggdec is not installed";
    AudioVorbisInitialize();
  }
  void TearDown() override { AudioVorbisFinalize(); }

  std::string Sox(const std::string& name, const std::string& format, int channels, int rate,
                  double seconds, const std::string& synth) {
    const std::string file = Dir.File(name);
    RunChecked("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + format +
               " " + ShellQuote(file) + " synth " + std::to_string(seconds) + " " + synth);
    return file;
  }
  // Encodes and records every progress value and the thread it came on.
  void Encode(const std::string& wav, const std::string& ogg) {
    Progress.clear();
    Threads.clear();
    ConvertWaveToOgg(wav, ogg, [this](TAudioOutput* sender) {
      std::lock_guard<std::mutex> g(Lock);
      Progress.push_back(sender->GetProgress());
      Threads.push_back(std::this_thread::get_id());
    });
  }
  Decoded Decode(const std::string& ogg) {
    const CommandResult info = RunCommand("ogginfo " + ShellQuote(ogg));
    EXPECT_EQ(info.ExitCode, 0) << info.Output;
    EXPECT_NE(info.Output.find("serial: 00000000"), std::string::npos) << info.Output;
    const std::string wav = ogg + ".wav";
    RunChecked("oggdec -Q -o " + ShellQuote(wav) + " " + ShellQuote(ogg));
    return Judge(wav);
  }

  TempDir Dir;
  std::mutex Lock;
  std::vector<int32_t> Progress;
  std::vector<std::thread::id> Threads;
};

TEST_F(VorbisOut, EncodingsKeepFormatLengthAndTone) {
  struct Case {
    const char* name;
    const char* format;
    int channels, rate;
    double seconds;
    const char* synth;
    std::vector<double> tones;
  };
  const Case cases[] = {
      {"mono22k", "-b 16 -e signed", 1, 22050, 1.0, "sine 1000 vol 0.5", {1000}},
      {"stereo44k", "-b 16 -e signed", 2, 44100, 1.5, "sine 440 sine 1500 vol 0.5", {440, 1500}},
      {"pcm8", "-b 8 -e unsigned", 1, 11025, 1.0, "sine 700 vol 0.5", {700}},
      {"pcm8stereo", "-b 8 -e unsigned", 2, 8000, 1.0, "sine 300 sine 900 vol 0.5", {300, 900}},
      {"ima", "-e ima-adpcm", 2, 22050, 1.0, "sine 600 sine 2000 vol 0.5", {600, 2000}},
      {"alaw", "-e a-law", 1, 8000, 1.0, "sine 500 vol 0.5", {500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wav = Sox(std::string(c.name) + ".wav", c.format, c.channels, c.rate, c.seconds, c.synth);
    const std::string ogg = Dir.File(std::string(c.name) + ".ogg");
    Encode(wav, ogg);
    const Decoded d = Decode(ogg);
    EXPECT_EQ(d.Channels, c.channels);
    EXPECT_EQ(d.Rate, c.rate);
    const long frames = std::lround(c.seconds * c.rate);
    // The ADPCM converter's estimate covers whole blocks: up to one block of
    // silence more.
    EXPECT_GE(d.Frames, frames - 2048);
    EXPECT_LE(d.Frames, frames + 2048 + (std::string(c.format).find("adpcm") != std::string::npos ? 1024 : 0));
    ASSERT_EQ(d.Peaks.size(), c.tones.size());
    for (size_t i = 0; i < c.tones.size(); ++i) EXPECT_NEAR(d.Peaks[i], c.tones[i], 5.0) << "channel " << i;
    // Half scale in, about half scale out: a lossy coder overshoots the peaks
    // of two tones somewhat (and sox dithers its input differently each run),
    // but nowhere near full scale.
    EXPECT_GT(d.MaxAbs, 12000);
    EXPECT_LT(d.MaxAbs, 24576);
  }
}

TEST_F(VorbisOut, EightBitSilenceStaysSilent) {
  // Python's wave module writes the bytes as given: all 128, silence.
  const std::string wav = Dir.File("quiet.wav");
  RunPython("import sys, wave\nw = wave.open(sys.argv[1], 'wb')\nw.setnchannels(1)\nw.setsampwidth(1)\n"
            "w.setframerate(11025)\nw.writeframes(bytes([128]) * 11025)\nw.close()\n",
            {wav});
  const std::string ogg = Dir.File("quiet.ogg");
  Encode(wav, ogg);
  EXPECT_LT(Decode(ogg).MaxAbs, 50);
}

TEST_F(VorbisOut, ProgressRisesOnTheWorkerAndEndsAt100) {
  const std::thread::id caller = std::this_thread::get_id();
  // 16-bit stereo at 44100 Hz for 3 s: 529200 bytes, 17 blocks of 32768.
  const std::string longWav = Sox("long.wav", "-b 16 -e signed", 2, 44100, 3.0, "sine 440");
  Encode(longWav, Dir.File("long.ogg"));
  std::vector<int32_t> expected;
  const int64_t size = 529200;
  for (int64_t done = 32768; ; done += 32768) {
    const int64_t d = std::min(done, size);
    const int64_t q = (d * 100 + size / 2) / size;  // no exact halves here
    if (expected.empty() || expected.back() != q) expected.push_back(int32_t(q));
    if (d == size) break;
  }
  EXPECT_EQ(Progress, expected);
  for (auto t : Threads) EXPECT_NE(t, caller);

  // Less than one block: one notification, 100.
  const std::string shortWav = Sox("short.wav", "-b 16 -e signed", 1, 8000, 0.5, "sine 440");
  Encode(shortWav, Dir.File("short.ogg"));
  EXPECT_EQ(Progress, (std::vector<int32_t>{100}));

  // No data: no notification, and a valid empty stream.
  const std::string empty = Dir.File("empty.wav");
  RunPython("import sys, wave\nw = wave.open(sys.argv[1], 'wb')\nw.setnchannels(1)\nw.setsampwidth(2)\n"
            "w.setframerate(8000)\nw.close()\n",
            {empty});
  Encode(empty, Dir.File("empty.ogg"));
  EXPECT_TRUE(Progress.empty());
  // Headers and an end page: what oggenc writes for an empty file too.
  const std::vector<uint8_t> emptyOgg = ReadFileBytes(Dir.File("empty.ogg"));
  ASSERT_GT(emptyOgg.size(), 4u);
  EXPECT_EQ(std::string(emptyOgg.begin(), emptyOgg.begin() + 4), "OggS");
}

TEST_F(VorbisOut, FailuresRaiseAndLeaveNoFile) {
  const std::string wav = Sox("ok.wav", "-b 16 -e signed", 1, 8000, 0.5, "sine 440");
  const std::string threeChannels = Sox("three.wav", "-b 16 -e signed", 3, 8000, 0.5, "sine 440");
  const std::string deep = Sox("deep.wav", "-b 24 -e signed", 1, 8000, 0.5, "sine 440");
  const std::string notWave = Dir.File("text.wav");
  WriteFileBytes(notWave, std::string("this is no RIFF file at all, just words"));
  struct Case {
    std::string wav, ogg;
    std::string error;
  };
  const Case cases[] = {
      {Dir.File("missing.wav"), Dir.File("a.ogg"), "Cannot open file"},
      {notWave, Dir.File("b.ogg"), "The file is not a WAVE file"},
      {threeChannels, Dir.File("c.ogg"), SVorbisFormat},
      {deep, Dir.File("d.ogg"), SVorbisFormat},
      {wav, Dir.File("no/such/folder/e.ogg"), "Cannot create file"},
      {wav, "", "File name is not assigned."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_NE(Raised([&] { Encode(c.wav, c.ogg); }).find(c.error), std::string::npos);
    EXPECT_TRUE(Progress.empty());
    if (!c.ogg.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.ogg));
    }
  }
  // An existing target stays as it was after a failure and is replaced by a
  // success; no temporary file is left beside it.
  const std::string kept = Dir.File("kept.ogg");
  WriteFileBytes(kept, std::string("old"));
  EXPECT_NE(Raised([&] { Encode(threeChannels, kept); }), "(nothing raised)");
  EXPECT_EQ(ReadFileBytes(kept).size(), 3u);
  Encode(wav, kept);
  EXPECT_GT(ReadFileBytes(kept).size(), 100u);
  EXPECT_EQ(RunCommand("ogginfo " + ShellQuote(kept) + " >/dev/null").ExitCode, 0);
  EXPECT_EQ(TemporaryFilesIn(Dir.Path()), "");
}

TEST_F(VorbisOut, MissingLibrariesRaiseTheirText) {
  const std::string wav = Sox("ok.wav", "-b 16 -e signed", 1, 8000, 0.2, "sine 440");
  AudioVorbisFinalize();
  EXPECT_EQ(Raised([&] { Encode(wav, Dir.File("x.ogg")); }), "ogg.dll library could not be loaded.");
  EXPECT_EQ(Raised([] { TVorbisOut out(nullptr); }), "ogg.dll library could not be loaded.");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("x.ogg")));
}

TEST_F(VorbisOut, WriterRefusesABusyRun) {
  TVorbisOut out(nullptr);
  EXPECT_EQ(out.Compression, 0.2f);
  EXPECT_EQ(out.Serial, 0);
  EXPECT_EQ(Raised([&] { out.Run(); }), "Input is not assigned");
  EXPECT_EQ(out.GetStatus(), 2);
}

TEST_F(VorbisOut, CommentsAndSerialReachTheFile) {
  const std::string wav = Sox("c.wav", "-b 16 -e signed", 1, 8000, 0.3, "sine 440");
  const std::string ogg = Dir.File("c.ogg");
  TWaveIn in(nullptr);
  in.FileName = wav;
  TVorbisOut out(nullptr);
  out.FileName = ogg;
  out.Serial = 1234;
  TStringList comments;
  comments.Add("ARTIST=Orvix");
  comments.Add("TITLE=A tone");
  out.SetComments(comments);
  out.SetInput(&in);
  out.Run();
  while (!out.WaitForIdle(1000)) {
  }
  EXPECT_EQ(out.Comments().Count(), 0) << "a run consumes its comments";
  const CommandResult info = RunCommand("ogginfo " + ShellQuote(ogg));
  EXPECT_EQ(info.ExitCode, 0) << info.Output;
  EXPECT_NE(info.Output.find("serial: 000004d2"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("ARTIST=Orvix"), std::string::npos) << info.Output;
  EXPECT_NE(info.Output.find("TITLE=A tone"), std::string::npos) << info.Output;
}

TEST_F(VorbisOut, AWriterFreedDuringARunLeavesNoFile) {
  const std::string wav = Sox("long.wav", "-b 16 -e signed", 2, 44100, 20.0, "sine 440");
  const std::string ogg = Dir.File("cut.ogg");
  TWaveIn in(nullptr);
  in.FileName = wav;
  std::atomic<int> calls{0};  // outlives the writer, whose last call may report
  {
    TVorbisOut out(nullptr);
    out.FileName = ogg;
    out.SetInput(&in);
    out.OnProgress = [&](TAudioOutput*) { ++calls; };
    out.Run();
    while (calls.load() < 2) std::this_thread::yield();
  }
  EXPECT_FALSE(in.Busy()) << "the cut run closed its input";
  EXPECT_FALSE(std::filesystem::exists(ogg));
  EXPECT_EQ(TemporaryFilesIn(Dir.Path()), "");
}

}  // namespace
