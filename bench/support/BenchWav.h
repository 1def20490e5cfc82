// The input file of the sound benchmarks: a canonical 44-byte-header WAV
// file of 16-bit stereo samples, made by the benchmark's own generator so
// that each encoder works on material like a real recording.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// sample(frame, channel) answers each sample in order: frame by frame, left
// before right (a generator may keep state between calls).
template <typename Sample>
void WriteStereoWav16(const std::string& path, uint32_t rate, uint32_t frames, Sample&& sample) {
  std::vector<char> bytes;
  auto put = [&bytes](uint32_t v, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(char(uint8_t(v >> (8 * i))));
  };
  auto tag = [&bytes](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
  const uint32_t data = frames * 4;
  tag("RIFF");
  put(36 + data, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(2, 2);
  put(rate, 4);
  put(rate * 4, 4);
  put(4, 2);
  put(16, 2);
  tag("data");
  put(data, 4);
  std::ofstream f(path, std::ios::binary);
  // Written a second of samples at a time: the file need not be held whole.
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) put(uint16_t(int16_t(sample(i, c))), 2);
    if (bytes.size() >= size_t(rate) * 4) {
      f.write(bytes.data(), std::streamsize(bytes.size()));
      bytes.clear();
    }
  }
  f.write(bytes.data(), std::streamsize(bytes.size()));
}
