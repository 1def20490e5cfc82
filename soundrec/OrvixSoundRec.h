// The OrvixSoundRec cast member: its recording format, the recorder and
// player over the MCI wave-audio device with their three timers, and the
// script commands.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dxlib/DXAsset.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "soundin.h"

class TOrvixSoundRecSprite;
class TAudioOutput;

// Recorder states.
constexpr uint8_t srIdle = 0;
constexpr uint8_t srStopping = 1;
constexpr uint8_t srRecording = 2;
constexpr uint8_t srPlaying = 3;

class TOrvixSoundRec : public TDXAsset {
 public:
  TOrvixSoundRec();
  ~TOrvixSoundRec() override;

  static const TDXAssetClassRecord* Record();
  static void GetAssetInfo(TDXAssetInfo& info);
  static void InitializeClass(TDXInitializeClassInfo& info);

  bool InitNewMember(bool flag1, bool flag2) override;
  bool ReadStreamA(IDXReadStream& stream) override;
  bool WriteStreamA(IDXWriteStream& stream) override;
  bool ReadSettings(IDXReadStream& stream) override;
  bool WriteSettings(IDXWriteStream& stream) override;
  int32_t StreamAValue() override { return 0; }
  int32_t SettingsValue() override { return 0; }
  bool StreamAReady() override { return true; }
  bool SettingsReady() override { return true; }
  void GetProp(TDXSymbol property, IDXValue& result, bool& handled) override;
  void SetProp(TDXSymbol property, const IDXValue& value, bool& handled) override;
  void CallFunction(TDXSymbol function, IDXArgList& args, bool& handled, IDXValue& result) override;
  // The cast thumbnail (with the sprite, OrvixSoundRecSprite.cpp).
  void DrawThumbnail(HDC dc, const RECT& r) override;

  // The recorder and player.
  void StartRecord();
  void StopRecording();
  void StopPlaying();
  void StopAll();
  void Play();
  void Pause();
  void Resume();
  void SetSeekPosition(int32_t position);
  int32_t GetLength();
  int32_t GetPosition();
  void WaitWhileStopping();
  void WaitUntilIdle();
  void StopTimerTick(TObject* Sender);
  void PlayTimerTick(TObject* Sender);
  void LimitTimerTick(TObject* Sender);

  void GetWaveVolume(int32_t& Left, int32_t& Right);
  void SetWaveVolume(int32_t Left, int32_t Right);
  void ShowMixer(bool recordView);
  // The MP3 export through "Lame_enc.dll" from the Xtra's folder and the
  // Ogg Vorbis export through the audio pipeline.
  void CheckLameDll();
  bool SaveToMp3(const std::string& path, int32_t bitrate, const std::string& quality);
  void Mp3Progress(TObject* Sender, uint16_t percentage);
  bool SaveToOgg(const std::string& path, int32_t quality);
  // The Ogg export's progress handler; runs on the pipeline's worker and
  // only posts the value to the host's thread, where the sprite gets it.
  void OggProgress(TObject* Sender, TAudioOutput* Output);
  // True while an export reads the recording: a second export answers
  // false, and the commands that would replace the recording refuse, since
  // they can reach the asset from inside the export's message pump.
  bool Exporting() const { return FExporting; }

  bool Paused() const { return FPaused; }

  int32_t Channels = 1;
  int32_t SampleRate = 22050;
  int32_t BitsPerSample = 16;
  uint8_t State = srIdle;
  int32_t TimeLimit = 0;
  std::string TempDir;
  std::string TempFile;
  std::string Alias;
  std::unique_ptr<TBitmap> Buttons;
  std::unique_ptr<TTimer> LimitTimer;
  std::unique_ptr<TTimer> StopTimer;
  std::unique_ptr<TTimer> PlayTimer;
  uint32_t Ticks = 0;
  int32_t SeekPos = 0;
  bool LameLoaded = false;
  TOrvixSoundRecSprite* Sprite = nullptr;
  std::unique_ptr<TACMIn> RecordIn;

 private:
  // The commands by number and their handlers (OrvixSoundRec.cpp).
  struct TCommands;
  bool ReadyToExport(IDXValue& result);
  void CmdStartRecord(IDXArgList& args, IDXValue& result);
  void CmdStop(IDXArgList& args, IDXValue& result);
  void CmdSaveRecordToFile(IDXArgList& args, IDXValue& result);
  void CmdPlay(IDXArgList& args, IDXValue& result);
  void CmdLength(IDXArgList& args, IDXValue& result);
  void CmdPause(IDXArgList& args, IDXValue& result);
  void CmdResume(IDXArgList& args, IDXValue& result);
  void CmdLoadFromFile(IDXArgList& args, IDXValue& result);
  void CmdPosition(IDXArgList& args, IDXValue& result);
  void CmdSeek(IDXArgList& args, IDXValue& result);
  void CmdShowMixer(IDXArgList& args, IDXValue& result);
  void CmdShowRecordMixer(IDXArgList& args, IDXValue& result);
  void CmdSaveRecordToMp3(IDXArgList& args, IDXValue& result);
  void CmdGetStatus(IDXArgList& args, IDXValue& result);
  void CmdReset(IDXArgList& args, IDXValue& result);
  void CmdSaveRecordToOgg(IDXArgList& args, IDXValue& result);
  void CmdGetDevices(IDXArgList& args, IDXValue& result);
  void CmdGetRecordVolume(IDXArgList& args, IDXValue& result);
  void CmdSetRecordVolume(IDXArgList& args, IDXValue& result);

  MCIERROR Send(const std::string& command);
  static bool IsReadableWave(const std::string& fileName);
  int32_t Query(const std::string& command);
  void FinishStop();
  void ArmPlayTimer();
  void SendEvent(TDXSymbol event, int32_t value);
  void DeliverOggProgress();

  friend class TExportScope;

  int32_t FTag = 0;
  bool FExporting = false;
  bool FPaused = false;
  bool FPausedAtStop = false;
  // Ogg progress values posted by the worker, sent to the sprite in order on
  // the host's thread; the window receives the post that announces them.
  std::mutex FOggLock;
  std::deque<int32_t> FOggProgress;
  HWND FOggWindow = nullptr;
};

// Marks an export of the asset for the scope's life; Acquired is false when
// another export of the asset is already running, and then nothing is marked.
class TExportScope {
 public:
  explicit TExportScope(TOrvixSoundRec& rec) : FRec(rec), FAcquired(!rec.FExporting) {
    if (FAcquired) FRec.FExporting = true;
  }
  ~TExportScope() {
    if (FAcquired) FRec.FExporting = false;
  }
  TExportScope(const TExportScope&) = delete;
  TExportScope& operator=(const TExportScope&) = delete;
  bool Acquired() const { return FAcquired; }

 private:
  TOrvixSoundRec& FRec;
  bool FAcquired;
};

// The command number of a host symbol; 0 for none.
int32_t SymbolToCommand(TDXSymbol symbol);
// The system's temporary folder, as it reports it.
std::string GetTempDirectory();

// The module's initialisation and finalisation, run by the library.
void OrvixSoundRecInitialize();
void OrvixSoundRecFinalize();
