#include "WavFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace orvix {

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
void PutTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

WavReadResult ParsePcmWav(const uint8_t* data, size_t size, PcmData& out) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return WavReadResult::Invalid;
  // The RIFF size may be smaller than the file (trailing bytes are not ours)
  // but never larger: that file was cut short.
  const uint64_t riffEnd = 8 + uint64_t(Le32(data + 4));
  if (riffEnd > size || riffEnd < 12) return WavReadResult::Invalid;
  uint64_t pos = 12;
  bool haveFormat = false;
  PcmFormat fmt;
  while (pos + 8 <= riffEnd) {
    const uint8_t* chunk = data + pos;
    const uint64_t chunkSize = Le32(chunk + 4);
    const uint64_t body = pos + 8;
    if (chunkSize > riffEnd - body) return WavReadResult::Invalid;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunkSize < 16) return WavReadResult::Invalid;
      const uint8_t* f = data + body;
      const uint16_t tag = Le16(f);
      fmt.Channels = Le16(f + 2);
      fmt.SamplesPerSec = Le32(f + 4);
      const uint16_t blockAlign = Le16(f + 12);
      fmt.BitsPerSample = Le16(f + 14);
      if (tag != 1 || (fmt.Channels != 1 && fmt.Channels != 2) ||
          (fmt.BitsPerSample != 8 && fmt.BitsPerSample != 16) || fmt.SamplesPerSec == 0 ||
          blockAlign != fmt.BlockAlign())
        return WavReadResult::Invalid;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return WavReadResult::Invalid;
      const uint64_t frames = chunkSize / fmt.BlockAlign();
      out.Format = fmt;
      out.Bytes.assign(data + body, data + body + frames * fmt.BlockAlign());
      return WavReadResult::Ok;
    }
    pos = body + chunkSize + (chunkSize & 1);
  }
  return WavReadResult::Invalid;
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
  Put32(h, uint32_t(36 + size + pad));
  PutTag(h, "WAVE");
  PutTag(h, "fmt ");
  Put32(h, 16);
  Put16(h, 1);
  Put16(h, format.Channels);
  Put32(h, format.SamplesPerSec);
  Put32(h, uint32_t(format.BytesPerSec()));
  Put16(h, format.BlockAlign());
  Put16(h, format.BitsPerSample);
  PutTag(h, "data");
  Put32(h, uint32_t(size));

  static std::atomic<unsigned> counter{0};
  const std::string temp =
      path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const uint8_t zero = 0;
  bool ok = WriteAll(fd, h.data(), h.size()) && WriteAll(fd, data, size) &&
            (!pad || WriteAll(fd, &zero, 1));
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace orvix
