// Helpers of the PNG tests: loading and saving through TPNGImage in memory,
// a small PNG datastream builder for damaged and unusual files (zlib's own
// CRC and deflate, so nothing of the module checks itself), and pngtopam's
// decoding as the independent reference.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codecs/PNGImage.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/TestSupport.h"

namespace pngtest {

using Bytes = std::vector<uint8_t>;

// The module's registry is made by its start-up, as the library does.
inline void StartModule() {
  static bool started = false;
  if (!started) {
    PNGImageInitialization();
    started = true;
  }
}

// The source tree: from CTest's environment, else from where this file is.
inline std::string SourceDir() {
  if (const char* env = getenv("ORVIX_SOURCE_DIR"); env && *env) return env;
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/tests/codecs/"));
}

inline std::unique_ptr<TPNGImage> Load(const Bytes& data) {
  StartModule();
  auto img = std::make_unique<TPNGImage>();
  TMemoryStream s;
  if (!data.empty()) s.WriteBuffer(data.data(), int64_t(data.size()));
  s.SetPosition(0);
  img->LoadFromStream(s);
  return img;
}

inline Bytes Save(TPNGImage& img) {
  TMemoryStream s;
  img.SaveToStream(s);
  return Bytes(s.Memory(), s.Memory() + s.Size());
}

inline void PutU32(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 24));
  b.push_back(uint8_t(v >> 16));
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

inline uint32_t GetU32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

inline Bytes Deflate(const Bytes& raw, int level = 9) {
  uLongf n = compressBound(uLong(raw.size()));
  Bytes out(n);
  compress2(out.data(), &n, raw.data(), uLong(raw.size()), level);
  out.resize(n);
  return out;
}

inline Bytes IHDRData(uint32_t w, uint32_t h, uint8_t depth, uint8_t ct, uint8_t interlace = 0) {
  Bytes d;
  PutU32(d, w);
  PutU32(d, h);
  d.insert(d.end(), {depth, ct, 0, 0, interlace});
  return d;
}

// A datastream assembled chunk by chunk.
class Builder {
 public:
  Builder() { FData = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }
  Builder& Chunk(const std::string& type, const Bytes& data, int crcDelta = 0) {
    PutU32(FData, uint32_t(data.size()));
    FData.insert(FData.end(), type.begin(), type.end());
    FData.insert(FData.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    // zlib answers its start value for a null buffer, so empty data stay out.
    if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
    PutU32(FData, uint32_t(crc) + uint32_t(crcDelta));
    return *this;
  }
  Builder& IHDR(uint32_t w, uint32_t h, uint8_t depth, uint8_t ct, uint8_t interlace = 0) {
    return Chunk("IHDR", IHDRData(w, h, depth, ct, interlace));
  }
  Builder& IEND() { return Chunk("IEND", {}); }
  Builder& Raw(const Bytes& b) {
    FData.insert(FData.end(), b.begin(), b.end());
    return *this;
  }
  const Bytes& Data() const { return FData; }

 private:
  Bytes FData;
};

// Chunk types of a datastream in order.
inline std::vector<std::string> ChunkTypes(const Bytes& png) {
  std::vector<std::string> out;
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t len = GetU32(png, at);
    out.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
    at += 12 + size_t(len);
  }
  return out;
}

// The data of the first chunk of the type.
inline Bytes ChunkData(const Bytes& png, const std::string& type) {
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t len = GetU32(png, at);
    if (std::string(reinterpret_cast<const char*>(&png[at + 4]), 4) == type)
      return Bytes(png.begin() + long(at) + 8, png.begin() + long(at) + 8 + long(len));
    at += 12 + size_t(len);
  }
  return {};
}

// pngtopam's decoding: samples of every pixel, maxval as the file gives it.
struct Pam {
  int Width = 0, Height = 0, Depth = 0, MaxVal = 0;
  std::string TupleType;
  std::vector<uint32_t> Samples;
  uint32_t At(int x, int y, int c) const { return Samples[(size_t(y) * size_t(Width) + size_t(x)) * size_t(Depth) + size_t(c)]; }
  // The sample as an 8-bit value: 16-bit samples by their high byte, small
  // depths widened to the full range.
  uint8_t Byte(int x, int y, int c) const {
    uint32_t v = At(x, y, c);
    if (MaxVal == 65535) return uint8_t(v >> 8);
    if (MaxVal == 255) return uint8_t(v);
    return uint8_t(v * 255 / uint32_t(MaxVal));
  }
};

inline Pam ReadPam(const std::string& data) {
  Pam p;
  size_t at = 0;
  auto line = [&]() {
    size_t e = data.find('\n', at);
    std::string l = data.substr(at, e - at);
    at = e + 1;
    return l;
  };
  if (line() != "P7") return p;
  for (;;) {
    std::string l = line();
    if (l == "ENDHDR") break;
    auto sp = l.find(' ');
    std::string k = l.substr(0, sp), v = sp == std::string::npos ? "" : l.substr(sp + 1);
    if (k == "WIDTH") p.Width = std::stoi(v);
    else if (k == "HEIGHT") p.Height = std::stoi(v);
    else if (k == "DEPTH") p.Depth = std::stoi(v);
    else if (k == "MAXVAL") p.MaxVal = std::stoi(v);
    else if (k == "TUPLTYPE") p.TupleType = v;
  }
  const size_t n = size_t(p.Width) * size_t(p.Height) * size_t(p.Depth);
  const bool wide = p.MaxVal > 255;
  p.Samples.resize(n);
  for (size_t i = 0; i < n && at + (wide ? 2 : 1) <= data.size(); ++i) {
    p.Samples[i] = wide ? uint32_t(uint8_t(data[at])) << 8 | uint8_t(data[at + 1]) : uint8_t(data[at]);
    at += wide ? 2 : 1;
  }
  return p;
}

inline Pam DecodeWithPngtopam(const std::string& file) {
  return ReadPam(orvix::test::RunChecked("pngtopam -alphapam " + orvix::test::ShellQuote(file)));
}

}  // namespace pngtest
