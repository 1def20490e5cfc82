// Our encoder library on its own, through its five exported operations as
// the Xtra binds them: the records it takes and fills, its error codes, its
// handles and the bounds it keeps on what a caller hands it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "soundrec/LameEnc.h"

namespace {

class LameEnc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Lib = dlopen(ORVIX_XTRAS_DIR "/Lame_enc.dll", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Lib, nullptr) << dlerror();
    Init = reinterpret_cast<TBEInitStream>(dlsym(Lib, "beInitStream"));
    Encode = reinterpret_cast<TBEEncodeChunk>(dlsym(Lib, "beEncodeChunk"));
    Deinit = reinterpret_cast<TBEDeinitStream>(dlsym(Lib, "beDeinitStream"));
    Close = reinterpret_cast<TBECloseStream>(dlsym(Lib, "beCloseStream"));
    Version = reinterpret_cast<TBEVersionProc>(dlsym(Lib, "beVersion"));
    ASSERT_TRUE(Init && Encode && Deinit && Close && Version);
  }
  static TBEConfig Config(uint32_t mode) {
    TBEConfig c{};
    c.ConfigKind = BE_CONFIG_LAME;
    c.StructVersion = BE_CONFIG_VERSION;
    c.StructSize = sizeof c;
    c.SampleRate = 44100;
    c.Mode = mode;
    c.Bitrate = 128;
    c.MaxBitrate = 320;
    c.MpegVersion = 1;
    c.CRC = -1;
    return c;
  }
  static inline void* Lib = nullptr;
  static inline TBEInitStream Init = nullptr;
  static inline TBEEncodeChunk Encode = nullptr;
  static inline TBEDeinitStream Deinit = nullptr;
  static inline TBECloseStream Close = nullptr;
  static inline TBEVersionProc Version = nullptr;
};

TEST_F(LameEnc, VersionRecord) {
  TBEVersion v;
  std::memset(&v, 0xAB, sizeof v);
  Version(&v);
  EXPECT_EQ(v.DLLMajorVersion, 1);
  EXPECT_EQ(v.DLLMinorVersion, 0);
  EXPECT_EQ(v.MajorVersion, 3);  // Debian's libmp3lame 3.x
  EXPECT_GT(v.Year, 2000);
  EXPECT_LT(std::strlen(v.HomePage), sizeof v.HomePage);
  EXPECT_GT(std::strlen(v.HomePage), 0u);
}

TEST_F(LameEnc, RecordsItRefuses) {
  struct Case {
    const char* Name;
    void (*Spoil)(TBEConfig&);
    uint32_t Code;
  } cases[] = {
      {"another kind", [](TBEConfig& c) { c.ConfigKind = 0; }, BE_ERR_INVALID_FORMAT},
      {"too short", [](TBEConfig& c) { c.StructSize = 20; }, BE_ERR_INVALID_FORMAT},
      {"mode 4", [](TBEConfig& c) { c.Mode = 4; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"rate 0", [](TBEConfig& c) { c.SampleRate = 0; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
      {"rate 4 GHz", [](TBEConfig& c) { c.SampleRate = 0xFFFFFFFF; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBEConfig cfg = Config(BE_MODE_STEREO);
    c.Spoil(cfg);
    uint32_t samples = 99, size = 99, stream = 99;
    EXPECT_EQ(Init(&cfg, &samples, &size, &stream), c.Code);
    EXPECT_EQ(stream, 99u);
  }
}

TEST_F(LameEnc, StreamsChunksAndHandles) {
  for (uint32_t mode : {BE_MODE_MONO, BE_MODE_STEREO, BE_MODE_JSTEREO}) {
    SCOPED_TRACE(mode);
    TBEConfig cfg = Config(mode);
    uint32_t samples = 0, size = 0, stream = 0;
    ASSERT_EQ(Init(&cfg, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
    const uint32_t channels = mode == BE_MODE_MONO ? 1 : 2;
    EXPECT_EQ(samples, 1152 * channels);
    EXPECT_GE(size, 7200u);
    std::vector<int16_t> pcm(samples * 4 + 2, 1000);
    std::vector<uint8_t> out(size);
    uint32_t produced = 12345, total = 0;
    // A chunk of up to four times the samples it asks for is taken; more
    // could overrun the buffer it named, and is refused.
    EXPECT_EQ(Encode(stream, samples * 4 + channels, pcm.data(), out.data(), &produced), BE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(produced, 0u);
    for (uint32_t n : {samples, samples * 4, samples + 1, 0u}) {
      ASSERT_EQ(Encode(stream, n, pcm.data(), out.data(), &produced), BE_ERR_SUCCESSFUL);
      ASSERT_LE(produced, size);
      total += produced;
    }
    ASSERT_EQ(Deinit(stream, out.data(), &produced), BE_ERR_SUCCESSFUL);
    total += produced;
    // Six frames of samples and the encoder's delay: seven or eight frames of
    // 417 or 418 bytes at 128 kbit/s.
    EXPECT_GE(total, 7u * 417);
    EXPECT_LE(total, 8u * 418);
    EXPECT_EQ(Close(stream), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(Close(stream), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(Encode(stream, samples, pcm.data(), out.data(), &produced), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(Deinit(stream, out.data(), &produced), BE_ERR_INVALID_HANDLE);
  }
  uint32_t produced;
  uint8_t byte;
  EXPECT_EQ(Encode(0, 0, nullptr, &byte, &produced), BE_ERR_INVALID_HANDLE);
  EXPECT_EQ(Encode(0xFFFFFFFF, 0, nullptr, &byte, &produced), BE_ERR_INVALID_HANDLE);
  EXPECT_EQ(Close(12345), BE_ERR_INVALID_HANDLE);
}

TEST_F(LameEnc, AClosedHandleIsUsedAgain) {
  TBEConfig cfg = Config(BE_MODE_STEREO);
  uint32_t samples, size, a, b, c;
  ASSERT_EQ(Init(&cfg, &samples, &size, &a), 0u);
  ASSERT_EQ(Init(&cfg, &samples, &size, &b), 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(a, 0u);
  ASSERT_EQ(Close(a), 0u);
  ASSERT_EQ(Init(&cfg, &samples, &size, &c), 0u);
  EXPECT_EQ(c, a);
  Close(b);
  Close(c);
}

}  // namespace
