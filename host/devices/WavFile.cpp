#include "WavFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <span>

#include "platform/win/AtomicFile.h"
#include "platform/win/ByteReader.h"
#include "platform/win/RiffWave.h"

namespace orvix {

namespace {

void PutTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

}  // namespace

WavReadResult ParsePcmWav(const uint8_t* data, size_t size, PcmData& out) {
  const std::span<const uint8_t> file(data, size);
  TRiffWave wave;
  if (ReadRiffWave(file, 0, wave) != TRiffWaveResult::Ok || !IsDevicePcm(wave))
    return WavReadResult::Invalid;
  out.Format.Channels = wave.Channels;
  out.Format.SamplesPerSec = wave.SamplesPerSec;
  out.Format.BitsPerSample = wave.BitsPerSample;
  // Whole frames only: a broken last frame is not played.
  const uint64_t bytes = uint64_t(wave.DataSize) / wave.BlockAlign * wave.BlockAlign;
  const std::span<const uint8_t> samples = file.subspan(size_t(wave.DataStart), size_t(bytes));
  out.Bytes.assign(samples.begin(), samples.end());
  return WavReadResult::Ok;
}

WavReadResult ReadPcmWav(const std::string& path, PcmData& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return WavReadResult::NotFound;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? WavReadResult::NotFound : WavReadResult::Invalid;
  }
  const uint64_t size = uint64_t(st.st_size);
  if (size > kMaxWavFileBytes) {
    ::close(fd);
    return WavReadResult::Invalid;
  }
  std::vector<uint8_t> bytes(size);
  size_t got = 0;
  while (got < size) {
    const ssize_t r = ::read(fd, bytes.data() + got, size - got);
    if (r <= 0) break;
    got += size_t(r);
  }
  ::close(fd);
  if (got != size) return WavReadResult::Invalid;
  return ParsePcmWav(bytes.data(), bytes.size(), out);
}

bool WritePcmWavAtomically(const std::string& path, const PcmFormat& format,
                           const uint8_t* data, size_t size) {
  const uint64_t pad = size & 1;
  if (uint64_t(size) + pad + 36 > 0xFFFFFFFFu) return false;
  std::vector<uint8_t> h;
  h.reserve(44);
  PutTag(h, "RIFF");
  PutU32LE(h, uint32_t(36 + size + pad));
  PutTag(h, "WAVE");
  PutTag(h, "fmt ");
  PutU32LE(h, 16);
  PutU16LE(h, 1);
  PutU16LE(h, format.Channels);
  PutU32LE(h, format.SamplesPerSec);
  PutU32LE(h, uint32_t(format.BytesPerSec()));
  PutU16LE(h, format.BlockAlign());
  PutU16LE(h, format.BitsPerSample);
  PutTag(h, "data");
  PutU32LE(h, uint32_t(size));

  // The same writer as every other whole-file write: a short temporary name
  // of its own, a link written through, the old file's mode kept.
  const uint8_t zero = 0;
  return WriteFileAtomically(path, [&](int fd) {
    return WriteAllBytes(fd, h.data(), h.size()) && WriteAllBytes(fd, data, size) &&
           (!pad || WriteAllBytes(fd, &zero, 1));
  });
}

}  // namespace orvix
