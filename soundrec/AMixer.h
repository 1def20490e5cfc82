// The audio mixer component: one mixer device as a tree of its destination
// lines, their source lines (connections) and each line's controls, with
// reads and writes of a line's volume and of its mute or select state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/win/MMSystem.h"

class TAudioMixer;

// The name in a fixed text field: up to its first zero, never past its end.
std::string MixerFieldText(const char* field, size_t size);

class TPointerList : public TObject {
 public:
  using TFreeItem = std::function<void(void* item)>;
  TPointerList();
  ~TPointerList() override;
  TPointerList(const TPointerList&) = delete;
  TPointerList& operator=(const TPointerList&) = delete;

  TFreeItem FreeItem;  // not set: the items are not freed
  int Add(void* item);
  void* Get(int index) const;  // none for a negative index or one not below Count
  int Count() const;
  void Clear();  // FreeItem for every item in index order, then empty

 private:
  std::unique_ptr<TList> Items;
};

class TMixerControls : public TObject {
 public:
  TMixerControls(const MIXERLINE& line, HMIXER mixer);
  ~TMixerControls() override;
  MIXERCONTROL* Get(int index) const;
  int Count() const;

 private:
  std::vector<MIXERCONTROL> FBlock;
  std::unique_ptr<TPointerList> List;
};

class TMixerConnection : public TObject {
 public:
  TMixerConnection(TAudioMixer* mixer, const MIXERLINE& line);
  TAudioMixer* Mixer;
  MIXERLINE LineInfo;
  std::unique_ptr<TMixerControls> LineControls;
};

class TMixerConnections : public TObject {
 public:
  TMixerConnections(TAudioMixer* mixer, const MIXERLINE& destination);
  TMixerConnection* Get(int index) const;
  int Count() const;
  TAudioMixer* Mixer;

 private:
  std::unique_ptr<TPointerList> List;
};

class TMixerDestination : public TObject {
 public:
  TMixerDestination(TAudioMixer* mixer, const MIXERLINE& line);
  ~TMixerDestination() override;
  TAudioMixer* Mixer;
  MIXERLINE LineInfo;
  std::unique_ptr<TMixerControls> LineControls;
  std::unique_ptr<TMixerConnections> Connections;
};

class TMixerDestinations : public TObject {
 public:
  // Empty when mixer has no open device.
  explicit TMixerDestinations(TAudioMixer* mixer);
  TMixerDestination* Get(int index) const;
  int Count() const;

 private:
  std::unique_ptr<TPointerList> List;
};

using TMixerChange = std::function<void(TObject* Sender, HMIXER Mixer, uint32_t ID)>;

class TAudioMixer : public TComponent {
 public:
  explicit TAudioMixer(TComponent* AOwner);
  ~TAudioMixer() override;
  const char* ClassName() const override { return "TAudioMixer"; }

  HWND NotifyWindow() const { return FNotifyWindow; }
  TMixerDestinations* Destinations() const { return FDestinations.get(); }
  int32_t DeviceCount() const { return FDeviceCount; }
  HMIXER MixerHandle() const { return FMixerHandle; }
  int32_t MixerId() const { return FMixerId; }
  void SetMixerId(int32_t Id);
  const MIXERCAPS& DeviceCaps() const { return FDeviceCaps; }
  int32_t DriverVersion() const { return FDriverVersion; }
  const std::string& Manufacturer() const { return FManufacturer; }
  uint16_t ProductId() const { return FProductId; }
  int32_t NumberOfLine() const { return FNumberOfLine; }
  const std::string& ProductName() const { return FProductName; }
  TMixerChange OnLineChange;
  TMixerChange OnControlChange;

  void CloseMixer();
  // SourceIndex -1 names the destination line itself. False when there is no
  // such line.
  bool GetVolume(int DestIndex, int SourceIndex, int32_t& VolumeLeft, int32_t& VolumeRight,
                 int32_t& MuteState, bool& IsStereo, bool& VolumeDisabled, bool& MuteDisabled,
                 bool& MuteIsSelect);
  // -1 leaves a part unchanged (VolumeRight -1: the same as VolumeLeft).
  bool SetVolume(int DestIndex, int SourceIndex, int32_t VolumeLeft, int32_t VolumeRight,
                 int32_t MuteState);

 private:
  void MixerWndProc(TMessage& message);
  bool PickLine(int DestIndex, int SourceIndex, TMixerDestination*& destination,
                const MIXERLINE*& line, TMixerControls*& controls) const;

  HWND FNotifyWindow = nullptr;
  std::unique_ptr<TMixerDestinations> FDestinations;
  int32_t FDeviceCount = 0;
  HMIXER FMixerHandle = nullptr;
  int32_t FMixerId = -1;
  MIXERCAPS FDeviceCaps{};
  int32_t FDriverVersion = 0;
  std::string FManufacturer;
  uint16_t FProductId = 0;
  int32_t FNumberOfLine = 0;
  std::string FProductName;
};
