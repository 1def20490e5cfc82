// The WAV chunk walker: where it finds the samples and the format, and the
// files it refuses, each with its outcome and text.
#include "Mp3TestKit.h"
#include "soundrec/WaveHeader.h"

namespace mp3test {
namespace {

enum class Outcome { Wave, NotWave, Damaged };

struct Case {
  const char* Name;
  Bytes File;
  Outcome Want;
  int64_t DataStart = 0, DataSize = 0;
  uint16_t Tag = 1, Channels = 0;
  const char* Error = SReadError;  // of a damaged file
};

Chunk Extensible(uint16_t channels, uint16_t subTag) {
  Chunk c = Fmt(channels, 48000, 24, 24, WAVE_FORMAT_EXTENSIBLE);
  c.Body[24] = uint8_t(subTag);
  c.Body[25] = uint8_t(subTag >> 8);
  return c;
}

Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

TEST(WaveHeader, FindsTheSamplesOrRefuses) {
  Bytes notRiff = Riff({Fmt(1, 8000, 8), Data(10)});
  notRiff[9] = 'X';
  Bytes noChannels = Riff({Fmt(0, 8000, 8), Data(10)});
  Bytes rifx = Riff({Fmt(1, 8000, 8), Data(10)});
  rifx[3] = 'X';
  Bytes noAlign = Riff({Fmt(1, 8000, 8), Data(10)});
  noAlign[12 + 8 + 12] = 0;
  // The last chunk's pad byte may be missing; bytes after the data are not ours.
  Bytes unpadded = Riff({Fmt(1, 8000, 8), Data(3)});
  unpadded.pop_back();
  Bytes trailing = Riff({Fmt(1, 8000, 8), Data(4)});
  trailing.insert(trailing.end(), {'x', 'y', 'z'});
  const Case cases[] = {
      {"canonical", Riff({Fmt(2, 44100, 16), Data(400)}), Outcome::Wave, 44, 400, 1, 2},
      {"LIST and a longer fmt first", Riff({{"LIST", Bytes(9)}, Fmt(1, 8000, 8, 2), Data(3)}), Outcome::Wave,
       12 + 18 + 26 + 8, 3, 1, 1},
      {"data before fmt", Riff({Data(5), Fmt(1, 8000, 16)}), Outcome::Wave, 20, 5, 1, 1},
      {"extensible PCM", Riff({Extensible(3, 1), Data(9)}), Outcome::Wave, 12 + 48 + 8, 9, 1, 3},
      {"extensible float", Riff({Extensible(1, 3), Data(3)}), Outcome::Wave, 12 + 48 + 8, 3, 3, 1},
      {"empty data", Riff({Fmt(1, 44100, 16), Data(0)}), Outcome::Wave, 44, 0, 1, 1},
      {"odd data without its last pad byte", unpadded, Outcome::Wave, 44, 3, 1, 1},
      {"bytes after the data", trailing, Outcome::Wave, 44, 4, 1, 1},
      {"not WAVE", notRiff, Outcome::NotWave},
      {"not RIFF", rifx, Outcome::NotWave},
      {"shorter than 12 bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, Outcome::NotWave},
      {"nothing after WAVE", Cut(Riff({}), 12), Outcome::Damaged, 0, 0, 1, 0, SNoWaveFormat},
      {"no data chunk", Riff({Fmt(1, 8000, 8)}), Outcome::Damaged, 0, 0, 1, 0, SNoWaveData},
      {"no fmt chunk", Riff({Data(4)}), Outcome::Damaged, 0, 0, 1, 0, SNoWaveFormat},
      {"fmt of 14 bytes", Riff({{"fmt ", Bytes(14, 1)}, Data(4)}), Outcome::Damaged, 0, 0, 1, 0, SNoWaveFormat},
      {"fmt past the end", Cut(Riff({Fmt(1, 8000, 8), Data(2)}), 30), Outcome::Damaged},
      {"chunk header cut", Cut(Riff({Fmt(1, 8000, 8), Data(2)}), 40), Outcome::Damaged},
      {"data past the end", Cut(Riff({Fmt(1, 8000, 8), Data(20)}), 60), Outcome::Damaged},
      {"chunk size near 4 GiB", Riff({{"LIST", Bytes(4), 0xFFFFFFF0}, Fmt(1, 8000, 8), Data(2)}),
       Outcome::Damaged},
      {"no channels", noChannels, Outcome::Damaged, 0, 0, 1, 0, SNoWaveFormat},
      {"no block alignment", noAlign, Outcome::Damaged, 0, 0, 1, 0, SNoWaveFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStringStream stream(std::string(c.File.begin(), c.File.end()));
    stream.SetPosition(3);
    TWaveHeader h;
    switch (c.Want) {
      case Outcome::Wave:
        ASSERT_TRUE(ReadWaveHeader(stream, h));
        EXPECT_EQ(h.DataStart, c.DataStart);
        EXPECT_EQ(h.DataSize, c.DataSize);
        EXPECT_EQ(h.FormatTag, c.Tag);
        EXPECT_EQ(h.Channels, c.Channels);
        EXPECT_EQ(stream.Position(), c.DataStart);
        break;
      case Outcome::NotWave:
        EXPECT_FALSE(ReadWaveHeader(stream, h));
        EXPECT_EQ(stream.Position(), 3);
        break;
      case Outcome::Damaged:
        try {
          ReadWaveHeader(stream, h);
          ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
          EXPECT_EQ(e.Message(), c.Error);
        }
        break;
    }
  }
}

}  // namespace
}  // namespace mp3test
