// What the MP3 tests share: WAV files built chunk by chunk (odd layouts
// included) or as test tones, their tones measured in decoded files, and
// the fake encoder library's controls.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FakeLameEnc.h"
#include "tests/support/TestSupport.h"

namespace mp3test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

struct Chunk {
  std::string Id;
  Bytes Body;
  int64_t DeclaredSize = -1;  // -1: the body's size
};

// A format chunk; extra bytes make it longer than the basic 16.
inline Chunk Fmt(uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0, uint16_t tag = 1) {
  Bytes b;
  const uint16_t align = uint16_t(channels * ((bits + 7) / 8));
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * align);
  Put16(b, align);
  Put16(b, bits);
  if (extra >= 2) Put16(b, uint16_t(extra - 2));
  while (b.size() < 16 + extra) b.push_back(0);
  return {"fmt ", b};
}

// n bytes of samples counting up, so that a test can tell them apart.
inline Chunk Data(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 1);
  return {"data", b};
}

inline Bytes Riff(const std::vector<Chunk>& chunks) {
  Bytes body = {'W', 'A', 'V', 'E'};
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.Id.begin(), c.Id.end());
    Put32(body, c.DeclaredSize >= 0 ? uint32_t(c.DeclaredSize) : uint32_t(c.Body.size()));
    body.insert(body.end(), c.Body.begin(), c.Body.end());
    if (c.Body.size() & 1) body.push_back(0);
  }
  Bytes out = {'R', 'I', 'F', 'F'};
  Put32(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A canonical 16-bit WAV file of sine tones (right channel at rightHz).
inline Bytes ToneWav(uint16_t channels, uint32_t rate, uint32_t frames, double leftHz,
                     double rightHz, double amplitude = 0.5) {
  Bytes data;
  data.reserve(size_t(frames) * channels * 2);
  for (uint32_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < channels; ++c) {
      const double hz = c == 0 ? leftHz : rightHz;
      const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * double(i) / double(rate));
      Put16(data, uint16_t(int16_t(std::lround(v))));
    }
  return Riff({Fmt(channels, rate, 16), {"data", data}});
}

// channels, rate, frames and each channel's strongest frequency of a WAV
// file, by numpy's FFT.
inline std::vector<double> Analyse(const std::string& wav) {
  const std::string out = orvix::test::RunPython(R"(
import sys, wave, numpy as np
w = wave.open(sys.argv[1]); ch, rate, n = w.getnchannels(), w.getframerate(), w.getnframes()
a = np.frombuffer(w.readframes(n), dtype='<i2').reshape(-1, ch).astype(float)
res = [ch, rate, n]
for c in range(ch):
    x = a[2048:n - 2048, c]
    s = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    res.append(np.argmax(s) * rate / len(x))
print(*res)
)", {wav});
  std::istringstream in(out);
  std::vector<double> v;
  for (double d; in >> d;) v.push_back(d);
  return v;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The fake encoder library loaded from its file: the controls of that copy.
struct FakeLame {
  explicit FakeLame(const std::string& path) {
    Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) return;
    Reset = reinterpret_cast<FakeLameResetFn>(dlsym(Handle, "FakeLameReset"));
    Log = reinterpret_cast<FakeLameLogFn>(dlsym(Handle, "FakeLameLog"));
    Config = reinterpret_cast<FakeLameConfigFn>(dlsym(Handle, "FakeLameConfig"));
  }
  ~FakeLame() {
    if (Handle) dlclose(Handle);
  }
  FakeLame(const FakeLame&) = delete;
  FakeLame& operator=(const FakeLame&) = delete;
  bool Ok() const { return Reset && Log && Config; }
  std::vector<std::string> Calls() const { return Lines(Log()); }
  void* Handle = nullptr;
  FakeLameResetFn Reset = nullptr;
  FakeLameLogFn Log = nullptr;
  FakeLameConfigFn Config = nullptr;
};

}  // namespace mp3test
