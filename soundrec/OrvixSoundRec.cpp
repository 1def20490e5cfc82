#include "OrvixSoundRec.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include "LameCoder.h"
#include "OrvixSoundRecSprite.h"
#include "WaveToOgg.h"
#include "WaveHeader.h"
#include "common/Str_.h"
#include "platform/dxlib/DXMethods.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Random.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Kernel.h"
#include "platform/win/MMSystem.h"

namespace {

// The host symbols, in command-number order (index 0 is command 1).
const char* const kNames[] = {
    "StartRecord",      "Stop",          "SaveRecordToFile", "Play",           "AudioFrequency",
    "AudioResolution",  "AudioChannel",  "Length",           "Pause",          "Resume",
    "LoadFromFile",     "Position",      "Seek",             "LeftVolume",     "RightVolume",
    "ShowMixer",        "ShowRecordMixer", "SaveRecordToMp3", "GetStatus",     "Reset",
    "RecordTimeLimit",  "SaveRecordToMp3Ex", "SaveRecordToOgg", "SaveRecordToOggEx",
    "EncodeProgress",   "RecordFinished", "GetDevices",      "GetRecordVolume", "SetRecordVolume",
};
constexpr int kSymbolCount = 29;
static_assert(sizeof kNames / sizeof kNames[0] == kSymbolCount);
TDXSymbol gSymbols[kSymbolCount] = {};

// The two event names sit between 24 and 26 and answer no number.
constexpr int kEncodeProgress = 24;
constexpr int kRecordFinished = 25;

enum Command : int32_t {
  cmStartRecord = 1,
  cmStop = 2,
  cmSaveRecordToFile = 3,
  cmPlay = 4,
  cmAudioFrequency = 5,
  cmAudioResolution = 6,
  cmAudioChannel = 7,
  cmLength = 8,
  cmPause = 9,
  cmResume = 10,
  cmLoadFromFile = 11,
  cmPosition = 12,
  cmSeek = 13,
  cmLeftVolume = 14,
  cmRightVolume = 15,
  cmShowMixer = 16,
  cmShowRecordMixer = 17,
  cmSaveRecordToMp3 = 18,
  cmGetStatus = 19,
  cmReset = 20,
  cmRecordTimeLimit = 21,
  cmSaveRecordToMp3Ex = 22,
  cmSaveRecordToOgg = 23,
  cmSaveRecordToOggEx = 24,
  cmGetDevices = 26,
  cmGetRecordVolume = 27,
  cmSetRecordVolume = 28,
};

constexpr int32_t kTagRange = 16777215;
constexpr uint32_t kStopDelay = 500;
constexpr int kReplyLength = 255;

// Tags of the assets alive in this process: each asset's file and alias
// are its own, even for assets made within the same millisecond.
std::set<int32_t>& LiveTags() {
  static std::set<int32_t> tags;
  return tags;
}

int gInitCount = 0;

std::string Str(int64_t v) { return IntToStr(v); }

}  // namespace

int32_t SymbolToCommand(TDXSymbol symbol) {
  if (symbol == 0) return 0;
  for (int i = 0; i < kSymbolCount; ++i) {
    if (gSymbols[i] != symbol) continue;
    if (i == kEncodeProgress || i == kRecordFinished) return 0;
    // The numbers run on after the events as if only one name stood there.
    return i < kEncodeProgress ? i + 1 : i;
  }
  return 0;
}

std::string GetTempDirectory() {
  char buffer[255];
  std::memset(buffer, 0, sizeof buffer);
  GetTempPath(sizeof buffer, buffer);
  return CharsToStr(buffer, sizeof buffer);
}

// ---- the class -----------------------------------------------------------------

const TDXAssetClassRecord* TOrvixSoundRec::Record() {
  static const TDXAssetClassRecord record{
      {"TOrvixSoundRec", "asset", []() -> TDXClass* { return new TOrvixSoundRec(); }, nullptr},
      &TOrvixSoundRec::GetAssetInfo,
      &TOrvixSoundRec::InitializeClass};
  return &record;
}

void TOrvixSoundRec::GetAssetInfo(TDXAssetInfo& info) {
  info.SymbolString = "OrvixSoundRec";
  info.DisplayName = "OrvixSoundRec";
  info.DisplayCategory = "Orvix";
  info.SpriteClass = &TOrvixSoundRecSprite::Record()->Class;
  info.Flags = DXAssetFlagMedia | DXAssetFlagSprite | DXAssetFlagOwnSize;
  info.DefaultWidth = 96;
  info.DefaultHeight = 32;
}

void TOrvixSoundRec::InitializeClass(TDXInitializeClassInfo& info) {
  for (int i = 0; i < kSymbolCount; ++i) gSymbols[i] = info.SymbolManager->StringToSymbol(kNames[i]);
}

TOrvixSoundRec::TOrvixSoundRec() : TDXAsset(Record()) {
  Sprite = nullptr;
  RecordIn = std::make_unique<TACMIn>(nullptr);
  State = srIdle;
  BitsPerSample = 16;
  SampleRate = 22050;
  Channels = 1;
  TimeLimit = 0;
  Randomize();
  TempDir = GetTempDirectory();
  FTag = Random(kTagRange);
  while (!LiveTags().insert(FTag).second) FTag = Random(kTagRange);
  const std::string tag = IntToHexPadded(FTag, 6);
  TempFile = TempDir + "Temp" + tag + ".wav";
  Alias = "orvixsound" + tag;
  // The strip of six 32 by 32 button cells the sprite draws.
  Buttons = std::make_unique<TBitmap>();
  Buttons->SetHandle(LoadBitmap(HInstance(), MAKEINTRESOURCE(102)));
  auto makeTimer = [this](void (TOrvixSoundRec::*handler)(TObject*)) {
    auto timer = std::make_unique<TTimer>(nullptr);
    timer->SetEnabled(false);
    timer->SetOnTimer([this, handler](TObject* sender) { (this->*handler)(sender); });
    return timer;
  };
  StopTimer = makeTimer(&TOrvixSoundRec::StopTimerTick);
  PlayTimer = makeTimer(&TOrvixSoundRec::PlayTimerTick);
  LimitTimer = makeTimer(&TOrvixSoundRec::LimitTimerTick);
  LameLoaded = false;
}

TOrvixSoundRec::~TOrvixSoundRec() {
  RecordIn.reset();
  // A recording is not finished here: the device is stopped and closed at
  // once, since the file goes with the asset anyway.
  StopTimer->SetEnabled(false);
  PlayTimer->SetEnabled(false);
  LimitTimer->SetEnabled(false);
  if (State != srIdle) {
    Send("STOP " + Alias);
    Send("CLOSE " + Alias);
    State = srIdle;
  }
  if (FileExists(TempFile)) DeleteFile(TempFile);
  Buttons.reset();
  StopTimer.reset();
  PlayTimer.reset();
  LimitTimer.reset();
  LiveTags().erase(FTag);
}

bool TOrvixSoundRec::InitNewMember(bool, bool) {
  if (auto member = GetCastMember()) member->SetName("OrvixSoundRec");
  return true;
}

bool TOrvixSoundRec::ReadStreamA(IDXReadStream&) { return true; }
bool TOrvixSoundRec::WriteStreamA(IDXWriteStream&) { return true; }

bool TOrvixSoundRec::ReadSettings(IDXReadStream& stream) {
  stream.ReadInteger();  // the format version
  const int32_t channels = stream.ReadInteger();
  const int32_t bits = stream.ReadInteger();
  const int32_t rate = stream.ReadInteger();
  // Values no recording could have leave the defaults.
  if (channels == 1 || channels == 2) Channels = channels;
  if (bits == 8 || bits == 16) BitsPerSample = bits;
  if (rate > 0) SampleRate = rate;
  return true;
}

bool TOrvixSoundRec::WriteSettings(IDXWriteStream& stream) {
  stream.WriteInteger(1);
  stream.WriteInteger(Channels);
  stream.WriteInteger(BitsPerSample);
  stream.WriteInteger(SampleRate);
  return true;
}

// ---- properties ------------------------------------------------------------------

void TOrvixSoundRec::GetProp(TDXSymbol property, IDXValue& result, bool& handled) {
  handled = true;
  int32_t left = 0, right = 0;
  switch (SymbolToCommand(property)) {
    case cmAudioFrequency:
      result.SetString(SampleRate == 8000 ? "8000" : SampleRate == 11025 ? "11025"
                       : SampleRate == 22050 ? "22050" : "44100");
      break;
    case cmAudioResolution: result.SetString(BitsPerSample == 8 ? "8 bits" : "16 bits"); break;
    case cmAudioChannel: result.SetString(Channels == 1 ? "mono" : "stereo"); break;
    case cmLeftVolume:
      GetWaveVolume(left, right);
      result.SetInteger(left);
      break;
    case cmRightVolume:
      GetWaveVolume(left, right);
      result.SetInteger(right);
      break;
    case cmRecordTimeLimit: result.SetInteger(TimeLimit); break;
    default: handled = false;
  }
}

void TOrvixSoundRec::SetProp(TDXSymbol property, const IDXValue& value, bool& handled) {
  handled = true;
  const std::string text = LowerCase(value.AsString());
  switch (SymbolToCommand(property)) {
    case cmAudioFrequency:
      SampleRate = 44100;
      if (text == "8000") SampleRate = 8000;
      if (text == "11025") SampleRate = 11025;
      if (text == "22050") SampleRate = 22050;
      break;
    case cmAudioResolution: BitsPerSample = text == "8 bits" ? 8 : 16; break;
    case cmAudioChannel: Channels = text == "mono" ? 1 : 2; break;
    case cmLeftVolume:
    case cmRightVolume: {
      // Only the named channel's word changes: a round trip through the
      // percentages would pull the other one down a step on every set.
      DWORD volume = 0xFFFFFFFFu;
      if (waveOutGetVolume(reinterpret_cast<HWAVEOUT>(0), &volume) != MMSYSERR_NOERROR)
        volume = 0xFFFFFFFFu;
      int32_t pct = value.AsInteger();
      if (pct < 0) pct = 0;
      if (pct > 100) pct = 100;
      const DWORD word = DWORD(pct) * 65535u / 100u;
      if (SymbolToCommand(property) == cmLeftVolume)
        volume = (volume & 0xFFFF0000u) | word;
      else
        volume = (volume & 0x0000FFFFu) | (word << 16);
      waveOutSetVolume(reinterpret_cast<HWAVEOUT>(0), volume);
      break;
    }
    case cmRecordTimeLimit: TimeLimit = value.AsInteger(); break;
    default: handled = false;
  }
}

void TOrvixSoundRec::GetWaveVolume(int32_t& Left, int32_t& Right) {
  // A device that cannot tell its volume plays at full volume.
  DWORD volume = 0xFFFFFFFFu;
  if (waveOutGetVolume(reinterpret_cast<HWAVEOUT>(0), &volume) != MMSYSERR_NOERROR)
    volume = 0xFFFFFFFFu;
  Left = int32_t((volume & 0xFFFFu) * 100u / 65535u);
  Right = int32_t((volume >> 16) * 100u / 65535u);
}

void TOrvixSoundRec::SetWaveVolume(int32_t Left, int32_t Right) {
  auto clamp = [](int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : v; };
  const DWORD left = DWORD(clamp(Left)) * 65535u / 100u;
  const DWORD right = DWORD(clamp(Right)) * 65535u / 100u;
  waveOutSetVolume(reinterpret_cast<HWAVEOUT>(0), right * 65536u + left);
}

// ---- the device --------------------------------------------------------------------

// Whether a file is a WAV file that the device plays and the exports read:
// anything else must not replace a good recording. PCM is played as it is;
// any other encoding goes through the ACM, which must know it.
bool TOrvixSoundRec::IsReadableWave(const std::string& fileName) {
  try {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    TWaveHeader h;
    if (!ReadWaveHeader(stream, h)) return false;
    if (h.FormatTag == WAVE_FORMAT_PCM) return IsDevicePcm(h);
    // The record as the converter holds it, cleared past the chunk's bytes.
    uint8_t record[kFormatRecordSize] = {};
    std::memcpy(record, h.Format.data(), std::min<size_t>(h.Format.size(), sizeof record));
    WAVEFORMATEX target{};
    target.wFormatTag = WAVE_FORMAT_PCM;
    return acmFormatSuggest(nullptr, reinterpret_cast<const WAVEFORMATEX*>(record), &target, sizeof target,
                            ACM_FORMATSUGGESTF_WFORMATTAG) == MMSYSERR_NOERROR;
  } catch (const std::exception&) {
    return false;
  }
}

MCIERROR TOrvixSoundRec::Send(const std::string& command) {
  return mciSendString(command.c_str(), nullptr, 0, nullptr);
}

int32_t TOrvixSoundRec::Query(const std::string& command) {
  char reply[kReplyLength];
  std::memset(reply, 0, sizeof reply);
  mciSendString(command.c_str(), reply, sizeof reply, nullptr);
  reply[kReplyLength - 1] = 0;
  return StrToIntTrimmed(std::string(reply));
}

// ---- the recorder and player ---------------------------------------------------------

void TOrvixSoundRec::StartRecord() {
  // The new recording would replace the one an export is reading.
  if (FExporting) return;
  // In the half second after a stop request the device still records the
  // take under the alias and the stop timer will save it: a new take now
  // would cut that one short.
  if (State == srStopping) return;
  if (IsAuthoring())
    PrintMessage("Start recording\nFrequency : " + Str(SampleRate) + "\n" + "Resolution : " +
                 Str(BitsPerSample) + "\n" + "Channels : " + Str(Channels) + "\n" +
                 "Time Limit : " + Str(TimeLimit) + "\n");
  StopAll();
  // A recording running until now is finished first: its device holds the
  // alias.
  if (State == srStopping) FinishStop();
  State = srRecording;
  FPaused = false;
  Send("OPEN NEW TYPE WAVEAUDIO ALIAS " + Alias);
  Send("SET " + Alias + " TIME FORMAT milliseconds " + "BITSPERSAMPLE " + Str(BitsPerSample) + " " +
       "CHANNELS " + Str(Channels) + " " + "SAMPLESPERSEC " + Str(SampleRate) + " ");
  Send("RECORD " + Alias);
  Ticks = GetTickCount();
  LimitTimer->SetEnabled(false);
  if (TimeLimit != 0) {
    LimitTimer->SetInterval(uint32_t(TimeLimit));
    LimitTimer->SetEnabled(true);
  }
}

void TOrvixSoundRec::StopRecording() {
  if (State != srRecording) return;
  State = srStopping;
  // The limit belongs to this recording alone.
  LimitTimer->SetEnabled(false);
  FPausedAtStop = FPaused;
  FPaused = false;
  StopTimer->SetInterval(kStopDelay);
  StopTimer->SetEnabled(true);
}

void TOrvixSoundRec::StopTimerTick(TObject*) { FinishStop(); }

void TOrvixSoundRec::FinishStop() {
  StopTimer->SetEnabled(false);
  // A recording stopped while paused has its recorded time in Ticks already.
  if (!FPausedAtStop) Ticks = GetTickCount() - Ticks;
  FPausedAtStop = false;
  Send("STOP " + Alias);
  const MCIERROR saved = Send("SAVE " + Alias + " \"" + TempFile + "\"");
  Send("CLOSE " + Alias);
  State = srIdle;
  if (!IsAuthoring()) return;
  // The device writes the file whole or not at all, so a take it could not
  // save (the temporary folder full) leaves the recording there was.
  std::string failure;
  if (saved != 0)
    failure = "The recording could not be saved to " + TempFile +
              (saved == MCIERR_FILE_NOT_SAVED ? " (the disk may be full)\n"
                                              : " (wave-audio error " + Str(saved) + ")\n") +
              (FileExists(TempFile) ? "The previous recording is kept\n" : "There is no recording\n");
  PrintMessage("Stop recording\n" + failure + "Length : " + Str(GetLength()) + "\n");
}

void TOrvixSoundRec::StopPlaying() {
  if (State != srPlaying) return;
  PlayTimer->SetEnabled(false);
  Send("STOP " + Alias);
  Send("CLOSE " + Alias);
  State = srIdle;
  SeekPos = 0;
  FPaused = false;
}

void TOrvixSoundRec::StopAll() {
  if (State == srRecording)
    StopRecording();
  else if (State == srPlaying)
    StopPlaying();
}

void TOrvixSoundRec::ArmPlayTimer() {
  // Playback ends when what is left of the file has played, whatever made
  // the file: a recording of this asset or a loaded one.
  PlayTimer->SetEnabled(false);
  const int32_t length = Query("Status " + Alias + " length");
  const int32_t position = Query("Status " + Alias + " position");
  int64_t left = int64_t(length) - int64_t(position);
  if (length <= 0) return;  // nothing open or nothing to play: no timer
  if (left < 1) left = 1;
  PlayTimer->SetInterval(uint32_t(left));
  PlayTimer->SetEnabled(true);
}

void TOrvixSoundRec::Play() {
  // The take being stopped is not saved yet (see StartRecord).
  if (State == srStopping) return;
  StopAll();
  // A recording asked to stop just now is finished here: its device holds
  // the alias the playback opens.
  if (State == srStopping) FinishStop();
  FPaused = false;
  // The state says playing only once the device has taken the file: a
  // recording it cannot play leaves the member as it was.
  if (Send("open \"" + TempFile + "\" alias " + Alias) != 0) return;
  Send("SET " + Alias + " TIME FORMAT milliseconds");
  if (SeekPos != 0) Send("seek " + Alias + " to " + Str(SeekPos));
  if (Send("play " + Alias) != 0) {
    Send("close " + Alias);
    return;
  }
  State = srPlaying;
  ArmPlayTimer();
}

void TOrvixSoundRec::PlayTimerTick(TObject*) {
  if (State == srStopping) return;
  PlayTimer->SetEnabled(false);
  StopAll();
}

void TOrvixSoundRec::LimitTimerTick(TObject*) {
  LimitTimer->SetEnabled(false);
  if (State != srRecording) return;
  StopAll();
  SendEvent(gSymbols[kRecordFinished], TimeLimit);
}

void TOrvixSoundRec::SendEvent(TDXSymbol event, int32_t value) {
  if (!Sprite) return;
  std::unique_ptr<IDXArgList> args = NewArgList();
  args->AddInteger(value);
  Sprite->CallHandler(event, *args);
}

void TOrvixSoundRec::Pause() {
  if (State == srStopping) return;
  // A second pause would take the recorded time for a start time.
  if (FPaused) return;
  Send("Pause " + Alias);
  if (State == srRecording) {
    Ticks = GetTickCount() - Ticks;
    FPaused = true;
  } else if (State == srPlaying) {
    PlayTimer->SetEnabled(false);
    FPaused = true;
  }
}

void TOrvixSoundRec::Resume() {
  if (State == srStopping) return;
  // Only a paused recording resumes: its Ticks holds the recorded time.
  if (State == srRecording && !FPaused) return;
  if (SeekPos != 0) {
    Send("seek " + Alias + " to " + Str(SeekPos));
    Send("play " + Alias);
    SeekPos = 0;
  } else {
    Send("Resume " + Alias);
  }
  if (State == srRecording) {
    Ticks = GetTickCount() - Ticks;
    FPaused = false;
  } else if (State == srPlaying) {
    FPaused = false;
    ArmPlayTimer();
  }
}

void TOrvixSoundRec::SetSeekPosition(int32_t position) {
  // A paused recording would be resumed as a playback of itself.
  if (State == srRecording && FPaused) return;
  SeekPos = position;
}

int32_t TOrvixSoundRec::GetLength() {
  int32_t result = 0;
  WaitWhileStopping();
  if (State == srIdle) {
    Send("open \"" + TempFile + "\" alias " + Alias);
    Send("SET " + Alias + " TIME FORMAT milliseconds");
    char reply[kReplyLength];
    std::memset(reply, 0, sizeof reply);
    mciSendString(("Status " + Alias + " length").c_str(), reply, sizeof reply, nullptr);
    Send("CLOSE " + Alias);
    reply[kReplyLength - 1] = 0;
    result = StrToIntTrimmed(std::string(reply));
  } else if (State == srPlaying) {
    Send("SET " + Alias + " TIME FORMAT milliseconds");
    result = Query("Status " + Alias + " length");
  }
  return result;
}

int32_t TOrvixSoundRec::GetPosition() {
  if (State == srIdle || State == srStopping) return SeekPos;
  return Query("Status " + Alias + " position");
}

void TOrvixSoundRec::WaitWhileStopping() {
  while (State == srStopping) {
    // Without a message loop the stop timer never fires: finish it here.
    if (!StopTimer->Armed()) {
      FinishStop();
      break;
    }
    Application->HandleMessage();
  }
}

void TOrvixSoundRec::WaitUntilIdle() {
  while (State != srIdle) {
    if (State == srStopping && !StopTimer->Armed()) FinishStop();
    else if (State != srStopping) StopAll();
    else Application->HandleMessage();
  }
}

void TOrvixSoundRec::ShowMixer(bool recordView) {
  WinExec(recordView ? "sndvol32.exe -R" : "sndvol32.exe", SW_SHOW);
}

// ---- the MP3 export ------------------------------------------------------------------

namespace {

// The fourteen bit rates of MPEG-1 Layer III; any other becomes 128.
int32_t Mp3Bitrate(int32_t requested) {
  static const int32_t kRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  for (int32_t rate : kRates)
    if (rate == requested) return rate;
  return 128;
}

MPEG_QUALITY Mp3Quality(const std::string& name) {
  const std::string upper = UpperCase(name);
  if (upper == "LOW") return LOW_QUALITY;
  if (upper == "HIGH") return HIGH_QUALITY;
  if (upper == "VOICE") return VOICE_QUALITY;
  return NORMAL_QUALITY;
}

// The recording's format as its file tells it; false when there is no
// readable WAV file.
bool ReadRecordFormat(const std::string& fileName, TWaveHeader& header) {
  try {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    return ReadWaveHeader(file, header);
  } catch (const Exception&) {
    return false;
  }
}

// Deletes the file when the scope ends, however it ends.
class TTempFile {
 public:
  explicit TTempFile(std::string name) : Name(std::move(name)) {}
  ~TTempFile() {
    if (FileExists(Name)) DeleteFile(Name);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string Name;
};

}  // namespace

void TOrvixSoundRec::CheckLameDll() {
  if (LameLoaded) return;
  const std::string path = ExtractFilePath(XtraFileName()) + "Lame_enc.dll";
  LameLoaded = LoadLameDll(path);
  if (IsAuthoring()) PrintMessage(LameLoaded ? "Lame_enc.dll found\n" : "Lame_enc.dll not found\n");
}

void TOrvixSoundRec::Mp3Progress(TObject*, uint16_t percentage) {
  SendEvent(gSymbols[kEncodeProgress], percentage);
}

bool TOrvixSoundRec::SaveToMp3(const std::string& path, int32_t bitrate, const std::string& quality) {
  TExportScope scope(*this);
  if (!scope.Acquired()) return false;
  CheckLameDll();
  // The file says what the recording is: a loaded WAV file need not match
  // the member's format settings.
  TWaveHeader wave;
  const bool readable = ReadRecordFormat(TempFile, wave);
  const bool bits16 = readable && wave.BitsPerSample == 16;
  const bool rate44100 = readable && wave.SamplesPerSec == 44100;
  const bool pcm = readable && wave.FormatTag == WAVE_FORMAT_PCM &&
                   (wave.Channels == 1 || wave.Channels == 2) && wave.BlockAlign == 2 * wave.Channels;
  if (!LameLoaded || !pcm || !bits16 || !rate44100) {
    if (IsAuthoring()) {
      PrintMessage("Save to Mp3 failed");
      if (readable && !bits16) PrintMessage("record must be 16 bits\n");
      if (readable && !rate44100) PrintMessage("record must be 44100 hz\n");
    }
    return false;
  }
  try {
    if (IsAuthoring()) PrintMessage("Calling dll to encode mp3\n");
    // The copy at the end takes the name as C text and would write the file
    // named by the bytes before a NUL: refused here, before anything is
    // encoded, as every other writer refuses such a name.
    if (!IsUsableFileName(path)) throw EFCreateError("Cannot create file \"" + path + "\"");
    // Beside the recording, in the process's private folder; gone on every
    // way out.
    const TTempFile mp3(ChangeFileExt(TempFile, ".mp3"));
    bool aborted;
    {
      TLameCoder coder(nullptr);
      coder.SetSampleRate(wave.SamplesPerSec);
      coder.SetBitrate(uint32_t(Mp3Bitrate(bitrate)));
      coder.MaxBitrate = 320;
      coder.Quality = Mp3Quality(quality);
      coder.SetEnableVBR(0);
      coder.Copyright = 0;
      coder.Original = 0;
      coder.SetMode(wave.Channels == 1 ? MONO : STEREO);
      coder.CRC = -1;
      {
        TStringList inputs;
        inputs.Add(TempFile);
        coder.SetInputFiles(inputs);
      }
      coder.OnProgress = [this](TObject* sender, uint16_t percentage) { Mp3Progress(sender, percentage); };
      coder.Encode();
      aborted = coder.Abort;
    }
    // CopyFile writes beside the target and renames: a failed copy leaves an
    // existing target whole.
    if (aborted || !CopyFile(mp3.Name.c_str(), path.c_str(), FALSE)) {
      if (IsAuthoring()) PrintMessage("Error encoding mp3\n");
      return false;
    }
    if (IsAuthoring()) PrintMessage("mp3 finished\n");
    return true;
  } catch (const std::exception&) {
    if (IsAuthoring()) PrintMessage("Error encoding mp3\n");
    return false;
  }
}

// ---- the Ogg Vorbis export --------------------------------------------------------

namespace {
constexpr UINT kOggProgressMessage = 0x0400 + 1;  // WM_USER + 1
}

void TOrvixSoundRec::OggProgress(TObject*, TAudioOutput* Output) {
  const int32_t value = Output->GetProgress();
  {
    std::lock_guard<std::mutex> g(FOggLock);
    FOggProgress.push_back(value);
  }
  PostMessage(FOggWindow, kOggProgressMessage, 0, 0);
}

void TOrvixSoundRec::DeliverOggProgress() {
  // One value at a time: a handler that pumps messages delivers the next
  // ones itself, still in order.
  for (;;) {
    int32_t value;
    {
      std::lock_guard<std::mutex> g(FOggLock);
      if (FOggProgress.empty()) return;
      value = FOggProgress.front();
      FOggProgress.pop_front();
    }
    SendEvent(gSymbols[kEncodeProgress], value);
  }
}

bool TOrvixSoundRec::SaveToOgg(const std::string& path, int32_t) {
  TExportScope scope(*this);
  if (!scope.Acquired()) return false;
  struct Window {
    HWND& H;
    ~Window() {
      DeallocateHWnd(H);
      H = nullptr;
    }
  } window{FOggWindow};
  FOggWindow = AllocateHWnd([this](TMessage& m) {
    if (m.Msg == kOggProgressMessage) DeliverOggProgress();
    else m.Result = DefWindowProc(FOggWindow, m.Msg, m.WParam, m.LParam);
  });
  bool result = false;
  if (IsAuthoring()) PrintMessage("Calling dll to encode Ogg Vorbis\n");
  try {
    ConvertWaveToOgg(TempFile, path, [this](TAudioOutput* sender) { OggProgress(sender, sender); });
    result = true;
  } catch (const Exception&) {
  }
  // Every value posted reaches the sprite before the command answers.
  DeliverOggProgress();
  if (IsAuthoring()) PrintMessage(result ? "Ogg finished\n" : "Error encoding Ogg Vorbis\n");
  return result;
}

// ---- commands ------------------------------------------------------------------------

// The commands by number (index 0 is command 1), each with the most
// arguments it reads (each command checks its own: several take more than one
// form) and its handler; properties and the events' number have none and are
// not handled as calls. The table has one entry per number the host symbols
// give, checked when it compiles; a new command is one more symbol, one more
// entry and its handler.
struct TOrvixSoundRec::TCommands {
  using TCommandFn = void (TOrvixSoundRec::*)(IDXArgList& args, IDXValue& result);
  static constexpr TDXMethod<TCommandFn> kTable[] = {
      /* 1 StartRecord */ {0, &TOrvixSoundRec::CmdStartRecord},
      /* 2 Stop */ {0, &TOrvixSoundRec::CmdStop},
      /* 3 SaveRecordToFile */ {1, &TOrvixSoundRec::CmdSaveRecordToFile},
      /* 4 Play */ {0, &TOrvixSoundRec::CmdPlay},
      /* 5 AudioFrequency: a property */ {0, nullptr},
      /* 6 AudioResolution: a property */ {0, nullptr},
      /* 7 AudioChannel: a property */ {0, nullptr},
      /* 8 Length */ {0, &TOrvixSoundRec::CmdLength},
      /* 9 Pause */ {0, &TOrvixSoundRec::CmdPause},
      /* 10 Resume */ {0, &TOrvixSoundRec::CmdResume},
      /* 11 LoadFromFile */ {1, &TOrvixSoundRec::CmdLoadFromFile},
      /* 12 Position */ {0, &TOrvixSoundRec::CmdPosition},
      /* 13 Seek */ {1, &TOrvixSoundRec::CmdSeek},
      /* 14 LeftVolume: a property */ {0, nullptr},
      /* 15 RightVolume: a property */ {0, nullptr},
      /* 16 ShowMixer */ {0, &TOrvixSoundRec::CmdShowMixer},
      /* 17 ShowRecordMixer */ {0, &TOrvixSoundRec::CmdShowRecordMixer},
      /* 18 SaveRecordToMp3 */ {3, &TOrvixSoundRec::CmdSaveRecordToMp3},
      /* 19 GetStatus */ {0, &TOrvixSoundRec::CmdGetStatus},
      /* 20 Reset */ {0, &TOrvixSoundRec::CmdReset},
      /* 21 RecordTimeLimit: a property */ {0, nullptr},
      /* 22 SaveRecordToMp3Ex */ {3, &TOrvixSoundRec::CmdSaveRecordToMp3},
      /* 23 SaveRecordToOgg */ {2, &TOrvixSoundRec::CmdSaveRecordToOgg},
      /* 24 SaveRecordToOggEx */ {2, &TOrvixSoundRec::CmdSaveRecordToOgg},
      /* 25: the events EncodeProgress and RecordFinished, no command */ {0, nullptr},
      /* 26 GetDevices */ {0, &TOrvixSoundRec::CmdGetDevices},
      /* 27 GetRecordVolume */ {1, &TOrvixSoundRec::CmdGetRecordVolume},
      /* 28 SetRecordVolume */ {2, &TOrvixSoundRec::CmdSetRecordVolume},
  };
  static_assert(std::size(kTable) == kSymbolCount - 1, "one entry per command number");
};

void TOrvixSoundRec::CallFunction(TDXSymbol function, IDXArgList& args, bool& handled,
                                  IDXValue& result) {
  const auto* command = DXFindMethod(TCommands::kTable, SymbolToCommand(function) - 1);
  handled = command && command->Run;
  if (handled) (this->*command->Run)(args, result);
}

void TOrvixSoundRec::CmdStartRecord(IDXArgList&, IDXValue&) {
  StartRecord();
}

void TOrvixSoundRec::CmdStop(IDXArgList&, IDXValue&) {
  StopRecording();
  StopPlaying();
}

void TOrvixSoundRec::CmdSaveRecordToFile(IDXArgList& args, IDXValue& result) {
  StopAll();
  WaitWhileStopping();
  bool ok = false;
  if (FileExists(TempFile) && args.Count() >= 1 && IsUsableFileName(args.GetItem(0).AsString()))
    ok = CopyFile(TempFile.c_str(), args.GetItem(0).AsString().c_str(), FALSE) != FALSE;
  result.SetBoolean(ok);
}

void TOrvixSoundRec::CmdPlay(IDXArgList&, IDXValue&) {
  Play();
}

void TOrvixSoundRec::CmdLength(IDXArgList&, IDXValue& result) {
  result.SetInteger(GetLength());
}

void TOrvixSoundRec::CmdPause(IDXArgList&, IDXValue&) {
  Pause();
}

void TOrvixSoundRec::CmdResume(IDXArgList&, IDXValue&) {
  Resume();
}

void TOrvixSoundRec::CmdLoadFromFile(IDXArgList& args, IDXValue& result) {
  result.SetBoolean(false);
  WaitWhileStopping();
  if (State != srIdle || args.Count() < 1 || FExporting) return;
  const std::string source = args.GetItem(0).AsString();
  if (!IsUsableFileName(source) || !FileExists(source) || !IsReadableWave(source)) return;
  result.SetBoolean(CopyFile(source.c_str(), TempFile.c_str(), FALSE) != FALSE);
}

void TOrvixSoundRec::CmdPosition(IDXArgList&, IDXValue& result) {
  result.SetInteger(GetPosition());
}

void TOrvixSoundRec::CmdSeek(IDXArgList& args, IDXValue&) {
  if (args.Count() == 1 && args.GetItem(0).ValueType() == moa::kInteger)
    SetSeekPosition(args.GetItem(0).AsInteger());
}

void TOrvixSoundRec::CmdShowMixer(IDXArgList&, IDXValue&) {
  ShowMixer(false);
}

void TOrvixSoundRec::CmdShowRecordMixer(IDXArgList&, IDXValue&) {
  ShowMixer(true);
}

// An export answers false unless it succeeds. It starts from a quiet
// recorder, and not at all while another export is reading the recording
// (that export's pump brought us here).
bool TOrvixSoundRec::ReadyToExport(IDXValue& result) {
  result.SetBoolean(false);
  if (FExporting) return false;
  StopAll();
  WaitUntilIdle();
  return true;
}

void TOrvixSoundRec::CmdSaveRecordToMp3(IDXArgList& args, IDXValue& result) {
  if (!ReadyToExport(result)) return;
  if (args.Count() == 1 && args.GetItem(0).ValueType() == moa::kString) {
    result.SetBoolean(SaveToMp3(args.GetItem(0).AsString(), 128, "NORMAL"));
  } else if (args.Count() == 3 && args.GetItem(0).ValueType() == moa::kString &&
             args.GetItem(1).ValueType() == moa::kInteger &&
             args.GetItem(2).ValueType() == moa::kString) {
    result.SetBoolean(SaveToMp3(args.GetItem(0).AsString(), args.GetItem(1).AsInteger(),
                                args.GetItem(2).AsString()));
  }
}

void TOrvixSoundRec::CmdGetStatus(IDXArgList&, IDXValue& result) {
  if (State == srRecording || State == srStopping)
    result.SetString("Recording");
  else if (State == srPlaying)
    result.SetString("Playing");
  else
    result.SetString(FileExists(TempFile) ? "Stopped" : "No sound");
}

void TOrvixSoundRec::CmdReset(IDXArgList&, IDXValue&) {
  if (FExporting) return;
  StopAll();
  WaitWhileStopping();
  if (FileExists(TempFile)) DeleteFile(TempFile);
  SeekPos = 0;
  TimeLimit = 0;
  LimitTimer->SetEnabled(false);
}

void TOrvixSoundRec::CmdSaveRecordToOgg(IDXArgList& args, IDXValue& result) {
  if (!ReadyToExport(result)) return;
  if (args.Count() == 1 && args.GetItem(0).ValueType() == moa::kString)
    result.SetBoolean(SaveToOgg(args.GetItem(0).AsString(), 128000));
  else if (args.Count() == 2 && args.GetItem(0).ValueType() == moa::kString)
    result.SetBoolean(SaveToOgg(args.GetItem(0).AsString(), args.GetItem(1).AsInteger()));
}

void TOrvixSoundRec::CmdGetDevices(IDXArgList&, IDXValue& result) {
  std::unique_ptr<TStringList> names = RecordIn->GetRecordDevices();
  std::string text = "[";
  for (int i = 0; i < names->Count(); ++i) {
    if (i > 0) text += ",";
    text += "\"" + names->Strings(i) + "\"";
  }
  text += "]";
  result.SetString(text);
}

void TOrvixSoundRec::CmdGetRecordVolume(IDXArgList& args, IDXValue& result) {
  if (args.Count() >= 1) result.SetInteger(RecordIn->GetRecordVolume(args.GetItem(0).AsString()));
}

void TOrvixSoundRec::CmdSetRecordVolume(IDXArgList& args, IDXValue&) {
  if (args.Count() >= 2)
    RecordIn->SetRecordVolume(args.GetItem(0).AsString(), args.GetItem(1).AsInteger());
}

// ---- the module ----------------------------------------------------------------------

void OrvixSoundRecInitialize() {
  if (gInitCount++ != 0) return;
  DXRegisterAssetClass(TOrvixSoundRec::Record(), "{D65F7780-F8DD-4148-8EBF-69EE807B0A9B}");
  DXRegisterSpriteClass(TOrvixSoundRecSprite::Record(), "{4D131342-F317-4CC1-A32D-BB3D181585DE}");
  DXRegisterPropertyPageClass(TDXSoundRecProperties::Record(), "{AA4150D7-65FB-48BA-894B-19DE7E386328}");
}

void OrvixSoundRecFinalize() {
  if (gInitCount > 0) --gInitCount;
}
