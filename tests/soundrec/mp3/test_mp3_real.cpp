// The MP3 export through our encoder library over libmp3lame: every frame
// header of the file parsed and its CRC recomputed, the file read back by
// lame --decode, mpg123 and ffprobe (length, channels, each channel's tone),
// the bit rates and quality names, and the host leaving the library alone.
#include <cstdlib>
#include <sstream>

#include "Mp3ExportFixture.h"

namespace mp3test {
namespace {

using orvix::test::RunCommand;
using orvix::test::ToolInstalled;
using orvix::test::ReadFileBytes;
using orvix::test::ShellQuote;

struct Frame {
  int Bitrate;     // kbit/s
  int Mode;        // 0 stereo, 1 joint, 2 dual, 3 mono
  bool Crc, Private, Copyright, Original;
  int Emphasis;
};

// The CRC-16 of MPEG audio (polynomial 0x8005, start 0xFFFF) over the
// header's last two bytes and the side information.
uint16_t FrameCrc(const uint8_t* frame, size_t sideInfo) {
  uint16_t crc = 0xFFFF;
  auto feed = [&](uint8_t byte) {
    for (int i = 7; i >= 0; --i) {
      const bool bit = ((crc >> 15) ^ (byte >> i)) & 1;
      crc = uint16_t(crc << 1);
      if (bit) crc ^= 0x8005;
    }
  };
  feed(frame[2]);
  feed(frame[3]);
  for (size_t i = 0; i < sideInfo; ++i) feed(frame[6 + i]);
  return crc;
}

// Every frame from the first byte to the last, or a failure naming the
// offset where the stream stops being MPEG-1 Layer III at 44100 Hz.
testing::AssertionResult ParseFrames(const Bytes& file, std::vector<Frame>& frames) {
  static const int kRates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  size_t pos = 0;
  while (pos < file.size()) {
    if (file.size() - pos < 4) return testing::AssertionFailure() << "bytes left over at " << pos;
    const uint8_t* h = file.data() + pos;
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return testing::AssertionFailure() << "no sync at " << pos;
    if (((h[1] >> 3) & 3) != 3) return testing::AssertionFailure() << "not MPEG-1 at " << pos;
    if (((h[1] >> 1) & 3) != 1) return testing::AssertionFailure() << "not Layer III at " << pos;
    if (((h[2] >> 2) & 3) != 0) return testing::AssertionFailure() << "not 44100 Hz at " << pos;
    Frame f;
    f.Crc = (h[1] & 1) == 0;
    f.Bitrate = kRates[h[2] >> 4];
    if (f.Bitrate == 0) return testing::AssertionFailure() << "bad bitrate index at " << pos;
    const bool padding = (h[2] >> 1) & 1;
    f.Private = h[2] & 1;
    f.Mode = h[3] >> 6;
    f.Copyright = (h[3] >> 3) & 1;
    f.Original = (h[3] >> 2) & 1;
    f.Emphasis = h[3] & 3;
    const size_t length = size_t(144000 * f.Bitrate / 44100) + (padding ? 1 : 0);
    if (file.size() - pos < length) return testing::AssertionFailure() << "frame cut at " << pos;
    if (f.Crc) {
      const size_t side = f.Mode == 3 ? 17 : 32;
      const uint16_t stored = uint16_t(h[4] << 8 | h[5]);
      if (FrameCrc(h, side) != stored) return testing::AssertionFailure() << "CRC mismatch at " << pos;
    }
    frames.push_back(f);
    pos += length;
  }
  return testing::AssertionSuccess();
}

// The energy share of the band around hz, 0 to 1.
double BandShare(const std::string& wav, double hz) {
  return std::stod(orvix::test::RunPython(R"(
import sys, wave, numpy as np
w = wave.open(sys.argv[1]); ch, rate, n = w.getnchannels(), w.getframerate(), w.getnframes()
x = np.frombuffer(w.readframes(n), dtype='<i2').reshape(-1, ch)[:, 0].astype(float)
s = np.abs(np.fft.rfft(x)) ** 2; f = np.fft.rfftfreq(len(x), 1 / rate); hz = float(sys.argv[2])
print(s[(f > hz - 200) & (f < hz + 200)].sum() / max(s.sum(), 1e-9))
)", {wav, std::to_string(hz)}));
}

class RealExport : public Mp3Export {
 protected:
  void SetUp() override {
    Mp3Export::SetUp();
    XtraIn(ORVIX_XTRAS_DIR);
  }
};

constexpr uint32_t kFrames = 88200;  // two seconds

TEST_F(RealExport, EveryFrameCarriesTheRequestedSettings) {
  struct Case {
    uint16_t Channels;
    int32_t Bitrate;
    int WantBitrate;
  } cases[] = {{2, 100, 128}, {1, 256, 256}, {2, 320, 320}, {1, 0, 128}, {2, -1, 128}, {1, 32, 32}, {2, 32, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Channels << " channels, bitrate " << c.Bitrate);
    Load(ToneWav(c.Channels, 44100, kFrames, 1000, 1500));
    const std::string target = Dir.File("tone.mp3");
    ASSERT_EQ(Export(target, c.Bitrate, "NORMAL"), 1);
    std::vector<Frame> frames;
    ASSERT_TRUE(ParseFrames(ReadFileBytes(target), frames));
    // The encoder's delay and the flush add at most three frames.
    EXPECT_GE(frames.size(), kFrames / 1152);
    EXPECT_LE(frames.size(), kFrames / 1152 + 4);
    for (const Frame& f : frames) {
      ASSERT_EQ(f.Bitrate, c.WantBitrate);
      ASSERT_EQ(f.Mode, c.Channels == 1 ? 3 : 0);  // never joint stereo
      ASSERT_TRUE(f.Crc);
      ASSERT_FALSE(f.Private || f.Copyright || f.Original);
      ASSERT_EQ(f.Emphasis, 0);
    }
  }
}

TEST_F(RealExport, DecodersReadTheLengthAndTheTones) {
  if (!ToolInstalled("lame")) GTEST_SKIP() << "lame is not installed";
  Load(ToneWav(2, 44100, kFrames, 1000, 1500));
  const std::string mp3 = Dir.File("tone.mp3");
  ASSERT_EQ(Export(mp3, 128, "NORMAL"), 1);
  struct Decoder {
    const char* Tool;
    std::string Command;
  } decoders[] = {
      {"lame", "lame --quiet --decode " + ShellQuote(mp3) + " " + ShellQuote(Dir.File("lame.wav"))},
      {"mpg123", "mpg123 -q -w " + ShellQuote(Dir.File("mpg123.wav")) + " " + ShellQuote(mp3)},
      {"ffmpeg", "ffmpeg -v error -y -i " + ShellQuote(mp3) + " " + ShellQuote(Dir.File("ffmpeg.wav"))},
  };
  for (const Decoder& d : decoders) {
    SCOPED_TRACE(d.Tool);
    if (!ToolInstalled(d.Tool)) {
      std::cout << d.Tool << " is not installed: skipped\n";
      continue;
    }
    ASSERT_EQ(RunCommand(d.Command).ExitCode, 0);
    const std::vector<double> a = Analyse(Dir.File(std::string(d.Tool) + ".wav"));
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0], 2);
    EXPECT_EQ(a[1], 44100);
    // Two seconds, give or take the encoder's delay and the last frame's pad.
    EXPECT_GE(a[2], kFrames - 1152);
    EXPECT_LE(a[2], kFrames + 3 * 1152);
    EXPECT_NEAR(a[3], 1000, 2);
    EXPECT_NEAR(a[4], 1500, 2);
  }
  if (ToolInstalled("ffprobe")) {
    const std::string info = RunCommand("ffprobe -v error -show_entries stream=codec_name,sample_rate,"
                                        "channels,bit_rate -of csv=p=0 " + ShellQuote(mp3)).Output;
    EXPECT_EQ(info, "mp3,44100,2,128000\n");
  }
}

TEST_F(RealExport, QualityNamesReachTheEncoder) {
  // Every preset makes a valid stream; the voice preset drops what lies
  // above speech.
  Load(ToneWav(1, 44100, kFrames, 15000, 15000));
  double share[2] = {};
  const char* names[] = {"NORMAL", "low", "High", "voice"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string mp3 = Dir.File(std::string(name) + ".mp3");
    ASSERT_EQ(Export(mp3, 128, name), 1);
    std::vector<Frame> frames;
    ASSERT_TRUE(ParseFrames(ReadFileBytes(mp3), frames));
    if (!ToolInstalled("lame")) continue;
    const std::string wav = mp3 + ".wav";
    ASSERT_EQ(RunCommand("lame --quiet --decode " + ShellQuote(mp3) + " " + ShellQuote(wav)).ExitCode, 0);
    if (std::string(name) == "NORMAL") share[0] = BandShare(wav, 15000);
    if (std::string(name) == "voice") share[1] = BandShare(wav, 15000);
  }
  if (!ToolInstalled("lame")) GTEST_SKIP() << "lame is not installed: the streams were checked, not their sound";
  EXPECT_GT(share[0], 0.9);
  EXPECT_LT(share[1], 0.01);
}

TEST_F(RealExport, ARecordingOfTheDeviceExportsWithItsEvents) {
  ASSERT_TRUE(Set("AudioFrequency", srtest::Text("44100")));
  ASSERT_TRUE(Set("AudioChannel", srtest::Text("stereo")));
  MakeSprite();
  Call("StartRecord");
  Wait(1000);
  Call("Stop");
  // The export stops and waits for the recording itself.
  const std::string mp3 = Dir.File("rec.mp3");
  Host.Messages.clear();
  EXPECT_EQ(Export(mp3, 192, "NORMAL"), 1);
  EXPECT_EQ(Host.Messages, (std::vector<std::string>{"Stop recording\nLength : 1500\n", "Lame_enc.dll found\n",
                                                     "Calling dll to encode mp3\n", "mp3 finished\n"}));
  std::vector<Frame> frames;
  ASSERT_TRUE(ParseFrames(ReadFileBytes(mp3), frames));
  EXPECT_EQ(frames.front().Bitrate, 192);
  EXPECT_EQ(frames.front().Mode, 0);
  const std::vector<int64_t> progress = Progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100);
}

TEST(Mp3Library, TheHostDoesNotTakeItForAnXtra) {
  const char* build = std::getenv("ORVIX_BUILD_DIR");
  if (!build) GTEST_SKIP() << "ORVIX_BUILD_DIR is not set";
  ASSERT_TRUE(std::filesystem::exists(ORVIX_XTRAS_DIR "/Lame_enc.dll"));
  orvix::test::TempDir dir;
  const std::string script = dir.File("x.lua");
  orvix::test::WriteFileBytes(script, std::string("for _, x in ipairs(xtras()) do print(x.file) end\n"));
  const auto r = RunCommand(ShellQuote(std::string(build) + "/host/orvix-host") + " --xtras " +
                            ShellQuote(ORVIX_XTRAS_DIR) + " " + ShellQuote(script) + " 2>&1");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output.find("Lame_enc"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace mp3test
