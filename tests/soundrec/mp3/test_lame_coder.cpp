// The encoder component's loop against the fake encoder library: the calls
// it makes (chunk sizes from the WAV file's own chunks), its progress, its
// error texts, an abort from the progress handler, the clean-up on every
// path, its properties and the library binding.
#include <cstring>
#include <filesystem>

#include "Mp3TestKit.h"
#include "soundrec/LameCoder.h"

namespace mp3test {
namespace {

using orvix::test::ReadFileBytes;
using orvix::test::TempDir;
using orvix::test::WriteFileBytes;

const std::string kFake = FAKE_LAME_DIR "/Lame_enc.dll";

class Coder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLameDll(kFake)); }
  void SetUp() override {
    ASSERT_TRUE(Fake.Ok());
    Fake.Reset(&Script);
  }
  void Use(const FakeLameScript& s) {
    Script = s;
    Fake.Reset(&Script);
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = Dir.File(name);
    WriteFileBytes(path, bytes);
    return path;
  }
  // A coder with one input and its default output name.
  std::unique_ptr<TLameCoder> Make(const std::string& input, TLameMode mode = STEREO) {
    auto c = std::make_unique<TLameCoder>(nullptr);
    c->SetMode(mode);
    TStringList in;
    in.Add(input);
    c->SetInputFiles(in);
    c->OnProgress = [this](TObject*, uint16_t p) { Progress.push_back(p); };
    return c;
  }
  // The encode calls' sample counts in order.
  std::vector<uint32_t> Encodes() const {
    std::vector<uint32_t> out;
    for (const std::string& l : Fake.Calls())
      if (l.rfind("encode ", 0) == 0) out.push_back(uint32_t(std::stoul(l.substr(7))));
    return out;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : Fake.Calls()) n += l == line;
    return n;
  }

  FakeLame Fake{kFake};
  FakeLameScript Script;
  TempDir Dir;
  std::vector<uint16_t> Progress;
};

// Expected chunks of `total` bytes in pieces of `chunk`: sample counts and
// the percentages after each.
void Expect(uint32_t total, uint32_t chunk, std::vector<uint32_t>& samples, std::vector<uint16_t>& pct) {
  for (uint64_t done = 0; done < total;) {
    const uint64_t n = std::min<uint64_t>(chunk, total - done);
    done += n;
    samples.push_back(uint32_t(n / 2));
    pct.push_back(uint16_t(done * 100 / total));
  }
}

TEST_F(Coder, ChunksAreWholeSampleFramesOfTheDataChunk) {
  struct Case {
    const char* Name;
    uint16_t Channels;
    TLameMode Mode;
    uint32_t DataBytes;
  } cases[] = {
      {"mono", 1, MONO, 10000},
      {"stereo", 2, STEREO, 20000},
      {"stereo file in mono mode", 2, MONO, 4608 * 4},  // exactly four chunks
      {"odd length", 1, MONO, 2305},                    // the last byte is read, not encoded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fake.Reset(&Script);
    Progress.clear();
    const std::string in = Write("in.wav", Riff({Fmt(c.Channels, 44100, 16), Data(c.DataBytes)}));
    auto coder = Make(in, c.Mode);
    coder->Encode();
    std::vector<uint32_t> samples;
    std::vector<uint16_t> pct;
    Expect(c.DataBytes, 1152u * 2u * c.Channels, samples, pct);
    EXPECT_EQ(Encodes(), samples);
    EXPECT_EQ(Progress, pct);
    EXPECT_EQ(Progress.back(), 100);
    EXPECT_EQ(Count("deinit"), 1);
    EXPECT_EQ(Fake.Calls().back(), "close 7");
    // The output holds every chunk's bytes and then the flushed ones.
    const Bytes out = ReadFileBytes(Dir.File("in.mp3"));
    ASSERT_EQ(out.size(), samples.size() * 100 + 50);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], uint8_t(i)) << i;
  }
}

TEST_F(Coder, ChunkLayoutsAreWalked) {
  // The samples are found wherever the data chunk is, and only they are
  // encoded: chunks before, after, a longer format chunk, an odd-sized chunk
  // with its pad byte.
  const Chunk list{"LIST", Bytes(27, 'x')};
  const Chunk fact{"fact", Bytes(4, 0)};
  const Bytes files[] = {
      Riff({list, Fmt(2, 44100, 16, 2), fact, Data(5000)}),
      Riff({Fmt(2, 44100, 16, 22), Data(5000), list}),
      Riff({Data(5000), Fmt(2, 44100, 16)}),
  };
  for (const Bytes& f : files) {
    Fake.Reset(&Script);
    Progress.clear();
    auto coder = Make(Write("in.wav", f));
    coder->Encode();
    EXPECT_EQ(Encodes(), (std::vector<uint32_t>{2304, 196}));
    EXPECT_EQ(Progress, (std::vector<uint16_t>{92, 100}));
  }
}

TEST_F(Coder, ARawFileIsEncodedFromItsFirstByte) {
  // No "WAVE" at bytes 8 to 11: every byte is a sample, header-like bytes too;
  // the chunk is the library's samples (mono) or twice that.
  Bytes raw = Riff({Fmt(2, 44100, 16), Data(3000)});
  raw[8] = 'w';
  const std::string in = Write("raw.pcm", raw);
  for (TLameMode mode : {MONO, STEREO}) {
    Fake.Reset(&Script);
    auto coder = Make(in, mode);
    coder->Encode();
    std::vector<uint32_t> samples;
    std::vector<uint16_t> pct;
    Expect(uint32_t(raw.size()), mode == MONO ? 1152 : 2304, samples, pct);
    EXPECT_EQ(Encodes(), samples);
  }
}

TEST_F(Coder, HeaderOnlyGivesTheFlushedBytesAndNoProgress) {
  auto coder = Make(Write("empty.wav", Riff({Fmt(1, 44100, 16), Data(0)})));
  coder->Encode();
  EXPECT_TRUE(Progress.empty());
  EXPECT_EQ(Fake.Calls(), (std::vector<std::string>{"version", "init", "deinit", "close 7"}));
  EXPECT_EQ(ReadFileBytes(Dir.File("empty.mp3")).size(), 50u);
}

TEST_F(Coder, EventsNameTheFilesInOrder) {
  TLameCoder coder(nullptr);
  TStringList in;
  in.Add(Write("a.wav", Riff({Fmt(1, 44100, 16), Data(100)})));
  in.Add(Write("b", Riff({Fmt(1, 44100, 16), Data(100)})));
  coder.SetInputFiles(in);
  std::vector<std::string> seen;
  coder.OnBeginProcess = [&](TObject* s) { seen.push_back(std::string("begin ") + (s == &coder ? "self" : "?")); };
  coder.OnBeginFile = [&](TObject*, uint16_t n, const std::string& f) {
    seen.push_back("file " + std::to_string(n) + " " + std::filesystem::path(f).filename().string());
  };
  coder.OnEndFile = [&](TObject*, uint16_t n, const std::string& f) {
    seen.push_back("done " + std::to_string(n) + " " + std::filesystem::path(f).filename().string());
  };
  coder.OnEndProcess = [&](TObject*) { seen.push_back("end"); };
  coder.Encode();
  EXPECT_EQ(seen, (std::vector<std::string>{"begin self", "file 0 a.wav", "done 0 a.mp3", "file 1 b",
                                            "done 1 b.mp3", "end"}));
}

// Each failure: its text, and the stream closed exactly once when it was
// opened.
TEST_F(Coder, FailuresRaiseTheirTextsAndCloseOnce) {
  const Bytes wav = Riff({Fmt(2, 44100, 16), Data(20000)});
  Bytes truncated = wav;
  truncated.resize(30);
  Bytes longer = Riff({Fmt(2, 44100, 16), {"data", Bytes(100), 5000}});
  struct Case {
    const char* Name;
    FakeLameScript Script;
    Bytes Input;
    const char* Output;  // nullptr: the default name
    std::string Text;
    int Closes;
  } cases[] = {
      {"encode fails", {.FailChunk = 1, .EncodeCode = 3}, wav, nullptr, "beEncodeChunk failed 3", 1},
      {"init fails", {.InitCode = 2}, wav, nullptr, "beInitStream failed 2", 0},
      {"library asks for no samples", {.Samples = 0}, wav, nullptr, "Read Error", 1},
      {"chunk write short", {}, wav, "/dev/full", "Write Error", 1},
      {"flush write short", {.BytesPerChunk = 0}, wav, "/dev/full", "Write error", 1},
      {"library claims more than its buffer", {.OverrunChunk = 1}, wav, nullptr, "beEncodeChunk failed 5", 1},
      {"file shorter than its header", {}, truncated, nullptr, SReadError, 1},
      {"data chunk past the end", {}, longer, nullptr, SReadError, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Use(c.Script);
    auto coder = Make(Write("in.wav", c.Input));
    if (c.Output) {
      TStringList out;
      out.Add(c.Output);
      coder->SetOutputFiles(out);
    }
    bool ended = false;
    coder->OnEndFile = [&](TObject*, uint16_t, const std::string&) { ended = true; };
    try {
      coder->Encode();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Text);
    }
    EXPECT_FALSE(ended);
    EXPECT_EQ(Count("close 7"), c.Closes);
    // The coder's destruction closes nothing more.
    coder.reset();
    EXPECT_EQ(Count("close 7"), c.Closes);
  }
}

TEST_F(Coder, AShortReadOfAChunkIsAReadError) {
  // The file loses its end while the coder waits in its pump.
  const std::string in = Write("in.wav", Riff({Fmt(2, 44100, 16), Data(20000)}));
  auto coder = Make(in);
  coder->OnProgress = [&](TObject*, uint16_t) { std::filesystem::resize_file(in, 9000); };
  try {
    coder->Encode();
    ADD_FAILURE() << "no error";
  } catch (const ELameError& e) {
    EXPECT_EQ(e.Message(), "Read Error");
  }
  EXPECT_EQ(Encodes().size(), 1u);
  EXPECT_EQ(Count("close 7"), 1);
}

TEST_F(Coder, MissingInputRaisesTheFileErrorAfterClosing) {
  auto coder = Make(Dir.File("none.wav"));
  EXPECT_THROW(coder->Encode(), EFOpenError);
  EXPECT_EQ(Fake.Calls(), (std::vector<std::string>{"version", "init", "close 7"}));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("none.mp3")));
}

TEST_F(Coder, AbortFromTheProgressHandlerEndsQuietly) {
  TLameCoder coder(nullptr);
  TStringList in;
  in.Add(Write("a.wav", Riff({Fmt(2, 44100, 16), Data(40000)})));
  in.Add(Write("b.wav", Riff({Fmt(2, 44100, 16), Data(40000)})));
  coder.SetInputFiles(in);
  int calls = 0, ends = 0;
  coder.OnProgress = [&](TObject*, uint16_t) {
    if (++calls == 2) coder.Abort = true;
  };
  coder.OnEndFile = [&](TObject*, uint16_t, const std::string&) { ++ends; };
  coder.OnEndProcess = [&](TObject*) { ++ends; };
  EXPECT_NO_THROW(coder.Encode());
  EXPECT_EQ(Fake.Calls(),
            (std::vector<std::string>{"version", "init", "encode 2304", "encode 2304", "close 7"}));
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(ReadFileBytes(Dir.File("a.mp3")).size(), 200u);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("b.mp3")));
  // The next encoding starts afresh.
  Fake.Reset(&Script);
  calls = 10;
  coder.Encode();
  EXPECT_FALSE(coder.Abort);
  EXPECT_EQ(Count("close 7"), 2);
}

TEST_F(Coder, ASecondCoderMayRunInsideTheFirstsPump) {
  const std::string a = Write("a.wav", Riff({Fmt(2, 44100, 16), Data(40000)}));
  const std::string b = Write("b.wav", Riff({Fmt(1, 44100, 16), Data(7000)}));
  auto first = Make(a);
  std::vector<uint16_t> inner;
  bool nested = false;
  first->OnProgress = [&](TObject*, uint16_t p) {
    Progress.push_back(p);
    if (nested) return;
    nested = true;
    auto second = Make(b, MONO);
    second->OnProgress = [&](TObject*, uint16_t q) { inner.push_back(q); };
    second->Encode();
  };
  first->Encode();
  std::vector<uint32_t> samples;
  std::vector<uint16_t> pct;
  Expect(40000, 4608, samples, pct);
  EXPECT_EQ(Progress, pct);
  EXPECT_EQ(inner, (std::vector<uint16_t>{32, 65, 98, 100}));
  EXPECT_EQ(ReadFileBytes(Dir.File("a.mp3")).size(), 9 * 100 + 50u);
  EXPECT_EQ(ReadFileBytes(Dir.File("b.mp3")).size(), 4 * 100 + 50u);
  EXPECT_EQ(Count("close 7"), 2);
}

TEST_F(Coder, PrepareCoderFillsTheRecord) {
  TLameCoder coder(nullptr);
  coder.SetSampleRate(22050);
  coder.SetBitrate(192);
  coder.MaxBitrate = 256;
  coder.Quality = VOICE_QUALITY;
  coder.Private = -1;
  coder.SetMode(DUALCHANNEL);
  coder.Original = -1;
  coder.VBRQuality = 7;
  coder.SetEnableVBR(-1);
  ASSERT_EQ(coder.PrepareCoder(), 0u);
  const TBEConfig& c = *Fake.Config();
  const uint32_t words[] = {256, 1, 331, 22050, 0, 2, 192, 256, 3, 1, 0, 0};
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&c);
  for (size_t i = 0; i < std::size(words); ++i) {
    uint32_t v;
    std::memcpy(&v, raw + 4 * i, 4);
    EXPECT_EQ(v, words[i]) << "offset " << 4 * i;
  }
  EXPECT_EQ(c.Private, -1);
  EXPECT_EQ(c.CRC, -1);  // on after construction
  EXPECT_EQ(c.Copyright, 0);
  EXPECT_EQ(c.Original, -1);
  EXPECT_EQ(c.WriteVBRHeader, -1);
  EXPECT_EQ(c.EnableVBR, -1);
  EXPECT_EQ(c.VBRQuality, 7);
  for (uint8_t b : c.Reserved) ASSERT_EQ(b, 0);
  coder.CloseCoder();
  coder.CloseCoder();
  EXPECT_EQ(Count("close 7"), 1);
}

TEST_F(Coder, Properties) {
  TLameCoder coder(nullptr);
  EXPECT_EQ(coder.SampleRate(), 44100u);
  EXPECT_EQ(coder.Bitrate(), 128u);
  EXPECT_EQ(coder.MaxBitrate, 320u);
  EXPECT_EQ(coder.Quality, NORMAL_QUALITY);
  EXPECT_EQ(coder.Mode(), STEREO);
  EXPECT_EQ(coder.VBRQuality, 4);
  EXPECT_EQ(coder.DefaultExt, ".mp3");
  EXPECT_EQ(coder.CRC, -1);
  EXPECT_EQ(coder.EnableVBR() | coder.WriteVBRHeader | coder.Private | coder.Copyright | coder.Original, 0);
  // The version comes from the library when the coder is made.
  const TLameVersion& v = coder.LameVersion();
  EXPECT_EQ(std::vector<int>({v.DLLMajorVersion(), v.DLLMinorVersion(), v.MajorVersion(), v.MinorVersion()}),
            std::vector<int>({9, 8, 7, 6}));

  coder.SetMode(JSTEREO);
  coder.SetMode(4);  // not a mode: kept
  EXPECT_EQ(coder.Mode(), JSTEREO);
  coder.SetEnableVBR(1);
  EXPECT_EQ(coder.WriteVBRHeader, 1);
  coder.SetEnableVBR(0);
  EXPECT_EQ(coder.WriteVBRHeader, 0);

  TStringList in;
  in.Add("/x/a.wav");
  in.Add("/x.y/b");
  coder.DefaultExt = ".MP3";
  coder.SetInputFiles(in);
  ASSERT_EQ(coder.OutputFiles().Count(), 2);
  EXPECT_EQ(coder.OutputFiles().Strings(0), "/x/a.MP3");
  EXPECT_EQ(coder.OutputFiles().Strings(1), "/x.y/b.MP3");

  TLameCoder copy(nullptr);
  coder.SetSampleRate(8000);
  coder.Quality = HIGH_QUALITY;
  copy.Assign(&coder);
  EXPECT_EQ(copy.SampleRate(), 8000u);
  EXPECT_EQ(copy.Quality, HIGH_QUALITY);
  EXPECT_EQ(copy.Mode(), JSTEREO);
  EXPECT_EQ(copy.InputFiles().Count(), 0);  // the lists are not settings
  EXPECT_EQ(copy.DefaultExt, ".mp3");
  TStringList other;
  EXPECT_THROW(copy.Assign(&other), EConvertError);

  TLameVersion v2;
  v2.Assign(&v);
  EXPECT_EQ(v2.MinorVersion(), 6);
}

TEST(LameDll, AMissingOrPartialLibraryIsNotLoaded) {
  EXPECT_FALSE(LoadLameDll(FAKE_LAME_DIR "/no/Lame_enc.dll"));
  // The library without beVersion binds nothing.
  EXPECT_FALSE(LoadLameDll(PARTIAL_LAME_DIR "/Lame_enc.dll"));
  EXPECT_TRUE(LoadLameDll(kFake));
}

}  // namespace
}  // namespace mp3test
