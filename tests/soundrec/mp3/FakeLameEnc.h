// The control interface of the fake encoder library the MP3 tests load in
// place of "Lame_enc.dll": what it answers and how it fails, and the log of
// every call it received.
#pragma once

#include <cstdint>

#include "soundrec/LameEnc.h"

extern "C" {

struct FakeLameScript {
  uint32_t InitCode = 0;        // answered by beInitStream
  uint32_t Samples = 1152;      // samples per chunk it asks for (every channel)
  uint32_t BufferSize = 8192;
  uint32_t BytesPerChunk = 100; // MP3 bytes each beEncodeChunk produces
  uint32_t FlushBytes = 50;     // MP3 bytes beDeinitStream produces
  int32_t FailChunk = -1;       // 0-based beEncodeChunk that answers EncodeCode
  uint32_t EncodeCode = 0;
  uint32_t OverrunChunk = 0;    // nonzero: beEncodeChunk claims BufferSize + 1 bytes
};

// Resets the log and the stream count and takes the script.
using FakeLameResetFn = void (*)(const FakeLameScript* script);
// One line per call: "init", "encode <samples>", "deinit", "close <handle>",
// "version", separated by '\n'.
using FakeLameLogFn = const char* (*)();
// The last configuration record beInitStream received.
using FakeLameConfigFn = const TBEConfig* (*)();

}  // extern "C"
