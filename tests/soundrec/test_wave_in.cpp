// The WAV reader and converter: sox writes a tone in every encoding the
// reader takes, and what the reader delivers is compared with sox's own
// decode to 16-bit PCM; PCM files with odd chunk layouts are built from a
// sox file; damaged files raise the reader's errors.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "soundrec/AudioWave.h"
#include "platform/win/MSAcm.h"
#include "tests/soundrec/RaisedText.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orvix::test;
using srtest::Raised;

std::vector<uint8_t> ReadAll(TWaveIn& in, int64_t request = 65536, std::vector<int64_t>* sizes = nullptr) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(static_cast<size_t>(request));
  for (;;) {
    const int64_t n = in.GetData(buffer.data(), request);
    if (sizes) sizes->push_back(n);
    if (n == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  return out;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body, bool pad = true) {
  std::vector<uint8_t> c(id, id + 4);
  Put32(c, uint32_t(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  if (pad && (body.size() & 1)) c.push_back(0);
  return c;
}

std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> body{'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return Chunk("RIFF", body);
}

std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int size = 16) {
  std::vector<uint8_t> f;
  const uint16_t align = uint16_t(channels * bits / 8);
  auto p16 = [&](uint16_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  };
  p16(tag);
  p16(channels);
  Put32(f, rate);
  Put32(f, rate * align);
  p16(align);
  p16(bits);
  while (int(f.size()) < size) f.push_back(0);
  return f;
}

class WaveIn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolInstalled("sox")) GTEST_SKIP() << "sox is not installed";
  }
  std::string Sox(const std::string& name, const std::string& format, int channels, int rate,
                  double seconds = 0.5) {
    const std::string file = Dir.File(name);
    RunChecked("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + format +
               " " + ShellQuote(file) + " synth " + std::to_string(seconds) +
               " sine 440 sine 660 vol 0.5");
    return file;
  }
  // sox's decode of the file to 16-bit signed samples, undithered.
  std::vector<int16_t> SoxDecode(const std::string& file) {
    const std::string raw = RunChecked("sox -D " + ShellQuote(file) + " -t raw -b 16 -e signed -L -");
    std::vector<int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string file = Dir.File(name);
    WriteFileBytes(file, bytes);
    return file;
  }
  TempDir Dir;
};

TEST_F(WaveIn, PcmDeliversTheDataChunkInBlocks) {
  // 100000 bytes of 16-bit mono: 50000 samples.
  const std::string file = Sox("pcm.wav", "-b 16 -e signed", 1, 50000, 1.0);
  TWaveIn in(nullptr);
  in.FileName = file;
  in.Init();
  EXPECT_EQ(in.DataSize(), 100000);
  EXPECT_EQ(in.FormatTag(), 1);
  std::vector<int64_t> sizes;
  const std::vector<uint8_t> data = ReadAll(in, 65536, &sizes);
  EXPECT_EQ(sizes, (std::vector<int64_t>{32768, 32768, 32768, 1696, 0}));
  EXPECT_EQ(in.DataPosition(), 100000);
  EXPECT_EQ(Samples(data), SoxDecode(file));
  EXPECT_EQ(in.GetData(nullptr, 10), 0) << "stays at the end";
  in.Flush();
  EXPECT_EQ(in.OpenCount(), 0);
  EXPECT_EQ(Raised([&] { in.GetData(nullptr, 1); }), "The Stream is not opened");
}

TEST_F(WaveIn, SmallRequestsAndGetters) {
  const std::string file = Sox("s.wav", "-b 16 -e signed", 2, 11025, 0.1);
  TWaveIn in(nullptr);
  in.FileName = file;
  EXPECT_EQ(in.Channels(), 2);
  EXPECT_EQ(in.SampleRate(), 11025);
  EXPECT_EQ(in.BitsPerSample(), 16);
  EXPECT_EQ(in.OpenCount(), 0) << "each getter closes what it opened";
  in.Init();
  EXPECT_EQ(in.Channels(), 2);
  EXPECT_EQ(in.OpenCount(), 1);
  const std::vector<uint8_t> data = ReadAll(in, 7);
  EXPECT_EQ(Samples(data), SoxDecode(file));
  in.Flush();
}

// Every encoding: what the reader hands out is sox's own decode (the
// converter's estimate may add silence at the end, never other samples).
TEST_F(WaveIn, EveryEncodingMatchesSoxDecode) {
  struct Case {
    const char* name;
    const char* format;
    int channels, rate;
    int tag;
    int tolerance;
  };
  const Case cases[] = {
      {"pcm8m", "-b 8 -e unsigned", 1, 11025, 1, 0},
      {"pcm8s", "-b 8 -e unsigned", 2, 22050, 1, 0},
      {"pcm16m", "-b 16 -e signed", 1, 8000, 1, 0},
      {"pcm16s", "-b 16 -e signed", 2, 44100, 1, 0},
      {"ima_m", "-e ima-adpcm", 1, 22050, 0x11, 0},
      {"ima_s", "-e ima-adpcm", 2, 44100, 0x11, 0},
      {"ms_m", "-e ms-adpcm", 1, 11025, 2, 0},
      {"ms_s", "-e ms-adpcm", 2, 22050, 2, 0},
      {"alaw", "-e a-law", 2, 8000, 6, 0},
      {"ulaw", "-e u-law", 1, 8000, 7, 0},
      {"gsm", "-e gsm-full-rate", 1, 8000, 0x31, 0},
      {"float", "-e floating-point -b 32", 2, 22050, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Sox(std::string(c.name) + ".wav", c.format, c.channels, c.rate);
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    ASSERT_EQ(bytes[20] | bytes[21] << 8, c.tag) << "sox wrote another format tag";
    TWaveIn in(nullptr);
    in.FileName = file;
    in.Init();
    EXPECT_EQ(in.Channels(), c.channels);
    EXPECT_EQ(in.SampleRate(), c.rate);
    EXPECT_EQ(in.FormatTag(), 1) << "converted to PCM";
    const std::vector<uint8_t> data = ReadAll(in);
    in.Flush();
    EXPECT_EQ(int64_t(data.size()), in.DataSize());
    const std::vector<int16_t> want = SoxDecode(file);
    if (c.tag == 1 && std::strstr(c.format, "-b 8")) {
      // 8-bit PCM is handed out as it is stored: unsigned bytes.
      EXPECT_EQ(in.BitsPerSample(), 8);
      ASSERT_EQ(data.size(), want.size());
      for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ((int(data[i]) - 128) * 256, want[i]) << "sample " << i;
      continue;
    }
    EXPECT_EQ(in.BitsPerSample(), 16);
    const std::vector<int16_t> got = Samples(data);
    ASSERT_GE(got.size(), want.size());
    if (c.tag != 1) {
      // The estimate covers whole blocks, so at most one block of silence
      // follows the decoded samples.
      EXPECT_LE(got.size() - want.size(), size_t(c.channels) * 1024);
    }
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
    EXPECT_LE(worst, c.tolerance);
    for (size_t i = want.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << "tail sample " << i;
  }
}

// PCM files whose chunks are not in the canonical places.
TEST_F(WaveIn, OddChunkLayouts) {
  const std::string file = Sox("base.wav", "-b 16 -e signed", 2, 8000, 0.05);
  const std::vector<int16_t> samples = SoxDecode(file);
  std::vector<uint8_t> data(samples.size() * 2);
  std::memcpy(data.data(), samples.data(), data.size());
  const std::vector<uint8_t> fmt16 = Fmt(1, 2, 8000, 16);
  const std::vector<uint8_t> fmt18 = Fmt(1, 2, 8000, 16, 18);
  const std::vector<uint8_t> list = Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'a', 'b', 0});
  const std::vector<uint8_t> fact = Chunk("fact", {1, 2, 3, 4});
  const std::vector<uint8_t> trailer = Chunk("junk", std::vector<uint8_t>(300, 0x7F));
  // "data" inside another chunk's body must not be taken for the data chunk.
  const std::vector<uint8_t> decoy = Chunk("zzzz", {'d', 'a', 't', 'a', 4, 0, 0, 0, 9, 9, 9, 9});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"fmt18", Riff({Chunk("fmt ", fmt18), Chunk("data", data)})},
      {"list_before_fmt", Riff({list, Chunk("fmt ", fmt16), Chunk("data", data)})},
      {"list_and_fact_before_data", Riff({Chunk("fmt ", fmt18), list, fact, Chunk("data", data)})},
      {"data_before_fmt", Riff({Chunk("data", data), Chunk("fmt ", fmt16)})},
      {"decoy_and_trailer", Riff({decoy, Chunk("fmt ", fmt16), Chunk("data", data), trailer})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWaveIn in(nullptr);
    in.FileName = Write(std::string(c.name) + ".wav", c.bytes);
    in.Init();
    EXPECT_EQ(in.Channels(), 2);
    EXPECT_EQ(in.SampleRate(), 8000);
    EXPECT_EQ(in.DataSize(), int64_t(data.size()));
    EXPECT_EQ(ReadAll(in), data);
    in.Flush();
  }
}

TEST_F(WaveIn, DamagedFilesRaise) {
  const std::vector<uint8_t> fmt = Fmt(1, 1, 8000, 16);
  const std::vector<uint8_t> data(64, 1);
  std::vector<uint8_t> rifx = Riff({Chunk("fmt ", fmt), Chunk("data", data)});
  rifx[3] = 'X';
  const std::vector<uint8_t> fmtOnly = Riff({Chunk("fmt ", fmt)});
  std::vector<uint8_t> avi = Riff({Chunk("fmt ", fmt), Chunk("data", data)});
  std::memcpy(&avi[8], "AVI ", 4);
  // A data chunk that declares more than the file holds: the file was cut,
  // and a shorter recording must not pass for the whole.
  std::vector<uint8_t> cut = Riff({Chunk("fmt ", fmt), Chunk("data", std::vector<uint8_t>(400, 3))});
  cut.resize(cut.size() - 100);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  const Case cases[] = {
      {"empty", {}, SNotWaveFile},
      {"short", {'R', 'I', 'F', 'F', 0, 0}, SNotWaveFile},
      {"rifx", rifx, SNotWaveFile},
      {"avi", avi, SNotWaveFile},
      {"no_data", Riff({Chunk("fmt ", fmt)}), SNoWaveData},
      {"no_fmt", Riff({Chunk("data", data)}), SNoWaveFormat},
      {"fmt_short", Riff({Chunk("fmt ", std::vector<uint8_t>(fmt.begin(), fmt.begin() + 14)), Chunk("data", data)}),
       SNoWaveFormat},
      {"fmt_cut_by_end", std::vector<uint8_t>(fmtOnly.begin(), fmtOnly.begin() + 30), SReadError},
      {"data_cut_by_end", cut, SReadError},
      {"adpcm_data_cut_by_end", [&] {
         std::vector<uint8_t> ima = Fmt(0x11, 1, 8000, 4, 20);
         ima[12] = 64;  // blocks of 64 bytes
         std::vector<uint8_t> b = Riff({Chunk("fmt ", ima), Chunk("data", data)});
         b.resize(b.size() - 10);
         return b;
       }(), SReadError},
      {"unknown_tag", Riff({Chunk("fmt ", Fmt(0x55, 1, 8000, 16)), Chunk("data", data)}), SCannotConvert},
      {"adpcm_no_blocks", Riff({Chunk("fmt ", Fmt(0x11, 1, 8000, 4, 20)), Chunk("data", data)}), SNoWaveFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWaveIn in(nullptr);
    in.FileName = Write(std::string(c.name) + ".wav", c.bytes);
    EXPECT_EQ(Raised([&] { in.Init(); }), c.error);
    EXPECT_FALSE(in.Busy());
    EXPECT_EQ(in.OpenCount(), 0);
    EXPECT_EQ(Raised([&] { in.Channels(); }), c.error);
  }
  TWaveIn missing(nullptr);
  missing.FileName = Dir.File("none.wav");
  EXPECT_NE(Raised([&] { missing.Init(); }).find("Cannot open file"), std::string::npos);
  EXPECT_FALSE(missing.Busy());
}

TEST(WaveConverterImage, SaveWaveWritesTheCanonicalHeader) {
  TWaveConverter c;
  EXPECT_EQ(c.AcmFormatSize, int32_t(ACM_METRIC_MAX_SIZE_FORMAT));
  const uint8_t format[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
  std::memcpy(c.DataFormat, format, 16);
  std::vector<uint8_t> held(1000);
  for (size_t i = 0; i < held.size(); ++i) held[i] = uint8_t(i * 7);
  c.WriteBuffer(held.data(), int64_t(held.size()));
  c.SetPosition(123);
  TMemoryStream out;
  EXPECT_EQ(c.SaveWave(out), 0);
  EXPECT_EQ(c.Position(), 123) << "the converter's position is kept";
  ASSERT_EQ(out.Size(), 1044);
  std::vector<uint8_t> bytes(out.Memory(), out.Memory() + out.Size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(bytes, 4), 1036u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(bytes, 16), 16u);
  EXPECT_EQ(0, std::memcmp(&bytes[20], format, 16));
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(Le32(bytes, 40), 1000u);
  EXPECT_EQ(0, std::memcmp(&bytes[44], held.data(), 1000));
}

TEST(WaveConverterImage, AcmRefusesWhatItCannotDecode) {
  WAVEFORMATEX src{};
  src.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
  src.nChannels = 1;
  src.nSamplesPerSec = 8000;
  src.nBlockAlign = 256;
  src.wBitsPerSample = 4;
  WAVEFORMATEX dst{};
  dst.wFormatTag = WAVE_FORMAT_PCM;
  ASSERT_EQ(acmFormatSuggest(nullptr, &src, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG), 0u);
  EXPECT_EQ(dst.wBitsPerSample, 16);
  EXPECT_EQ(dst.nChannels, 1);
  EXPECT_EQ(dst.nSamplesPerSec, 8000u);
  HACMSTREAM s = nullptr;
  ASSERT_EQ(acmStreamOpen(&s, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0u);
  DWORD size = 0;
  ASSERT_EQ(acmStreamSize(s, 256 * 3 + 100, &size, ACM_STREAMSIZEF_SOURCE), 0u);
  EXPECT_EQ(size, 3u * 505 * 2) << "three whole blocks of 505 samples";
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof h;
  EXPECT_EQ(acmStreamConvert(s, &h, 0), ACMERR_UNPREPARED);
  EXPECT_EQ(acmStreamClose(s, 0), 0u);

  WAVEFORMATEX bad = src;
  bad.cbSize = 200;  // more extra bytes than any format has
  EXPECT_EQ(acmFormatSuggest(nullptr, &bad, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG), ACMERR_NOTPOSSIBLE);
  bad = src;
  bad.nBlockAlign = 0;
  EXPECT_EQ(acmFormatSuggest(nullptr, &bad, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG), ACMERR_NOTPOSSIBLE);
  bad = src;
  bad.wFormatTag = 0x55;
  EXPECT_EQ(acmStreamOpen(&s, nullptr, &bad, &dst, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
  EXPECT_EQ(s, nullptr);
}

}  // namespace
