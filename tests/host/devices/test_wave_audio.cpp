// The wave-audio device behind mciSendString: the command texts the sound
// recorder sends, the replies, and the WAV files, judged by sox and Python.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Tools.h"
#include "host/devices/Devices.h"
#include "platform/win/MMSystem.h"

namespace {

using testtools::Python;
using testtools::Quote;
using testtools::Shell;
using testtools::ScratchDir;
using testtools::Trimmed;

// The strongest frequency of one channel of a WAV file, by FFT.
const char* kPeakScript = R"(
import sys, wave, numpy as np
w = wave.open(sys.argv[1]); ch = w.getnchannels(); width = w.getsampwidth()
raw = w.readframes(w.getnframes())
a = np.frombuffer(raw, dtype=np.uint8).astype(float) - 128 if width == 1 else np.frombuffer(raw, dtype='<i2').astype(float)
a = a.reshape(-1, ch)[:, int(sys.argv[2])]
spec = np.abs(np.fft.rfft(a * np.hanning(len(a))))
print('%.1f' % (np.argmax(spec) * w.getframerate() / len(a)))
)";

// Parameters as Python's wave module reads them: channels, width, rate, frames.
const char* kParamsScript = R"(
import sys, wave
w = wave.open(sys.argv[1])
print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())
)";

std::string Soxi(const std::string& flag, const std::string& file) {
  return Trimmed(Shell("soxi " + flag + " " + Quote(file) + " 2>&1"));
}

uint64_t FileSize(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

class WaveDevice : public ::testing::Test {
 protected:
  void SetUp() override { SetPlatformDevices(&devices); }
  void TearDown() override { SetPlatformDevices(nullptr); }

  // Sends a command with a reply buffer and answers its result.
  MCIERROR Send(const std::string& command, std::string* reply = nullptr) {
    char buf[255];
    std::memset(buf, 0, sizeof buf);
    const MCIERROR r = mciSendString(command.c_str(), buf, sizeof buf, nullptr);
    if (reply) *reply = buf;
    return r;
  }

  orvix::Devices devices{orvix::ClockMode::Virtual};
  ScratchDir dir;
};

// One step of a session: the loop runs `wait` ms first, then the command is
// sent; its result and reply are compared.
struct Step {
  uint64_t wait;
  std::string command;
  MCIERROR result;
  std::string reply;
};

void RunSteps(orvix::Devices& devices, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    devices.RunFor(s.wait);
    char buf[255];
    std::memset(buf, 'x', sizeof buf);
    buf[254] = 0;
    const std::string before(buf);
    const MCIERROR r = mciSendString(s.command.c_str(), buf, sizeof buf, nullptr);
    EXPECT_EQ(r, s.result) << s.command;
    if (s.result == 0) EXPECT_EQ(std::string(buf), s.reply) << s.command;
    else EXPECT_EQ(std::string(buf), before) << "reply touched by a failed " << s.command;
  }
}

// The recorder's whole life: record with a pause, stop, save, close, open
// the file, seek, play with a pause, query, stop, close; in the letter case
// the recorder uses.
TEST_F(WaveDevice, RecorderSessionCommandTable) {
  const std::string A = "orvixsound00BEEF";
  const std::string F = dir.File("Temp00BEEF.wav");
  RunSteps(devices, {
      {0, "OPEN NEW TYPE WAVEAUDIO ALIAS " + A, 0, ""},
      {0, "SET " + A + " TIME FORMAT milliseconds BITSPERSAMPLE 16 CHANNELS 1 SAMPLESPERSEC 22050 ", 0, ""},
      {0, "RECORD " + A, 0, ""},
      {1500, "Status " + A + " position", 0, "1500"},
      {0, "Status " + A + " mode", 0, "recording"},
      {1500, "Pause " + A, 0, ""},
      {2000, "Status " + A + " position", 0, "3000"},  // paused: nothing captured
      {0, "Resume " + A, 0, ""},
      {1000, "STOP " + A, 0, ""},
      {0, "Status " + A + " length", 0, "4000"},
      {0, "SAVE " + A + " \"" + F + "\"", 0, ""},
      {0, "CLOSE " + A, 0, ""},
      {0, "Status " + A + " length", MCIERR_INVALID_DEVICE_NAME, ""},
      {0, "open \"" + F + "\" alias " + A, 0, ""},
      {0, "SET " + A + " TIME FORMAT milliseconds", 0, ""},
      {0, "Status " + A + " length", 0, "4000"},
      {0, "Status " + A + " position", 0, "0"},
      {0, "seek " + A + " to 1000", 0, ""},
      {0, "Status " + A + " position", 0, "1000"},
      {0, "play " + A, 0, ""},
      {500, "Status " + A + " position", 0, "1500"},
      {0, "Pause " + A, 0, ""},
      {1000, "Status " + A + " position", 0, "1500"},
      {0, "Status " + A + " mode", 0, "paused"},
      {0, "Resume " + A, 0, ""},
      {1000, "Status " + A + " position", 0, "2500"},
      {0, "seek " + A + " to 500", 0, ""},  // a seek stops playback
      {0, "Status " + A + " mode", 0, "stopped"},
      {100, "Status " + A + " position", 0, "500"},
      {0, "play " + A, 0, ""},
      {10000, "Status " + A + " position", 0, "4000"},  // ran to the end and stopped
      {0, "Status " + A + " mode", 0, "stopped"},
      {0, "STOP " + A, 0, ""},
      {0, "CLOSE " + A, 0, ""},
  });
  EXPECT_EQ(devices.Wave().DeviceCount(), 0u);

  // 4 s at 22050 Hz, 16-bit mono: a canonical 44-byte header and the samples.
  EXPECT_EQ(FileSize(F), 44u + 4u * 22050u * 2u);
  EXPECT_EQ(Soxi("-r", F), "22050");
  EXPECT_EQ(Soxi("-c", F), "1");
  EXPECT_EQ(Soxi("-b", F), "16");
  EXPECT_EQ(Soxi("-s", F), "88200");
  EXPECT_EQ(Soxi("-e", F), "Signed Integer PCM");
  EXPECT_EQ(Python(kParamsScript, Quote(F)), "1 2 22050 88200");
  EXPECT_EQ(Python(kPeakScript, Quote(F) + " 0"), "440.0");
}

TEST_F(WaveDevice, RecordingFormatsAndTone) {
  struct Case {
    uint32_t bits, channels, rate;
    double left, right;
  };
  const Case cases[] = {
      {8, 1, 8000, 440, 0},    {16, 1, 11025, 1000, 0}, {8, 2, 22050, 440, 1500},
      {16, 2, 44100, 660, 2000},
  };
  for (const Case& c : cases) {
    orvix::InputSource tone;
    tone.Frequency = c.left;
    tone.RightFrequency = c.right;
    ASSERT_TRUE(devices.Wave().SetInput(tone));
    const std::string F = dir.File("f" + std::to_string(c.bits) + "_" + std::to_string(c.channels) +
                                   "_" + std::to_string(c.rate) + ".wav");
    const std::string label = F;
    ASSERT_EQ(Send("open new type waveaudio alias rec"), 0u) << label;
    ASSERT_EQ(Send("set rec time format ms bitspersample " + std::to_string(c.bits) + " channels " +
                   std::to_string(c.channels) + " samplespersec " + std::to_string(c.rate)),
              0u) << label;
    ASSERT_EQ(Send("record rec"), 0u);
    devices.RunFor(2000);
    ASSERT_EQ(Send("stop rec"), 0u);
    ASSERT_EQ(Send("save rec \"" + F + "\""), 0u);
    ASSERT_EQ(Send("close rec"), 0u);
    const uint64_t frames = 2ull * c.rate;
    EXPECT_EQ(FileSize(F), 44 + frames * c.channels * (c.bits / 8) + (frames * c.channels * (c.bits / 8)) % 2)
        << label;
    EXPECT_EQ(Soxi("-r", F), std::to_string(c.rate)) << label;
    EXPECT_EQ(Soxi("-c", F), std::to_string(c.channels)) << label;
    EXPECT_EQ(Soxi("-b", F), std::to_string(c.bits)) << label;
    EXPECT_EQ(Soxi("-s", F), std::to_string(frames)) << label;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.1f", c.left);
    EXPECT_EQ(Python(kPeakScript, Quote(F) + " 0"), expected) << label;
    if (c.channels == 2) {
      std::snprintf(expected, sizeof expected, "%.1f", c.right);
      EXPECT_EQ(Python(kPeakScript, Quote(F) + " 1"), expected) << label;
    }
  }
}

TEST_F(WaveDevice, ToneFrequencyBySoxStat) {
  const std::string F = dir.File("stat.wav");
  orvix::InputSource tone;
  tone.Frequency = 1000;
  tone.Amplitude = 0.8;
  ASSERT_TRUE(devices.Wave().SetInput(tone));
  Send("open new type waveaudio alias s");
  Send("set s bitspersample 16 channels 1 samplespersec 44100");
  Send("record s");
  devices.RunFor(1000);
  Send("save s \"" + F + "\"");
  Send("close s");
  const std::string stat = Shell("sox " + Quote(F) + " -n stat 2>&1");
  const size_t at = stat.find("Rough   frequency:");
  ASSERT_NE(at, std::string::npos) << stat;
  const int freq = std::atoi(stat.c_str() + at + std::strlen("Rough   frequency:"));
  EXPECT_NEAR(freq, 1000, 10);
  const size_t amp = stat.find("Maximum amplitude:");
  ASSERT_NE(amp, std::string::npos);
  EXPECT_NEAR(std::atof(stat.c_str() + amp + std::strlen("Maximum amplitude:")), 0.8, 0.01);
}

// A paused recording drops what came in meanwhile, as a microphone would:
// the samples after the pause continue the input's timeline, not the file's.
TEST_F(WaveDevice, PauseDropsInput) {
  const std::string F = dir.File("pause.wav");
  Send("open new type waveaudio alias p");
  Send("set p bitspersample 16 channels 1 samplespersec 8000");
  Send("record p");
  devices.RunFor(1000);
  Send("pause p");
  devices.RunFor(750);
  Send("resume p");
  devices.RunFor(1000);
  Send("stop p");
  Send("save p \"" + F + "\"");
  Send("close p");
  const char* script = R"(
import sys, wave, numpy as np
w = wave.open(sys.argv[1]); a = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(float)
n = np.arange(len(a)); n[8000:] += 6000
ref = np.round(0.5 * 32767 * np.sin(2 * np.pi * 440 * n / 8000))
print(len(a), int(np.max(np.abs(a - ref)) <= 1))
)";
  EXPECT_EQ(Python(script, Quote(F)), "16000 1");
}

TEST_F(WaveDevice, SameRunSameBytes) {
  std::string files[2];
  for (int run = 0; run < 2; ++run) {
    orvix::Devices fresh(orvix::ClockMode::Virtual);
    SetPlatformDevices(&fresh);
    files[run] = dir.File("run" + std::to_string(run) + ".wav");
    mciSendString("open new type waveaudio alias r", nullptr, 0, nullptr);
    mciSendString("set r bitspersample 16 channels 2 samplespersec 22050", nullptr, 0, nullptr);
    mciSendString("record r", nullptr, 0, nullptr);
    fresh.RunFor(1234);
    mciSendString(("save r \"" + files[run] + "\"").c_str(), nullptr, 0, nullptr);
    mciSendString("close r", nullptr, 0, nullptr);
  }
  SetPlatformDevices(&devices);
  EXPECT_EQ(Shell("cmp " + Quote(files[0]) + " " + Quote(files[1]) + " && echo same"), "same\n");
}

TEST_F(WaveDevice, RecordsFromAWavFileAndFromSilence) {
  const std::string src = dir.File("source.wav");
  ASSERT_EQ(Shell("sox -n -r 44100 -c 2 -b 16 " + Quote(src) + " synth 1 sine 660 2>&1"), "");
  orvix::InputSource file;
  file.Type = orvix::InputSource::Kind::File;
  file.File = src;
  ASSERT_TRUE(devices.Wave().SetInput(file));
  const std::string F = dir.File("fromfile.wav");
  Send("open new type waveaudio alias f");
  Send("set f bitspersample 16 channels 1 samplespersec 22050");
  Send("record f");
  devices.RunFor(2000);  // the second second is past the file's end: silence
  Send("save f \"" + F + "\"");
  Send("close f");
  const char* script = R"(
import sys, wave, numpy as np
w = wave.open(sys.argv[1]); a = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(float)
first = a[:22050]; spec = np.abs(np.fft.rfft(first))
print('%.0f %d %d' % (np.argmax(spec) * 22050 / len(first), int(np.max(np.abs(first)) > 20000), int(np.max(np.abs(a[22050:])))))
)";
  EXPECT_EQ(Python(script, Quote(F)), "660 1 0");

  orvix::InputSource silence;
  silence.Type = orvix::InputSource::Kind::Silence;
  ASSERT_TRUE(devices.Wave().SetInput(silence));
  const std::string S = dir.File("silence.wav");
  Send("open new type waveaudio alias s");
  Send("set s bitspersample 8 channels 1 samplespersec 8000");
  Send("record s");
  devices.RunFor(500);
  Send("save s \"" + S + "\"");
  Send("close s");
  const std::string stat = Shell("sox " + Quote(S) + " -n stat 2>&1");
  EXPECT_NE(stat.find("Maximum amplitude:     0.000000"), std::string::npos) << stat;
  EXPECT_EQ(Soxi("-s", S), "4000");
}

TEST_F(WaveDevice, UnreadableInputFileIsRefused) {
  const std::string bad = dir.File("bad.wav");
  std::ofstream(bad) << "RIFF....WAVEjunk";
  orvix::InputSource file;
  file.Type = orvix::InputSource::Kind::File;
  file.File = bad;
  EXPECT_FALSE(devices.Wave().SetInput(file));
  file.File = dir.File("missing.wav");
  EXPECT_FALSE(devices.Wave().SetInput(file));
  EXPECT_EQ(devices.Wave().Input().Type, orvix::InputSource::Kind::Tone);
}

// The device's save is a whole-file write like the Xtras': a name of the
// longest legal length saves, a link is written through and a file's mode
// stays, and nothing is left beside the target.
TEST_F(WaveDevice, SaveWritesLongNamesLinksAndModesAsEveryWholeFileWrite) {
  const std::string longName = dir.File(std::string(251, 'w') + ".wav");
  const std::string target = dir.File("target.wav");
  const std::string link = dir.File("link.wav");
  std::ofstream(target) << "old";
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("target.wav", link.c_str()), 0);
  Send("open new type waveaudio alias r");
  Send("set r bitspersample 8 channels 1 samplespersec 8000");
  Send("record r");
  devices.RunFor(250);
  Send("stop r");
  EXPECT_EQ(Send("save r \"" + longName + "\""), 0u);
  EXPECT_EQ(Send("save r \"" + link + "\""), 0u);
  Send("close r");
  EXPECT_EQ(Soxi("-s", longName), "2000");
  struct stat st{};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Soxi("-s", target), "2000");
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.exists() ? 1 : 0;
  EXPECT_EQ(files, 3u);
}

TEST_F(WaveDevice, PlaybackGoesToTheSinkWithTheWaveOutVolume) {
  const std::string F = dir.File("played-from.wav");
  const std::string sink = dir.File("sink.wav");
  devices.Wave().SetPlaybackFile(sink);
  Send("open new type waveaudio alias r");
  Send("set r bitspersample 16 channels 2 samplespersec 11025");
  Send("record r");
  devices.RunFor(1000);
  Send("save r \"" + F + "\"");
  Send("close r");
  ASSERT_FALSE(std::filesystem::exists(sink));  // a recorder that played nothing writes nothing
  // Left at a half, right at a quarter.
  ASSERT_EQ(waveOutSetVolume(nullptr, (0x4000u << 16) | 0x8000u), MMSYSERR_NOERROR);
  ASSERT_EQ(Send("open \"" + F + "\" alias p"), 0u);
  ASSERT_EQ(Send("play p"), 0u);
  devices.RunFor(1500);
  ASSERT_EQ(Send("close p"), 0u);
  const char* script = R"(
import sys, wave, numpy as np
def rd(p):
  w = wave.open(p); return np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(float).reshape(-1, 2)
a = rd(sys.argv[1]); b = rd(sys.argv[2])
print(len(a) == len(b), '%.2f %.2f' % (np.sqrt(np.mean(b[:,0]**2) / np.mean(a[:,0]**2)), np.sqrt(np.mean(b[:,1]**2) / np.mean(a[:,1]**2))))
)";
  EXPECT_EQ(Python(script, Quote(F) + " " + Quote(sink)), "True 0.50 0.25");
}

TEST_F(WaveDevice, WaveOutVolume) {
  DWORD v = 0;
  ASSERT_EQ(waveOutGetVolume(nullptr, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  ASSERT_EQ(waveOutSetVolume(nullptr, 0x12345678u), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutGetVolume(nullptr, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_EQ(v & 0xFFFF, 0x5678u);  // left
  EXPECT_EQ(v >> 16, 0x1234u);     // right
  EXPECT_NE(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(1), &v), MMSYSERR_NOERROR);
  devices.SetWaveOutVolumeFails(true);
  v = 0x00640064;
  EXPECT_NE(waveOutGetVolume(nullptr, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x00640064u);  // a failed read leaves the caller's value
  EXPECT_NE(waveOutSetVolume(nullptr, 0), MMSYSERR_NOERROR);
}

TEST_F(WaveDevice, RefusalsLeaveTheReplyUntouched) {
  const std::string F = dir.File("x.wav");
  ASSERT_EQ(Send("open new type waveaudio alias busy"), 0u);
  RunSteps(devices, {
      {0, "OPEN NEW TYPE WAVEAUDIO ALIAS busy", MCIERR_DUPLICATE_ALIAS, ""},
      {0, "OPEN NEW TYPE WAVEAUDIO ALIAS BUSY", MCIERR_DUPLICATE_ALIAS, ""},  // aliases ignore case
      {0, "open \"" + dir.File("missing.wav") + "\" alias busy", MCIERR_DUPLICATE_ALIAS, ""},
      {0, "open \"" + dir.File("missing.wav") + "\" alias other", MCIERR_FILE_NOT_FOUND, ""},
      {0, "open new type waveaudio", MCIERR_NEW_REQUIRES_ALIAS, ""},
      {0, "open new alias n", MCIERR_INVALID_DEVICE_NAME, ""},
      {0, "open new type cdaudio alias n", MCIERR_INVALID_DEVICE_NAME, ""},
      {0, "", MCIERR_UNRECOGNIZED_COMMAND, ""},
      {0, "FROB busy", MCIERR_UNRECOGNIZED_COMMAND, ""},
      {0, "play nosuch", MCIERR_INVALID_DEVICE_NAME, ""},
      {0, "play", MCIERR_MISSING_PARAMETER, ""},
      {0, "play busy fast", MCIERR_UNRECOGNIZED_KEYWORD, ""},
      {0, "set busy colour red", MCIERR_UNRECOGNIZED_KEYWORD, ""},
      {0, "set busy bitspersample 12", MCIERR_OUTOFRANGE, ""},
      {0, "set busy channels 3", MCIERR_OUTOFRANGE, ""},
      {0, "set busy samplespersec 10x", MCIERR_BAD_INTEGER, ""},
      {0, "set busy time format frames", MCIERR_BAD_TIME_FORMAT, ""},
      {0, "status busy colour", MCIERR_UNRECOGNIZED_KEYWORD, ""},
      {0, "status busy length extra", MCIERR_EXTRA_CHARACTERS, ""},
      {0, "seek busy to 1000", MCIERR_OUTOFRANGE, ""},
      {0, "seek busy to -5", MCIERR_BAD_INTEGER, ""},
      {0, "save busy", MCIERR_MISSING_PARAMETER, ""},
      {0, "save busy \"" + dir.File("no/such/folder/x.wav") + "\"", MCIERR_FILE_NOT_SAVED, ""},
      {0, "save busy \"unclosed", MCIERR_NO_CLOSING_QUOTE, ""},
      {0, "close nosuch", MCIERR_INVALID_DEVICE_NAME, ""},
      {0, "record busy", 0, ""},
      {0, "play busy", MCIERR_UNSUPPORTED_FUNCTION, ""},
      {100, "set busy bitspersample 16", MCIERR_DEVICE_NOT_READY, ""},  // 8-bit samples are there
      {0, "set busy bitspersample 8 channels 2 samplespersec 11025 time format milliseconds", MCIERR_DEVICE_NOT_READY, ""},
      {0, "set busy bitspersample 8 channels 1 samplespersec 11025", 0, ""},  // the same format again
      {0, "status busy bitspersample wait", 0, "8"},  // "wait" may follow any command
      {0, "close busy notify", 0, ""},
  });
  EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
  // A reply that does not fit is refused whole.
  ASSERT_EQ(Send("open new type waveaudio alias small"), 0u);
  Send("record small");
  devices.RunFor(12000);
  char tiny[5] = {'a', 'b', 'c', 'd', 'e'};
  EXPECT_EQ(mciSendString("status small length", tiny, sizeof tiny, nullptr), MCIERR_PARAM_OVERFLOW);
  EXPECT_EQ(std::string(tiny, 5), "abcde");
  char fits[6];
  EXPECT_EQ(mciSendString("status small length", fits, sizeof fits, nullptr), 0u);
  EXPECT_EQ(std::string(fits), "12000");
  // Without a reply buffer a query still succeeds.
  EXPECT_EQ(mciSendString("status small length", nullptr, 0, nullptr), 0u);
  Send("close small");
}

TEST_F(WaveDevice, OneDevicePerAlias) {
  ASSERT_EQ(Send("open new type waveaudio alias one"), 0u);
  ASSERT_EQ(Send("open new type waveaudio alias two"), 0u);
  Send("set one bitspersample 16 channels 1 samplespersec 8000");
  Send("set two bitspersample 8 channels 2 samplespersec 22050");
  Send("record one");
  devices.RunFor(1000);
  Send("record two");
  devices.RunFor(500);
  std::string r;
  Send("status one length", &r);
  EXPECT_EQ(r, "1500");
  Send("status two length", &r);
  EXPECT_EQ(r, "500");
  Send("status two channels", &r);
  EXPECT_EQ(r, "2");
  EXPECT_EQ(devices.Wave().DeviceCount(), 2u);
  EXPECT_EQ(Send("close all"), 0u);
  EXPECT_EQ(devices.Wave().DeviceCount(), 0u);
}

TEST_F(WaveDevice, NewDeviceStartsAt11025Hz8BitMono) {
  std::string r;
  Send("open new type waveaudio alias d");
  Send("status d samplespersec", &r);
  EXPECT_EQ(r, "11025");
  Send("status d bitspersample", &r);
  EXPECT_EQ(r, "8");
  Send("status d channels", &r);
  EXPECT_EQ(r, "1");
  Send("status d length", &r);
  EXPECT_EQ(r, "0");
  Send("status d time format", &r);
  EXPECT_EQ(r, "milliseconds");
  Send("close d");
}

// Lengths and positions are worked out in 64 bits: 100 s at 44100 Hz has
// more frames x 1000 than 32 bits hold.
TEST_F(WaveDevice, LongRecordingLength) {
  std::string r;
  Send("open new type waveaudio alias long");
  Send("set long bitspersample 8 channels 1 samplespersec 44100");
  Send("record long");
  devices.RunFor(100000);
  Send("stop long");
  ASSERT_EQ(Send("status long length", &r), 0u);
  EXPECT_EQ(r, "100000");
  Send("seek long to 50000");
  Send("status long position", &r);
  EXPECT_EQ(r, "50000");
  Send("close long");
}

TEST_F(WaveDevice, RecordingStopsGrowingAtItsCap) {
  devices.Wave().SetMaxRecordBytes(8000);
  std::string r;
  Send("open new type waveaudio alias cap");
  Send("set cap bitspersample 8 channels 1 samplespersec 8000");
  Send("record cap");
  devices.RunFor(5000);
  Send("status cap length", &r);
  EXPECT_EQ(r, "1000");
  Send("close cap");
}

TEST_F(WaveDevice, SaveReplacesAtomically) {
  const std::string F = dir.File("target.wav");
  std::ofstream(F) << "old contents";
  Send("open new type waveaudio alias a");
  Send("record a");
  devices.RunFor(100);
  ASSERT_EQ(Send("save a \"" + F + "\""), 0u);
  Send("close a");
  EXPECT_EQ(Soxi("-s", F), "1102");  // 100 ms at 11025 Hz
  // Nothing but the target is left in the folder.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "target.wav");
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(WaveDevice, OddSizedDataGetsItsPadByte) {
  const std::string F = dir.File("odd.wav");
  Send("open new type waveaudio alias o");  // 8-bit mono: one byte a frame
  Send("record o");
  devices.RunFor(1);  // 11 frames
  Send("save o \"" + F + "\"");
  Send("close o");
  EXPECT_EQ(FileSize(F), 44u + 11u + 1u);
  EXPECT_EQ(Soxi("-s", F), "11");
  EXPECT_EQ(Python(kParamsScript, Quote(F)), "1 1 11025 11");
}

TEST_F(WaveDevice, OpensWavFilesThatOtherToolsWrote) {
  struct Case {
    std::string soxArgs;
    std::string length;
  };
  const Case cases[] = {
      {"-r 8000 -c 1 -b 8 -e unsigned-integer", "1500"},
      {"-r 44100 -c 2 -b 16", "1500"},
      {"-r 22050 -c 1 -b 16", "1500"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string F = dir.File("sox" + std::to_string(n++) + ".wav");
    ASSERT_EQ(Shell("sox -n " + c.soxArgs + " " + Quote(F) + " synth 1.5 sine 300 2>&1"), "");
    std::string r;
    ASSERT_EQ(Send("open \"" + F + "\" alias s"), 0u) << c.soxArgs;
    Send("status s length", &r);
    EXPECT_EQ(r, c.length) << c.soxArgs;
    Send("close s");
  }
  // A file written by Python's wave module, with a LIST chunk before the data
  // added by hand: chunks we do not know are stepped over.
  const std::string P = dir.File("py.wav");
  const char* script = R"(
import sys, wave, struct
w = wave.open(sys.argv[1], 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(16000)
w.writeframes(b'\x01\x00\x02\x00' * 16000); w.close()
d = open(sys.argv[1], 'rb').read()
extra = b'LIST' + struct.pack('<I', 5) + b'INFOx' + b'\x00'
d = d[:12] + d[12:36] + extra + d[36:]
d = d[:4] + struct.pack('<I', len(d) - 8) + d[8:]
open(sys.argv[1], 'wb').write(d); print('ok')
)";
  ASSERT_EQ(Python(script, Quote(P)), "ok");
  std::string r;
  ASSERT_EQ(Send("open \"" + P + "\" alias py"), 0u);
  Send("status py length", &r);
  EXPECT_EQ(r, "1000");
  Send("close py");
}

// A canonical header: RIFF size, format fields and the data chunk's size.
std::string CanonicalHeader(uint32_t riff, uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits,
                            uint32_t dataSize) {
  std::string h = "RIFF";
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) h += char(v >> (8 * i)); };
  auto u16 = [&](uint16_t v) { h += char(v); h += char(v >> 8); };
  u32(riff);
  h += "WAVEfmt ";
  u32(16);
  u16(tag);
  u16(ch);
  u32(rate);
  u32(rate * ch * bits / 8);
  u16(uint16_t(ch * bits / 8));
  u16(bits);
  h += "data";
  u32(dataSize);
  return h;
}

// The walk the recorder reads files with: chunks in any order and a RIFF
// size that disagrees with the file open as well as canonical files, and PCM
// of more channels than recordings have.
TEST_F(WaveDevice, OddWavFilesOpen) {
  const std::string fmt = CanonicalHeader(40, 1, 1, 8000, 16, 4).substr(12, 24);
  const std::string samples(1600, '\x10');  // 800 frames: 100 ms
  const std::string data = std::string("data\x40\x06\0\0", 8) + samples;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"data before fmt", "RIFF" + std::string("\x44\x06\0\0", 4) + "WAVE" + data + fmt},
      {"riff size past the end", CanonicalHeader(100000, 1, 1, 8000, 16, 1600) + samples},
      {"riff size short of the chunks", CanonicalHeader(4, 1, 1, 8000, 16, 1600) + samples},
      {"bytes after the data", CanonicalHeader(1636, 1, 1, 8000, 16, 1600) + samples + "junk"},
      {"three channels", CanonicalHeader(4836, 1, 3, 8000, 16, 4800) + samples + samples + samples},
  };
  for (const Case& c : cases) {
    const std::string F = dir.File("odd.wav");
    std::ofstream(F, std::ios::binary | std::ios::trunc) << c.bytes;
    std::string r;
    ASSERT_EQ(Send("open \"" + F + "\" alias o"), 0u) << c.name;
    Send("status o length", &r);
    EXPECT_EQ(r, "100") << c.name;
    Send("close o");
  }
}

TEST_F(WaveDevice, DamagedWavFilesAreRefused) {
  const auto header = CanonicalHeader;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + header(40, 1, 1, 8000, 16, 4).substr(4) + "abcd"},
      {"data past the end", header(40, 1, 1, 8000, 16, 400) + "abcd"},
      {"float samples", header(40, 3, 1, 8000, 16, 4) + "abcd"},
      {"24-bit", header(40, 1, 1, 8000, 24, 6) + "abcdef"},
      {"rate 0", header(40, 1, 1, 0, 16, 4) + "abcd"},
      {"no data chunk", header(36, 1, 1, 8000, 16, 0).substr(0, 36)},
      {"short fmt", std::string("RIFF\x0c\x00\x00\x00WAVEfmt \x04\x00\x00\x00\x01\x00\x01\x00", 24)},
  };
  for (const Case& c : cases) {
    const std::string F = dir.File("damaged.wav");
    std::ofstream(F, std::ios::binary | std::ios::trunc) << c.bytes;
    char reply[8] = "keep";
    EXPECT_EQ(mciSendString(("open \"" + F + "\" alias d").c_str(), reply, sizeof reply, nullptr),
              MCIERR_INVALID_FILE)
        << c.name;
    EXPECT_STREQ(reply, "keep") << c.name;
    EXPECT_EQ(devices.Wave().DeviceCount(), 0u) << c.name;
  }
  // A directory is no file.
  EXPECT_EQ(Send("open \"" + dir.Path() + "\" alias d"), MCIERR_FILE_NOT_FOUND);
}

TEST(WaveWithoutDevices, EveryCommandFails) {
  SetPlatformDevices(nullptr);
  char reply[16] = "keep";
  EXPECT_EQ(mciSendString("open new type waveaudio alias x", reply, sizeof reply, nullptr),
            MCIERR_NO_DEVICE);
  EXPECT_STREQ(reply, "keep");
  DWORD v = 0x00640064;
  EXPECT_NE(waveOutGetVolume(nullptr, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x00640064u);
  EXPECT_EQ(mixerGetNumDevs(), 0u);
}

}  // namespace
