// The Audio Compression Manager's decoding driver over libsndfile. A
// conversion hands libsndfile a WAV file that exists only as a view: a
// header made from the source format, followed by the caller's source bytes
// themselves, so the data is not copied once more on its way in. Sizes are
// worked out in 64 bits and a destination larger than a stream can hold in
// memory is refused.
#include "MSAcm.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr DWORD kMaxFormatSize = ACM_METRIC_MAX_SIZE_FORMAT;
constexpr DWORD kMaxExtra = kMaxFormatSize - sizeof(WAVEFORMATEX);
// A conversion holds its whole destination in memory: 1 GiB at most.
constexpr int64_t kMaxDestination = int64_t(1) << 30;

struct Stream {
  std::vector<uint8_t> Source;  // the WAVEFORMATEX and its extra bytes
  WAVEFORMATEX Target;
  int64_t SamplesPerBlock;  // frames in one block of nBlockAlign bytes
};

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Frames per block for a source this driver decodes, or 0 when it does not
// decode it (unknown tag, or fields that contradict each other).
int64_t SamplesPerBlock(const WAVEFORMATEX& f, const uint8_t* extra, DWORD extraSize) {
  const int64_t ch = f.nChannels, align = f.nBlockAlign;
  if (ch < 1 || ch > 16 || align < 1 || f.nSamplesPerSec == 0) return 0;
  switch (f.wFormatTag) {
    case WAVE_FORMAT_PCM:
      if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16 && f.wBitsPerSample != 24 &&
          f.wBitsPerSample != 32)
        return 0;
      return align == ch * f.wBitsPerSample / 8 ? 1 : 0;
    case WAVE_FORMAT_IEEE_FLOAT:
      if (f.wBitsPerSample != 32 && f.wBitsPerSample != 64) return 0;
      return align == ch * f.wBitsPerSample / 8 ? 1 : 0;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW: return align == ch && f.wBitsPerSample == 8 ? 1 : 0;
    case WAVE_FORMAT_IMA_ADPCM: {
      if (f.wBitsPerSample != 4 || align <= 4 * ch) return 0;
      const int64_t computed = (align - 4 * ch) * 8 / (4 * ch) + 1;
      if (extraSize >= 2 && Word(extra) != computed) return 0;
      return computed;
    }
    case WAVE_FORMAT_ADPCM: {
      if (f.wBitsPerSample != 4 || align <= 7 * ch) return 0;
      const int64_t computed = (align - 7 * ch) * 2 / ch + 2;
      if (extraSize >= 2 && Word(extra) != computed) return 0;
      return computed;
    }
    case WAVE_FORMAT_GSM610: return ch == 1 && align == 65 ? 320 : 0;
    default: return 0;
  }
}

// The bytes of the format record that the driver reads: the record and its
// extra bytes, which it takes only as far as its largest format.
bool SourceFormat(const WAVEFORMATEX* src, std::vector<uint8_t>& out, int64_t& perBlock) {
  if (!src) return false;
  WAVEFORMATEX f;
  std::memcpy(&f, src, sizeof f);
  const DWORD extra = f.wFormatTag == WAVE_FORMAT_PCM ? 0 : f.cbSize;
  if (extra > kMaxExtra) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(src);
  out.assign(bytes, bytes + sizeof f + extra);
  perBlock = SamplesPerBlock(f, out.data() + sizeof f, extra);
  return perBlock > 0;
}

WAVEFORMATEX Pcm16(const WAVEFORMATEX& src) {
  WAVEFORMATEX t{};
  t.wFormatTag = WAVE_FORMAT_PCM;
  t.nChannels = src.nChannels;
  t.nSamplesPerSec = src.nSamplesPerSec;
  t.nBlockAlign = WORD(2 * src.nChannels);
  t.nAvgBytesPerSec = src.nSamplesPerSec * t.nBlockAlign;
  t.wBitsPerSample = 16;
  t.cbSize = 0;
  return t;
}

Stream* FromHandle(HACMSTREAM h) { return reinterpret_cast<Stream*>(h); }

const WAVEFORMATEX& SourceOf(const Stream& s) {
  return *reinterpret_cast<const WAVEFORMATEX*>(s.Source.data());
}

// The destination bytes of the whole blocks among sourceBytes; -1 when that
// is more than a stream may hold in memory.
int64_t DestinationSize(const Stream& s, int64_t sourceBytes) {
  const WAVEFORMATEX& f = SourceOf(s);
  const int64_t frames = sourceBytes / f.nBlockAlign * s.SamplesPerBlock;
  const int64_t bytes = frames * f.nChannels * 2;
  return bytes > kMaxDestination ? -1 : bytes;
}

// A read-only file made of a header and a data span, for sf_open_virtual.
struct View {
  const uint8_t* Head;
  int64_t HeadSize;
  const uint8_t* Data;
  int64_t DataSize;
  int64_t Pos = 0;
  int64_t Size() const { return HeadSize + DataSize; }
};

sf_count_t ViewLength(void* user) { return static_cast<View*>(user)->Size(); }

sf_count_t ViewSeek(sf_count_t offset, int whence, void* user) {
  View& v = *static_cast<View*>(user);
  int64_t base = whence == SEEK_CUR ? v.Pos : whence == SEEK_END ? v.Size() : 0;
  int64_t target = base + offset;
  if (target < 0) target = 0;
  if (target > v.Size()) target = v.Size();
  v.Pos = target;
  return v.Pos;
}

sf_count_t ViewRead(void* out, sf_count_t count, void* user) {
  View& v = *static_cast<View*>(user);
  auto* dst = static_cast<uint8_t*>(out);
  sf_count_t done = 0;
  while (done < count && v.Pos < v.Size()) {
    const bool inHead = v.Pos < v.HeadSize;
    const uint8_t* from = inHead ? v.Head + v.Pos : v.Data + (v.Pos - v.HeadSize);
    const int64_t left = inHead ? v.HeadSize - v.Pos : v.Size() - v.Pos;
    const int64_t n = std::min<int64_t>(left, count - done);
    std::memcpy(dst + done, from, size_t(n));
    done += n;
    v.Pos += n;
  }
  return done;
}

sf_count_t ViewWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t ViewTell(void* user) { return static_cast<View*>(user)->Pos; }

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

// The RIFF header, "fmt " chunk (the source record with its extra bytes),
// "fact" chunk and "data" chunk header of a WAV file holding dataSize bytes.
std::vector<uint8_t> WavHeader(const Stream& s, uint32_t dataSize, uint32_t frames) {
  std::vector<uint8_t> h;
  const uint32_t fmtSize = uint32_t(s.Source.size());
  const bool fact = SourceOf(s).wFormatTag != WAVE_FORMAT_PCM;
  const uint32_t riff = 4 + 8 + fmtSize + (fmtSize & 1) + (fact ? 12 : 0) + 8 + dataSize;
  PutId(h, "RIFF");
  Put32(h, riff);
  PutId(h, "WAVE");
  PutId(h, "fmt ");
  Put32(h, fmtSize);
  h.insert(h.end(), s.Source.begin(), s.Source.end());
  if (fmtSize & 1) h.push_back(0);
  if (fact) {
    PutId(h, "fact");
    Put32(h, 4);
    Put32(h, frames);
  }
  PutId(h, "data");
  Put32(h, dataSize);
  return h;
}

// Float samples are full scale at 1.0: they become x * 32768, rounded and
// clipped to the 16-bit range.
sf_count_t ReadFloatAsShort(SNDFILE* file, short* out, sf_count_t frames, int channels) {
  constexpr sf_count_t kChunk = 4096;
  std::vector<float> buffer(size_t(kChunk * channels));
  sf_count_t done = 0;
  while (done < frames) {
    const sf_count_t n = sf_readf_float(file, buffer.data(), std::min(kChunk, frames - done));
    if (n <= 0) break;
    for (sf_count_t i = 0; i < n * channels; ++i) {
      const float x = buffer[size_t(i)];
      const float v = std::isnan(x) ? 0.0f : std::nearbyint(x * 32768.0f);
      out[done * channels + i] = short(std::clamp(v, -32768.0f, 32767.0f));
    }
    done += n;
  }
  return done;
}

}  // namespace

MMRESULT acmMetrics(HACMOBJ, UINT metric, LPVOID value) {
  if (!value) return MMSYSERR_INVALPARAM;
  if (metric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_NOTSUPPORTED;
  *static_cast<DWORD*>(value) = kMaxFormatSize;
  return MMSYSERR_NOERROR;
}

MMRESULT acmFormatSuggest(HACMDRIVER, const WAVEFORMATEX* src, WAVEFORMATEX* dst, DWORD dstSize,
                          DWORD flags) {
  if (!src || !dst || dstSize < sizeof(WAVEFORMATEX)) return MMSYSERR_INVALPARAM;
  if (flags != ACM_FORMATSUGGESTF_WFORMATTAG) return MMSYSERR_INVALFLAG;
  if (dst->wFormatTag != WAVE_FORMAT_PCM) return ACMERR_NOTPOSSIBLE;
  std::vector<uint8_t> source;
  int64_t perBlock = 0;
  if (!SourceFormat(src, source, perBlock)) return ACMERR_NOTPOSSIBLE;
  const WAVEFORMATEX t = Pcm16(*reinterpret_cast<const WAVEFORMATEX*>(source.data()));
  std::memcpy(dst, &t, sizeof t);
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, const WAVEFORMATEX* src,
                       const WAVEFORMATEX* dst, const void* filter, DWORD_PTR callback, DWORD_PTR,
                       DWORD flags) {
  if (!stream || !src || !dst) return MMSYSERR_INVALPARAM;
  *stream = nullptr;
  if (filter || callback || (flags & ~ACM_STREAMOPENF_NONREALTIME) != 0) return MMSYSERR_INVALFLAG;
  auto s = std::make_unique<Stream>();
  if (!SourceFormat(src, s->Source, s->SamplesPerBlock)) return ACMERR_NOTPOSSIBLE;
  WAVEFORMATEX target;
  std::memcpy(&target, dst, sizeof target);
  const WAVEFORMATEX want = Pcm16(SourceOf(*s));
  if (target.wFormatTag != want.wFormatTag || target.nChannels != want.nChannels ||
      target.nSamplesPerSec != want.nSamplesPerSec || target.wBitsPerSample != 16 ||
      target.nBlockAlign != want.nBlockAlign)
    return ACMERR_NOTPOSSIBLE;
  s->Target = want;
  *stream = reinterpret_cast<HACMSTREAM>(s.release());
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags) {
  Stream* s = FromHandle(stream);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!output) return MMSYSERR_INVALPARAM;
  if (flags != ACM_STREAMSIZEF_SOURCE) return MMSYSERR_INVALFLAG;
  const int64_t size = DestinationSize(*s, input);
  if (size < 0 || size > 0xFFFFFFFFll) return MMSYSERR_NOMEM;
  *output = DWORD(size);
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
  if (!FromHandle(stream)) return MMSYSERR_INVALHANDLE;
  if (!header || header->cbStruct != sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if ((header->cbSrcLength && !header->pbSrc) || (header->cbDstLength && !header->pbDst))
    return MMSYSERR_INVALPARAM;
  header->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  Stream* s = FromHandle(stream);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!header || header->cbStruct != sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0) return ACMERR_UNPREPARED;
  if ((flags & ~ACM_STREAMCONVERTF_BLOCKALIGN) != 0) return MMSYSERR_INVALFLAG;
  header->cbSrcLengthUsed = 0;
  header->cbDstLengthUsed = 0;
  const WAVEFORMATEX& f = SourceOf(*s);
  // Only whole blocks are decoded; a torn last block is left to the caller.
  const uint32_t whole = header->cbSrcLength / f.nBlockAlign * f.nBlockAlign;
  const int64_t frames = int64_t(whole / f.nBlockAlign) * s->SamplesPerBlock;
  if (whole > 0 && header->cbDstLength >= 2u * f.nChannels) {
    const std::vector<uint8_t> head = WavHeader(*s, whole, uint32_t(std::min<int64_t>(frames, 0xFFFFFFFFll)));
    View view{head.data(), int64_t(head.size()), header->pbSrc, whole};
    SF_VIRTUAL_IO io{&ViewLength, &ViewSeek, &ViewRead, &ViewWrite, &ViewTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &view);
    if (!file) return ACMERR_NOTPOSSIBLE;
    if (info.channels != f.nChannels) {
      sf_close(file);
      return ACMERR_NOTPOSSIBLE;
    }
    const sf_count_t room = header->cbDstLength / (2u * f.nChannels);
    auto* out = reinterpret_cast<short*>(header->pbDst);
    const sf_count_t got = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT
                               ? ReadFloatAsShort(file, out, std::min<sf_count_t>(room, frames), f.nChannels)
                               : sf_readf_short(file, out, std::min<sf_count_t>(room, frames));
    sf_close(file);
    if (got < 0) return ACMERR_NOTPOSSIBLE;
    header->cbDstLengthUsed = DWORD(got * 2 * f.nChannels);
  }
  header->cbSrcLengthUsed = whole;
  header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
  if (!FromHandle(stream)) return MMSYSERR_INVALHANDLE;
  if (!header || header->cbStruct != sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if ((header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) == 0) return ACMERR_UNPREPARED;
  header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD) {
  Stream* s = FromHandle(stream);
  if (!s) return MMSYSERR_INVALHANDLE;
  delete s;
  return MMSYSERR_NOERROR;
}
