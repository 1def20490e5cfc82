// A stand-in for "Lame_enc.dll" that encodes nothing: it answers as its
// script says and logs every call, so that the encoder component's loop can
// be checked call by call. The MP3 bytes it produces are a counter, so a
// test can tell which call wrote which bytes.
#include "FakeLameEnc.h"

#include <cstring>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakeLameScript gScript;
std::string gLog;
TBEConfig gConfig{};
uint32_t gNextHandle = 7;
int gChunks = 0;
uint8_t gByte = 0;

void Fill(uint8_t* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = gByte++;
}

}  // namespace

FAKE_EXPORT void FakeLameReset(const FakeLameScript* script) {
  gScript = script ? *script : FakeLameScript{};
  gLog.clear();
  gConfig = TBEConfig{};
  gChunks = 0;
  gByte = 0;
}

FAKE_EXPORT const char* FakeLameLog() { return gLog.c_str(); }
FAKE_EXPORT const TBEConfig* FakeLameConfig() { return &gConfig; }

FAKE_EXPORT uint32_t beInitStream(TBEConfig* config, uint32_t* samples, uint32_t* bufferSize,
                                  uint32_t* stream) {
  gLog += "init\n";
  std::memcpy(&gConfig, config, sizeof gConfig);
  if (gScript.InitCode != 0) return gScript.InitCode;
  *samples = gScript.Samples;
  *bufferSize = gScript.BufferSize;
  *stream = gNextHandle;
  return 0;
}

FAKE_EXPORT uint32_t beEncodeChunk(uint32_t, uint32_t samples, const int16_t*, uint8_t* output,
                                   uint32_t* outputBytes) {
  gLog += "encode " + std::to_string(samples) + "\n";
  const int chunk = gChunks++;
  if (chunk == gScript.FailChunk) return gScript.EncodeCode;
  if (gScript.OverrunChunk) {
    *outputBytes = gScript.BufferSize + 1;
    return 0;
  }
  const uint32_t n = gScript.BytesPerChunk < gScript.BufferSize ? gScript.BytesPerChunk : gScript.BufferSize;
  Fill(output, n);
  *outputBytes = n;
  return 0;
}

FAKE_EXPORT uint32_t beDeinitStream(uint32_t, uint8_t* output, uint32_t* outputBytes) {
  gLog += "deinit\n";
  const uint32_t n = gScript.FlushBytes < gScript.BufferSize ? gScript.FlushBytes : gScript.BufferSize;
  Fill(output, n);
  *outputBytes = n;
  return 0;
}

FAKE_EXPORT uint32_t beCloseStream(uint32_t stream) {
  gLog += "close " + std::to_string(stream) + "\n";
  return 0;
}

#ifndef FAKE_WITHOUT_VERSION
FAKE_EXPORT void beVersion(TBEVersion* version) {
  gLog += "version\n";
  std::memset(version, 0, sizeof *version);
  version->DLLMajorVersion = 9;
  version->DLLMinorVersion = 8;
  version->MajorVersion = 7;
  version->MinorVersion = 6;
}
#endif
