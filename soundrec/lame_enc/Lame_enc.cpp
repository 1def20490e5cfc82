// "Lame_enc.dll": the encoder library the sound recorder loads from its own
// folder for MP3 exports. It offers the five stream operations of
// soundrec/LameEnc.h over libmp3lame. Streams are numbered from 1 in a table
// of this library, so that a handle fits the interface's 32 bits and a
// stale or made-up handle is refused instead of being followed.
#include <lame/lame.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "soundrec/LameEnc.h"

#define LAME_ENC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint8_t kDllMajor = 1;
constexpr uint8_t kDllMinor = 0;
constexpr uint32_t kMaxStreams = 4096;
// A chunk may hold this many times the samples the stream asks for: a caller
// that reads whole sample frames of a wider block than one frame of 16-bit
// samples per channel sends more than one frame at a time.
constexpr uint32_t kChunkFactor = 4;

struct TStream {
  lame_t Lame = nullptr;
  int Channels = 2;
  uint32_t Samples = 0;     // 16-bit samples per chunk, every channel
  uint32_t BufferSize = 0;  // what the caller's output buffer holds
  ~TStream() {
    if (Lame) lame_close(Lame);
  }
};

std::mutex gLock;
// Shared so that an operation keeps its stream even if another thread closes
// the handle meanwhile.
std::vector<std::shared_ptr<TStream>> gStreams;  // handle n is index n - 1

std::shared_ptr<TStream> Find(uint32_t handle) {
  std::lock_guard<std::mutex> lock(gLock);
  if (handle == 0 || handle > gStreams.size()) return nullptr;
  return gStreams[handle - 1];
}

// LAME's own bound for the bytes that frames of n samples per channel can
// take, plus what it may still hold from earlier chunks.
uint32_t WorstCaseBytes(uint64_t samplesPerChannel) {
  return uint32_t(samplesPerChannel * 5 / 4 + 7200);
}

bool IsMpeg1Rate(uint32_t rate) { return rate == 32000 || rate == 44100 || rate == 48000; }

// The record's settings on a new encoder; false when the encoder refuses them.
bool Configure(lame_t lame, const TBEConfig& c, int channels) {
  if (c.SampleRate == 0 || c.SampleRate > 1000000) return false;
  lame_set_in_samplerate(lame, int(c.SampleRate));
  lame_set_num_channels(lame, channels);
  // MPEG-1 asked for and an MPEG-1 input rate: keep the rate rather than let
  // the encoder pick a lower one for a low bit rate.
  uint32_t outRate = c.OutSampleRate;
  if (outRate == 0 && c.MpegVersion == 1 && IsMpeg1Rate(c.SampleRate)) outRate = c.SampleRate;
  if (outRate != 0) lame_set_out_samplerate(lame, int(outRate));
  static const MPEG_mode kModes[] = {STEREO, JOINT_STEREO, DUAL_CHANNEL, MONO};
  lame_set_mode(lame, kModes[c.Mode]);
  switch (c.Quality) {
    case BE_QUALITY_LOW: lame_set_quality(lame, 7); break;
    case BE_QUALITY_HIGH: lame_set_quality(lame, 2); break;
    case BE_QUALITY_VOICE:
      // Speech needs no more than 12 kHz; the bits go to what is left.
      lame_set_quality(lame, 5);
      lame_set_lowpassfreq(lame, 12000);
      break;
    default: break;  // the encoder's own default
  }
  lame_set_emphasis(lame, int(c.Emphasis & 3));
  lame_set_extension(lame, c.Private != 0);
  lame_set_error_protection(lame, c.CRC != 0);
  lame_set_copyright(lame, c.Copyright != 0);
  lame_set_original(lame, c.Original != 0);
  if (c.EnableVBR != 0) {
    lame_set_VBR(lame, vbr_default);
    int q = c.VBRQuality;
    q = q < 0 ? 0 : q > 9 ? 9 : q;
    lame_set_VBR_quality(lame, float(q));
    lame_set_VBR_min_bitrate_kbps(lame, int(c.Bitrate));
    lame_set_VBR_max_bitrate_kbps(lame, int(c.MaxBitrate));
    lame_set_bWriteVbrTag(lame, c.WriteVBRHeader != 0);
  } else {
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, int(c.Bitrate));
    // The stream interface has no way back to the file's first frame, so an
    // empty tag frame would only be in the way.
    lame_set_bWriteVbrTag(lame, 0);
  }
  lame_set_write_id3tag_automatic(lame, 0);
  return lame_init_params(lame) >= 0;
}

}  // namespace

LAME_ENC_EXPORT uint32_t beInitStream(TBEConfig* config, uint32_t* samples, uint32_t* bufferSize,
                                      uint32_t* stream) {
  if (!config || !samples || !bufferSize || !stream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  if (config->ConfigKind != BE_CONFIG_LAME) return BE_ERR_INVALID_FORMAT;
  TBEConfig c{};
  std::memcpy(&c, config, sizeof c);
  if (c.StructSize < offsetof(TBEConfig, Reserved)) return BE_ERR_INVALID_FORMAT;
  if (c.Mode > BE_MODE_MONO) return BE_ERR_INVALID_FORMAT_PARAMETERS;

  auto s = std::make_shared<TStream>();
  s->Channels = c.Mode == BE_MODE_MONO ? 1 : 2;
  s->Lame = lame_init();
  if (!s->Lame) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  if (!Configure(s->Lame, c, s->Channels)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  const int frame = lame_get_framesize(s->Lame);
  if (frame <= 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  s->Samples = uint32_t(frame) * uint32_t(s->Channels);
  s->BufferSize = WorstCaseBytes(uint64_t(frame) * kChunkFactor);

  std::lock_guard<std::mutex> lock(gLock);
  uint32_t handle = 0;
  for (size_t i = 0; i < gStreams.size() && handle == 0; ++i)
    if (!gStreams[i]) handle = uint32_t(i + 1);
  if (handle == 0) {
    if (gStreams.size() >= kMaxStreams) return BE_ERR_NO_MORE_HANDLES;
    gStreams.emplace_back();
    handle = uint32_t(gStreams.size());
  }
  *samples = s->Samples;
  *bufferSize = s->BufferSize;
  *stream = handle;
  gStreams[handle - 1] = std::move(s);
  return BE_ERR_SUCCESSFUL;
}

LAME_ENC_EXPORT uint32_t beEncodeChunk(uint32_t stream, uint32_t samples, const int16_t* buffer,
                                       uint8_t* output, uint32_t* outputBytes) {
  const std::shared_ptr<TStream> s = Find(stream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  if (!output || !outputBytes || (samples != 0 && !buffer)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  *outputBytes = 0;
  if (samples > uint64_t(s->Samples) * kChunkFactor) return BE_ERR_BUFFER_TOO_SMALL;
  // A half sample frame at the end of a stereo chunk has no partner: it is
  // left out.
  const int perChannel = int(samples / uint32_t(s->Channels));
  if (perChannel == 0) return BE_ERR_SUCCESSFUL;
  int n;
  if (s->Channels == 2)
    n = lame_encode_buffer_interleaved(s->Lame, const_cast<short*>(buffer), perChannel, output,
                                       int(s->BufferSize));
  else
    n = lame_encode_buffer(s->Lame, buffer, buffer, perChannel, output, int(s->BufferSize));
  if (n < 0) return n == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
  *outputBytes = uint32_t(n);
  return BE_ERR_SUCCESSFUL;
}

LAME_ENC_EXPORT uint32_t beDeinitStream(uint32_t stream, uint8_t* output, uint32_t* outputBytes) {
  const std::shared_ptr<TStream> s = Find(stream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  if (!output || !outputBytes) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  *outputBytes = 0;
  const int n = lame_encode_flush(s->Lame, output, int(s->BufferSize));
  if (n < 0) return BE_ERR_BUFFER_TOO_SMALL;
  *outputBytes = uint32_t(n);
  return BE_ERR_SUCCESSFUL;
}

LAME_ENC_EXPORT uint32_t beCloseStream(uint32_t stream) {
  std::shared_ptr<TStream> gone;
  std::lock_guard<std::mutex> lock(gLock);
  if (stream == 0 || stream > gStreams.size() || !gStreams[stream - 1]) return BE_ERR_INVALID_HANDLE;
  gone = std::move(gStreams[stream - 1]);
  return BE_ERR_SUCCESSFUL;
}

LAME_ENC_EXPORT void beVersion(TBEVersion* version) {
  if (!version) return;
  std::memset(version, 0, sizeof *version);
  lame_version_t v{};
  get_lame_version_numerical(&v);
  version->DLLMajorVersion = kDllMajor;
  version->DLLMinorVersion = kDllMinor;
  version->MajorVersion = uint8_t(v.major);
  version->MinorVersion = uint8_t(v.minor);
  version->Year = 2026;
  version->Month = 12;
  version->Day = 26;
  std::strncpy(version->HomePage, get_lame_url(), sizeof version->HomePage - 1);
}
