#include "WavFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/win/AtomicFile.h"
#include "platform/win/ByteReader.h"
#include "platform/win/MSAcm.h"
#include "platform/win/RiffWave.h"

namespace orvix {

namespace {

void PutTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

// The samples of a file the walk took, as the device plays PCM.
WavReadResult TakePcm(std::span<const uint8_t> file, const TRiffWave& wave, PcmData& out) {
  if (!IsDevicePcm(wave)) return WavReadResult::Invalid;
  out.Format.Channels = wave.Channels;
  out.Format.SamplesPerSec = wave.SamplesPerSec;
  out.Format.BitsPerSample = wave.BitsPerSample;
  // Whole frames only: a broken last frame is not played.
  const uint64_t bytes = uint64_t(wave.DataSize) / wave.BlockAlign * wave.BlockAlign;
  const std::span<const uint8_t> samples = file.subspan(size_t(wave.DataStart), size_t(bytes));
  out.Bytes.assign(samples.begin(), samples.end());
  return WavReadResult::Ok;
}

// Compressed samples through the ACM as the recorder's converter takes them:
// to the PCM format the ACM suggests, the whole data chunk in one
// conversion, and the converted data at the full size the ACM estimates (a
// tail the decoder leaves is silence), so that the device's length is the
// one the exports read.
WavReadResult DecodeThroughAcm(std::span<const uint8_t> file, const TRiffWave& wave, PcmData& out) {
  DWORD recordSize = 0;
  if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &recordSize) != MMSYSERR_NOERROR ||
      recordSize < sizeof(WAVEFORMATEX))
    return WavReadResult::Invalid;
  // The record as the converter holds it: the chunk's bytes, the rest of the
  // record (its extra-size field too, for a 16-byte chunk) cleared.
  std::vector<uint8_t> record(recordSize, 0);
  std::memcpy(record.data(), wave.Format.data(), std::min<size_t>(wave.Format.size(), recordSize));
  const auto* source = reinterpret_cast<const WAVEFORMATEX*>(record.data());
  WAVEFORMATEX target{};
  target.wFormatTag = WAVE_FORMAT_PCM;
  if (acmFormatSuggest(nullptr, source, &target, sizeof target, ACM_FORMATSUGGESTF_WFORMATTAG) !=
          MMSYSERR_NOERROR ||
      target.wBitsPerSample != 16 || target.nChannels == 0 || target.nSamplesPerSec == 0)
    return WavReadResult::Invalid;
  const std::span<const uint8_t> samples = file.subspan(size_t(wave.DataStart), size_t(wave.DataSize));
  if (samples.size() > 0xFFFFFFFFu) return WavReadResult::Invalid;
  HACMSTREAM stream = nullptr;
  if (acmStreamOpen(&stream, nullptr, source, &target, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
      MMSYSERR_NOERROR)
    return WavReadResult::Invalid;
  struct Closer {
    HACMSTREAM S;
    ~Closer() { acmStreamClose(S, 0); }
  } closer{stream};
  DWORD size = 0;
  if (acmStreamSize(stream, DWORD(samples.size()), &size, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR)
    return WavReadResult::Invalid;
  std::vector<uint8_t> pcm(size, 0);
  ACMSTREAMHEADER header{};
  header.cbStruct = sizeof header;
  // The ACM only reads the source.
  header.pbSrc = const_cast<BYTE*>(samples.data());
  header.cbSrcLength = DWORD(samples.size());
  header.pbDst = pcm.data();
  header.cbDstLength = size;
  if (acmStreamPrepareHeader(stream, &header, 0) != MMSYSERR_NOERROR) return WavReadResult::Invalid;
  const MMRESULT converted = acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
  acmStreamUnprepareHeader(stream, &header, 0);
  if (converted != MMSYSERR_NOERROR) return WavReadResult::Invalid;
  out.Format.Channels = target.nChannels;
  out.Format.SamplesPerSec = target.nSamplesPerSec;
  out.Format.BitsPerSample = 16;
  // Whole frames only, as for PCM.
  pcm.resize(pcm.size() / out.Format.BlockAlign() * out.Format.BlockAlign());
  out.Bytes = std::move(pcm);
  return WavReadResult::Ok;
}

WavReadResult Parse(const uint8_t* data, size_t size, bool decode, PcmData& out) {
  const std::span<const uint8_t> file(data, size);
  TRiffWave wave;
  // Enough of the format chunk for the ACM's largest format record.
  constexpr size_t kFormatBytes = 256;
  if (ReadRiffWave(file, decode ? kFormatBytes : 0, wave) != TRiffWaveResult::Ok)
    return WavReadResult::Invalid;
  if (wave.FormatTag == kRiffWaveFormatPcm || !decode) return TakePcm(file, wave, out);
  UseSubFormatRecord(wave);
  return DecodeThroughAcm(file, wave, out);
}

WavReadResult Read(const std::string& path, bool decode, PcmData& out) {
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
  return Parse(bytes.data(), bytes.size(), decode, out);
}

}  // namespace

WavReadResult ParsePcmWav(const uint8_t* data, size_t size, PcmData& out) {
  return Parse(data, size, false, out);
}

WavReadResult ReadPcmWav(const std::string& path, PcmData& out) { return Read(path, false, out); }

WavReadResult ParsePlayableWav(const uint8_t* data, size_t size, PcmData& out) {
  return Parse(data, size, true, out);
}

WavReadResult ReadPlayableWav(const std::string& path, PcmData& out) { return Read(path, true, out); }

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
