// Both exports over one table of odd and damaged WAV recordings: they read
// the recording through the same chunk walk, so a file that LoadFromFile
// takes exports wherever the export supports its format, and a cut or
// damaged one fails both ways (and the walk names why). What the exports
// wrote is decoded by ffmpeg and oggdec and judged by its channels, length
// and tones.
#include "Mp3ExportFixture.h"
#include "soundrec/AudioVorbis.h"
#include "soundrec/WaveHeader.h"

namespace mp3test {
namespace {

using orvix::test::RunCommand;
using orvix::test::ToolInstalled;
using orvix::test::ShellQuote;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = 22050;  // half a second
constexpr double kLeftHz = 1000, kRightHz = 1500;

// Tones at kLeftHz and kRightHz as PCM samples of 8, 16 or 24 bits.
Bytes Tone(uint16_t channels, uint16_t bits, uint32_t frames = kFrames) {
  Bytes b;
  for (uint32_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < channels; ++c) {
      const double hz = c == 0 ? kLeftHz : kRightHz;
      const double v = 0.5 * std::sin(2.0 * M_PI * hz * double(i) / kRate);
      if (bits == 8) {
        b.push_back(uint8_t(128 + std::lround(v * 127)));
      } else {
        const int32_t s = int32_t(std::lround(v * ((1 << (bits - 1)) - 1)));
        for (int k = 0; k < bits / 8; ++k) b.push_back(uint8_t(s >> (8 * k)));
      }
    }
  return b;
}

Chunk Extensible(uint16_t channels, uint16_t bits, uint16_t subTag) {
  Chunk c = Fmt(channels, kRate, bits, 24, WAVE_FORMAT_EXTENSIBLE);
  c.Body[18] = uint8_t(bits);  // valid bits
  c.Body[24] = uint8_t(subTag);
  c.Body[25] = uint8_t(subTag >> 8);
  return c;
}

Bytes Cut(Bytes b, size_t drop) {
  b.resize(b.size() - drop);
  return b;
}

// channels, rate, frames and each channel's strongest frequency of what
// the decoder makes of file: ffmpeg for MP3, oggdec for Ogg Vorbis (ffmpeg
// drops the first 128 samples of every Vorbis stream, oggenc's too).
std::vector<double> Decode(const std::string& file, const std::string& wav) {
  const bool ogg = file.ends_with(".ogg");
  const std::string command = ogg ? "oggdec -Q -o " + ShellQuote(wav) + " " + ShellQuote(file)
                                  : "ffmpeg -v error -y -i " + ShellQuote(file) + " -c:a pcm_s16le " + ShellQuote(wav);
  if (RunCommand(command).ExitCode) return {};
  return Analyse(wav);
}

class ExportInputs : public Mp3Export {
 protected:
  void SetUp() override {
    if (!ToolInstalled("ffmpeg") || !ToolInstalled("oggdec")) GTEST_SKIP() << "ffmpeg or oggdec is not installed";
    AudioVorbisInitialize();
    Mp3Export::SetUp();
    XtraIn(ORVIX_XTRAS_DIR);
  }
  void TearDown() override {
    Mp3Export::TearDown();
    AudioVorbisFinalize();
  }
  // The export's file as ffmpeg decodes it: channels and tones, and a length
  // within slack frames of the recording's.
  void ExpectSound(const std::string& file, uint16_t channels, uint32_t frames, uint32_t slack) {
    const std::vector<double> a = Decode(file, file + ".wav");
    ASSERT_EQ(a.size(), size_t(3 + channels)) << "ffmpeg cannot decode " << file;
    EXPECT_EQ(a[0], channels);
    EXPECT_EQ(a[1], kRate);
    EXPECT_GE(a[2], frames);
    EXPECT_LE(a[2], frames + slack);
    EXPECT_NEAR(a[3], kLeftHz, 3);
    if (channels == 2) {
      EXPECT_NEAR(a[4], kRightHz, 3);
    }
  }
};

TEST_F(ExportInputs, OneReaderForBothExports) {
  const Bytes stereo16 = Tone(2, 16);
  const Chunk list{"LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'a', 'b', 0}};  // odd: padded
  const Bytes canonical = Riff({Fmt(2, kRate, 16), {"data", stereo16}});
  const Bytes bytes8 = Tone(1, 8, kFrames + 1);  // an odd data chunk, padded
  struct Case {
    const char* Name;
    Bytes File;
    bool Loads;              // LoadFromFile takes it
    bool Mp3, Ogg;           // the exports answer 1
    uint16_t Channels = 2;   // of the exported sound
    const char* Error = "";  // the chunk walk's error, if any
    uint32_t Frames = kFrames;
  };
  const Case cases[] = {
      {"canonical 16-bit stereo", canonical, true, true, true},
      {"16-bit mono", Riff({Fmt(1, kRate, 16), {"data", Tone(1, 16)}}), true, true, true, 1},
      {"odd LIST with its pad byte before fmt", Riff({list, Fmt(2, kRate, 16), {"data", stereo16}}), true, true,
       true},
      {"fmt of 18 bytes, LIST and padding after the data",
       [&] {
         Bytes b = Riff({Fmt(2, kRate, 16, 2), {"data", stereo16}, list});
         b.insert(b.end(), 5, 0);
         return b;
       }(),
       true, true, true},
      {"extensible 16-bit PCM", Riff({Extensible(2, 16, 1), {"data", stereo16}}), true, true, true},
      {"8-bit mono, odd data", Riff({Fmt(1, kRate, 8), {"data", bytes8}}), true, false, true, 1, "", kFrames + 1},
      {"24-bit stereo", Riff({Fmt(2, kRate, 24), {"data", Tone(2, 24)}}), false, false, false},
      {"extensible 24-bit PCM", Riff({Extensible(2, 24, 1), {"data", Tone(2, 24)}}), false, false, false},
      {"cut inside the samples", Cut(canonical, 1000), false, false, false, 2, SReadError},
      {"data claims 2 GiB", Riff({Fmt(2, kRate, 16), {"data", stereo16, 0x7FFFFFFF}}), false, false, false, 2,
       SReadError},
      {"LIST cut before the data", Cut(Riff({Fmt(2, kRate, 16), list}), 4), false, false, false, 2, SReadError},
      {"no fmt", Riff({list, {"data", stereo16}}), false, false, false, 2, SNoWaveFormat},
      {"no data", Riff({Fmt(2, kRate, 16), list}), false, false, false, 2, SNoWaveData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = Dir.File("source.wav");
    orvix::test::WriteFileBytes(source, c.File);
    // What the walk says of the file.
    std::string error;
    try {
      TFileStream stream(source, fmOpenRead);
      TWaveHeader h;
      EXPECT_TRUE(ReadWaveHeader(stream, h));
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(Call("LoadFromFile", {srtest::Text(source)}).integer, c.Loads ? 1 : 0);
    // The exports read the recording's file, whatever put it there.
    orvix::test::WriteFileBytes(Rec->TempFile, c.File);
    const std::string mp3 = Dir.File("out.mp3"), ogg = Dir.File("out.ogg");
    std::filesystem::remove(mp3);
    std::filesystem::remove(ogg);
    EXPECT_EQ(Export(mp3, 128, "NORMAL"), c.Mp3 ? 1 : 0);
    EXPECT_EQ(Call("SaveRecordToOgg", {srtest::Text(ogg)}).integer, c.Ogg ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(mp3), c.Mp3);
    EXPECT_EQ(std::filesystem::exists(ogg), c.Ogg);
    // The encoder's delay and the last frame's pad lengthen an MP3 file.
    if (c.Mp3) ExpectSound(mp3, c.Channels, c.Frames, 3 * 1152);
    if (c.Ogg) ExpectSound(ogg, c.Channels, c.Frames, 0);
  }
}

}  // namespace
}  // namespace mp3test
