#include "WaveAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win/MMSystem.h"

namespace orvix {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Token {
  std::string Text;
  bool Quoted = false;
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Blanks separate words; a word in double quotes may hold blanks.
uint32_t Tokenize(const std::string& text, std::vector<Token>& out) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= n) break;
    Token t;
    if (text[i] == '"') {
      const size_t close = text.find('"', i + 1);
      if (close == std::string::npos) return MCIERR_NO_CLOSING_QUOTE;
      t.Text = text.substr(i + 1, close - i - 1);
      t.Quoted = true;
      i = close + 1;
    } else {
      const size_t start = i;
      while (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') ++i;
      t.Text = text.substr(start, i - start);
    }
    out.push_back(std::move(t));
  }
  return 0;
}

bool ParseUnsigned(const std::string& s, uint32_t& out) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  out = uint32_t(v);
  return true;
}

uint64_t FramesFromMs(uint64_t ms, const PcmFormat& f) { return ms * f.SamplesPerSec / 1000u; }
uint64_t MsFromFrames(uint64_t frames, const PcmFormat& f) {
  return frames * 1000u / f.SamplesPerSec;
}

// A sample as a signed 16-bit value, whatever the depth.
int32_t ReadSample(const uint8_t* p, uint16_t bits) {
  if (bits == 8) return (int32_t(p[0]) - 128) * 256;
  return int16_t(uint16_t(p[0] | (p[1] << 8)));
}
void WriteSample(uint8_t* p, uint16_t bits, int32_t v) {
  if (v > 32767) v = 32767;
  if (v < -32768) v = -32768;
  if (bits == 8) {
    p[0] = uint8_t((v >> 8) + 128);
  } else {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
  }
}

}  // namespace

struct WaveAudio::Device {
  enum class Mode { Stopped, Recording, Playing, Paused };
  std::string Name;
  PcmFormat Format;
  std::vector<uint8_t> Data;
  Mode State = Mode::Stopped;
  Mode PausedFrom = Mode::Stopped;
  uint64_t Position = 0;  // frames
  // Recording: the input runs from Epoch on, whether it is captured or not.
  bool HasEpoch = false;
  uint64_t EpochMs = 0;
  uint64_t InputFrame = 0;
  // Playing.
  uint64_t PlayStartMs = 0;
  uint64_t PlayStartFrame = 0;
  std::vector<uint8_t> Sink;

  uint64_t Frames() const { return Data.size() / Format.BlockAlign(); }
};

WaveAudio::WaveAudio(MessageLoop& loop, std::function<uint32_t()> volume)
    : FLoop(loop), FVolume(std::move(volume)) {}

WaveAudio::~WaveAudio() = default;

bool WaveAudio::SetInput(const InputSource& input) {
  std::shared_ptr<const PcmData> data;
  if (input.Type == InputSource::Kind::File) {
    auto d = std::make_shared<PcmData>();
    if (ReadPcmWav(input.File, *d) != WavReadResult::Ok) return false;
    data = std::move(d);
  }
  FInput = input;
  FInputData = std::move(data);
  return true;
}

std::vector<std::string> WaveAudio::Aliases() const {
  std::vector<std::string> out;
  for (const auto& [key, d] : FDevices) out.push_back(d->Name);
  return out;
}

bool WaveAudio::PlayedBytes(const std::string& alias, PcmData& out) {
  Device* d = Find(alias);
  if (!d) return false;
  Sync(*d);
  out.Format = d->Format;
  out.Bytes = d->Sink;
  return true;
}

WaveAudio::Device* WaveAudio::Find(const std::string& name) {
  auto it = FDevices.find(Lower(name));
  return it == FDevices.end() ? nullptr : it->second.get();
}

void WaveAudio::Capture(Device& d, uint64_t fromFrame, uint64_t toFrame) {
  if (toFrame <= fromFrame) return;
  const PcmFormat& f = d.Format;
  const uint32_t block = f.BlockAlign();
  uint64_t frames = toFrame - fromFrame;
  const uint64_t room = d.Data.size() >= FMaxRecordBytes ? 0 : (FMaxRecordBytes - d.Data.size()) / block;
  if (frames > room) frames = room;
  if (frames == 0) return;
  const size_t start = d.Data.size();
  d.Data.resize(start + size_t(frames) * block);
  uint8_t* out = d.Data.data() + start;
  const uint32_t bytesPerSample = f.BitsPerSample / 8u;
  for (uint64_t i = 0; i < frames; ++i) {
    const uint64_t input = fromFrame + i;
    for (uint32_t c = 0; c < f.Channels; ++c) {
      int32_t v = 0;
      switch (FInput.Type) {
        case InputSource::Kind::Silence:
          break;
        case InputSource::Kind::Tone: {
          const double freq =
              (c == 1 && FInput.RightFrequency > 0) ? FInput.RightFrequency : FInput.Frequency;
          // The phase from the frame number alone, so a long recording does
          // not drift and the same frame always has the same value.
          const double cycles = std::fmod(double(input) * freq, double(f.SamplesPerSec));
          const double amp = std::clamp(FInput.Amplitude, 0.0, 1.0);
          v = int32_t(std::lround(amp * 32767.0 * std::sin(2.0 * kPi * cycles / f.SamplesPerSec)));
          break;
        }
        case InputSource::Kind::File: {
          const PcmData& src = *FInputData;
          const PcmFormat& sf = src.Format;
          const uint64_t srcFrame = input * sf.SamplesPerSec / f.SamplesPerSec;
          const uint64_t srcFrames = src.Bytes.size() / sf.BlockAlign();
          if (srcFrame >= srcFrames) break;
          const uint8_t* p = src.Bytes.data() + srcFrame * sf.BlockAlign();
          const uint32_t sb = sf.BitsPerSample / 8u;
          if (sf.Channels == f.Channels) {
            v = ReadSample(p + c * sb, sf.BitsPerSample);
          } else if (sf.Channels == 1) {
            v = ReadSample(p, sf.BitsPerSample);
          } else {
            v = (ReadSample(p, sf.BitsPerSample) + ReadSample(p + sb, sf.BitsPerSample)) / 2;
          }
          break;
        }
      }
      WriteSample(out + i * block + c * bytesPerSample, f.BitsPerSample, v);
    }
  }
}

void WaveAudio::Render(Device& d, uint64_t toFrame) {
  const uint64_t total = d.Frames();
  if (toFrame > total) toFrame = total;
  if (toFrame <= d.Position) return;
  const PcmFormat& f = d.Format;
  const uint32_t block = f.BlockAlign();
  const uint32_t bytesPerSample = f.BitsPerSample / 8u;
  const uint32_t volume = FVolume ? FVolume() : 0xFFFFFFFFu;
  const int64_t gain[2] = {int64_t(volume & 0xFFFF), int64_t(volume >> 16)};
  const size_t start = d.Sink.size();
  const uint64_t frames = toFrame - d.Position;
  d.Sink.resize(start + size_t(frames) * block);
  for (uint64_t i = 0; i < frames; ++i) {
    const uint8_t* in = d.Data.data() + (d.Position + i) * block;
    uint8_t* out = d.Sink.data() + start + i * block;
    for (uint32_t c = 0; c < f.Channels; ++c) {
      const int32_t s = ReadSample(in + c * bytesPerSample, f.BitsPerSample);
      WriteSample(out + c * bytesPerSample, f.BitsPerSample,
                  int32_t(int64_t(s) * gain[c & 1] / 65535));
    }
  }
}

void WaveAudio::Sync(Device& d) {
  const uint64_t now = FLoop.Now();
  if (d.State == Device::Mode::Recording) {
    const uint64_t frame = FramesFromMs(now - d.EpochMs, d.Format);
    Capture(d, d.InputFrame, frame);
    d.InputFrame = frame;
    d.Position = d.Frames();
  } else if (d.State == Device::Mode::Playing) {
    uint64_t pos = d.PlayStartFrame + FramesFromMs(now - d.PlayStartMs, d.Format);
    const uint64_t total = d.Frames();
    if (pos >= total) {
      pos = total;
      d.State = Device::Mode::Stopped;
    }
    Render(d, pos);
    d.Position = pos;
  }
}

void WaveAudio::Finish(Device& d) {
  Sync(d);
  if (!FPlaybackFile.empty() && !d.Sink.empty())
    WritePcmWavAtomically(FPlaybackFile, d.Format, d.Sink.data(), d.Sink.size());
}

uint32_t WaveAudio::Send(const std::string& command, char* reply, uint32_t replyLength) {
  std::vector<Token> tokens;
  if (uint32_t e = Tokenize(command, tokens)) return e;
  if (tokens.empty()) return MCIERR_UNRECOGNIZED_COMMAND;
  const std::string verb = Lower(tokens[0].Text);
  // "wait" and "notify" may follow any command; we always finish at once.
  std::vector<std::string> args;
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::string w = Lower(tokens[i].Text);
    if (!tokens[i].Quoted && (w == "wait" || w == "notify")) continue;
    args.push_back(tokens[i].Quoted ? "\"" + tokens[i].Text : tokens[i].Text);
  }

  std::string answer;
  uint32_t result = 0;
  static const char* const kDeviceVerbs[] = {"set",   "record", "play", "pause", "resume",
                                             "stop",  "seek",   "save", "status"};
  if (verb == "open") {
    result = Open(args, answer);
  } else if (verb == "close") {
    result = Close(args);
  } else if (std::find(std::begin(kDeviceVerbs), std::end(kDeviceVerbs), verb) !=
             std::end(kDeviceVerbs)) {
    if (args.empty()) return MCIERR_MISSING_PARAMETER;
    std::string name = args[0];
    if (!name.empty() && name[0] == '"') name.erase(0, 1);
    Device* d = Find(name);
    if (!d) return MCIERR_INVALID_DEVICE_NAME;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    using Mode = Device::Mode;
    if (verb == "set") {
      result = Set(*d, rest);
    } else if (verb == "status") {
      result = Status(*d, rest, answer);
    } else if (verb == "seek") {
      result = Seek(*d, rest);
    } else if (verb == "save") {
      result = Save(*d, rest);
    } else if (!rest.empty()) {
      return MCIERR_UNRECOGNIZED_KEYWORD;
    } else {
      Sync(*d);
      const uint64_t now = FLoop.Now();
      if (verb == "record") {
        if (d->State == Mode::Playing || (d->State == Mode::Paused && d->PausedFrom == Mode::Playing))
          return MCIERR_UNSUPPORTED_FUNCTION;
        if (d->State != Mode::Recording) {
          if (!d->HasEpoch) {
            d->HasEpoch = true;
            d->EpochMs = now;
          }
          // Input that came while the device was not recording is lost.
          d->InputFrame = FramesFromMs(now - d->EpochMs, d->Format);
          d->State = Mode::Recording;
          d->Position = d->Frames();
        }
      } else if (verb == "play") {
        if (d->State == Mode::Recording || (d->State == Mode::Paused && d->PausedFrom == Mode::Recording))
          return MCIERR_UNSUPPORTED_FUNCTION;
        if (d->State != Mode::Playing && d->Position < d->Frames()) {
          d->State = Mode::Playing;
          d->PlayStartMs = now;
          d->PlayStartFrame = d->Position;
        } else if (d->State == Mode::Paused) {
          d->State = Mode::Stopped;
        }
      } else if (verb == "pause") {
        if (d->State == Mode::Recording || d->State == Mode::Playing) {
          d->PausedFrom = d->State;
          d->State = Mode::Paused;
        }
      } else if (verb == "resume") {
        if (d->State == Mode::Paused) {
          d->State = d->PausedFrom;
          if (d->State == Mode::Recording) {
            d->InputFrame = FramesFromMs(now - d->EpochMs, d->Format);
          } else {
            d->PlayStartMs = now;
            d->PlayStartFrame = d->Position;
          }
        }
      } else {  // stop
        d->State = Mode::Stopped;
      }
    }
  } else {
    return MCIERR_UNRECOGNIZED_COMMAND;
  }
  if (result != 0) return result;
  if (reply && replyLength > 0) {
    if (answer.size() + 1 > replyLength) return MCIERR_PARAM_OVERFLOW;
    std::memcpy(reply, answer.data(), answer.size());
    reply[answer.size()] = '\0';
  }
  return 0;
}

uint32_t WaveAudio::Open(const std::vector<std::string>& args, std::string&) {
  if (args.empty()) return MCIERR_MISSING_PARAMETER;
  const bool quoted = !args[0].empty() && args[0][0] == '"';
  const std::string element = quoted ? args[0].substr(1) : args[0];
  const bool isNew = !quoted && Lower(element) == "new";
  std::string type, alias;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string w = Lower(args[i]);
    if (w == "type" || w == "alias") {
      if (i + 1 >= args.size()) return MCIERR_MISSING_PARAMETER;
      std::string v = args[++i];
      if (!v.empty() && v[0] == '"') v.erase(0, 1);
      (w == "type" ? type : alias) = v;
    } else if (w == "shareable") {
    } else {
      return MCIERR_UNRECOGNIZED_KEYWORD;
    }
  }
  if (!type.empty() && Lower(type) != "waveaudio") return MCIERR_INVALID_DEVICE_NAME;
  if (isNew && type.empty()) return MCIERR_INVALID_DEVICE_NAME;
  if (isNew && alias.empty()) return MCIERR_NEW_REQUIRES_ALIAS;
  if (element.empty()) return MCIERR_MISSING_PARAMETER;
  const std::string name = alias.empty() ? element : alias;
  if (Find(name)) return MCIERR_DUPLICATE_ALIAS;
  auto d = std::make_unique<Device>();
  d->Name = name;
  if (!isNew) {
    PcmData file;
    switch (ReadPlayableWav(element, file)) {
      case WavReadResult::NotFound: return MCIERR_FILE_NOT_FOUND;
      case WavReadResult::Invalid: return MCIERR_INVALID_FILE;
      case WavReadResult::Ok: break;
    }
    d->Format = file.Format;
    d->Data = std::move(file.Bytes);
  }
  FDevices[Lower(name)] = std::move(d);
  return 0;
}

uint32_t WaveAudio::Close(const std::vector<std::string>& args) {
  if (args.empty()) return MCIERR_MISSING_PARAMETER;
  if (args.size() > 1) return MCIERR_UNRECOGNIZED_KEYWORD;
  std::string name = args[0];
  if (!name.empty() && name[0] == '"') {
    name.erase(0, 1);
  } else if (Lower(name) == "all") {
    for (auto& [key, d] : FDevices) Finish(*d);
    FDevices.clear();
    return 0;
  }
  auto it = FDevices.find(Lower(name));
  if (it == FDevices.end()) return MCIERR_INVALID_DEVICE_NAME;
  Finish(*it->second);
  FDevices.erase(it);
  return 0;
}

uint32_t WaveAudio::Set(Device& d, const std::vector<std::string>& args) {
  if (args.empty()) return MCIERR_MISSING_PARAMETER;
  PcmFormat f = d.Format;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string w = Lower(args[i]);
    if (w == "time") {
      if (i + 2 >= args.size() || Lower(args[i + 1]) != "format") return MCIERR_MISSING_PARAMETER;
      const std::string unit = Lower(args[i + 2]);
      if (unit != "milliseconds" && unit != "ms") return MCIERR_BAD_TIME_FORMAT;
      i += 2;
    } else if (w == "bitspersample" || w == "channels" || w == "samplespersec") {
      if (i + 1 >= args.size()) return MCIERR_MISSING_PARAMETER;
      uint32_t v;
      if (!ParseUnsigned(args[++i], v)) return MCIERR_BAD_INTEGER;
      if (w == "bitspersample") {
        if (v != 8 && v != 16) return MCIERR_OUTOFRANGE;
        f.BitsPerSample = uint16_t(v);
      } else if (w == "channels") {
        if (v != 1 && v != 2) return MCIERR_OUTOFRANGE;
        f.Channels = uint16_t(v);
      } else {
        if (v < 1000 || v > 192000) return MCIERR_OUTOFRANGE;
        f.SamplesPerSec = v;
      }
    } else {
      return MCIERR_UNRECOGNIZED_KEYWORD;
    }
  }
  if (!(f == d.Format)) {
    Sync(d);
    // Samples already there keep the format they were taken in.
    if (!d.Data.empty() || d.State != Device::Mode::Stopped) return MCIERR_DEVICE_NOT_READY;
    d.Format = f;
  }
  return 0;
}

uint32_t WaveAudio::Status(Device& d, const std::vector<std::string>& args, std::string& answer) {
  if (args.empty()) return MCIERR_MISSING_PARAMETER;
  Sync(d);
  const std::string w = Lower(args[0]);
  size_t used = 1;
  if (w == "length") {
    answer = std::to_string(MsFromFrames(d.Frames(), d.Format));
  } else if (w == "position") {
    answer = std::to_string(MsFromFrames(d.Position, d.Format));
  } else if (w == "mode") {
    switch (d.State) {
      case Device::Mode::Stopped: answer = "stopped"; break;
      case Device::Mode::Recording: answer = "recording"; break;
      case Device::Mode::Playing: answer = "playing"; break;
      case Device::Mode::Paused: answer = "paused"; break;
    }
  } else if (w == "bitspersample") {
    answer = std::to_string(d.Format.BitsPerSample);
  } else if (w == "channels") {
    answer = std::to_string(d.Format.Channels);
  } else if (w == "samplespersec") {
    answer = std::to_string(d.Format.SamplesPerSec);
  } else if (w == "time" && args.size() >= 2 && Lower(args[1]) == "format") {
    answer = "milliseconds";
    used = 2;
  } else {
    return MCIERR_UNRECOGNIZED_KEYWORD;
  }
  return args.size() > used ? MCIERR_EXTRA_CHARACTERS : 0;
}

uint32_t WaveAudio::Seek(Device& d, const std::vector<std::string>& args) {
  if (args.size() < 2 || Lower(args[0]) != "to") return MCIERR_MISSING_PARAMETER;
  if (args.size() > 2) return MCIERR_UNRECOGNIZED_KEYWORD;
  Sync(d);
  const std::string target = Lower(args[1]);
  uint64_t frame;
  if (target == "start") {
    frame = 0;
  } else if (target == "end") {
    frame = d.Frames();
  } else {
    uint32_t ms;
    if (!ParseUnsigned(target, ms)) return MCIERR_BAD_INTEGER;
    frame = FramesFromMs(ms, d.Format);
    if (frame > d.Frames()) return MCIERR_OUTOFRANGE;
  }
  // A seek stops whatever the device was doing.
  d.State = Device::Mode::Stopped;
  d.Position = frame;
  return 0;
}

uint32_t WaveAudio::Save(Device& d, const std::vector<std::string>& args) {
  if (args.empty()) return MCIERR_MISSING_PARAMETER;
  if (args.size() > 1) return MCIERR_UNRECOGNIZED_KEYWORD;
  std::string path = args[0];
  if (!path.empty() && path[0] == '"') path.erase(0, 1);
  if (path.empty()) return MCIERR_MISSING_PARAMETER;
  Sync(d);
  if (!WritePcmWavAtomically(path, d.Format, d.Data.data(), d.Data.size()))
    return MCIERR_FILE_NOT_SAVED;
  return 0;
}

}  // namespace orvix
