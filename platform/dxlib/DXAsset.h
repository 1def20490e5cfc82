// The kit's asset side: host symbols, the member's read and write streams,
// asset information, and the base classes of asset Xtras' cast-member
// types, their sprites and their property pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DXLib.h"
#include "platform/vcl/SysUtils.h"

// ---- symbols ---------------------------------------------------------------

// A host symbol: names that differ only in letter case are the same symbol.
// 0 is no symbol.
using TDXSymbol = int32_t;

class TDXSymbolManager {
 public:
  TDXSymbol StringToSymbol(const std::string& name);
  // The name as it was first given; empty for an unknown symbol.
  std::string SymbolToString(TDXSymbol symbol) const;
};
using IDXSymbolManager = TDXSymbolManager;

// The one symbol manager of this library.
IDXSymbolManager& DXSymbolManager();

// ---- streams ---------------------------------------------------------------

class EDXStreamException : public Exception {
  using Exception::Exception;
};
inline constexpr const char* SDXStreamRead = "Could not read from stream";
inline constexpr const char* SDXStreamWrite = "Could not write to stream";

// The member's stored data, as the host hands it over. Integers are 32-bit
// little-endian; a short read or a refused write raises EDXStreamException.
class TDXReadStream {
 public:
  explicit TDXReadStream(moa::IReadStream& stream) : FStream(stream) {}
  int32_t ReadInteger();
  void Read(void* data, size_t length);

 private:
  moa::IReadStream& FStream;
};
using IDXReadStream = TDXReadStream;

class TDXWriteStream {
 public:
  explicit TDXWriteStream(moa::IWriteStream& stream) : FStream(stream) {}
  void WriteInteger(int32_t value);
  void Write(const void* data, size_t length);

 private:
  moa::IWriteStream& FStream;
};
using IDXWriteStream = TDXWriteStream;

// ---- class data --------------------------------------------------------------

// Flag bits of TDXAssetInfo.Flags.
constexpr uint8_t DXAssetFlagMedia = 0x01;          // bit 0
constexpr uint8_t DXAssetFlagSprite = 0x08;         // bit 3
constexpr uint8_t DXAssetFlagOwnSize = 0x20;        // bit 5: the asset applies width and height itself
// What the kit registers as the host's "assetCaps" for those bits.
constexpr uint32_t DXAssetCapsMedia = 0x02;
constexpr uint32_t DXAssetCapsSprite = 0x30;
inline constexpr const char* DXLIB_ICON = "DXLIB_ICON";

struct TDXAssetInfo {
  std::string SymbolString;
  std::string DisplayName;
  std::string DisplayCategory;
  std::string IconResource;  // empty: the kit's DXLIB_ICON
  const TDXClassRecord* SpriteClass = nullptr;
  uint8_t Flags = 0;
  int32_t DefaultWidth = 0;
  int32_t DefaultHeight = 0;
  bool SafeForShockwave = true;
};

struct TDXInitializeClassInfo {
  IDXSymbolManager* SymbolManager = nullptr;
};

// The class record of an asset: the kit's record and the per-class data.
struct TDXAssetClassRecord {
  TDXClassRecord Class;
  void (*GetAssetInfo)(TDXAssetInfo& info);
  void (*InitializeClass)(TDXInitializeClassInfo& info);
};

// DXRegisterClass for an asset: the kit then finds its asset information.
void DXRegisterAssetClass(const TDXAssetClassRecord* record, const std::string& classIdText);

// The host's registration entries of a class that is not a script: asset
// information for assets; nothing for the others.
void DXRegistrationEntries(const TDXClassRecord* record, moa::ClassRegistration& reg);

// ---- assets and sprites ----------------------------------------------------------

class TDXSprite;

class TDXAsset : public TDXClass, public moa::IAsset {
 public:
  // Runs the class's initialisation once, before its first object.
  explicit TDXAsset(const TDXAssetClassRecord* record);
  ~TDXAsset() override;
  moa::IAsset* AsAsset() override { return this; }

  virtual bool InitNewMember(bool flag1, bool flag2);
  virtual bool ReadStreamA(IDXReadStream& stream);
  virtual bool WriteStreamA(IDXWriteStream& stream);
  virtual bool ReadSettings(IDXReadStream& stream);
  virtual bool WriteSettings(IDXWriteStream& stream);
  virtual int32_t StreamAValue() { return 0; }
  virtual int32_t SettingsValue() { return 0; }
  virtual bool StreamAReady() { return true; }
  virtual bool SettingsReady() { return true; }
  // Each sets handled; the kit presets it to false.
  virtual void GetProp(TDXSymbol property, IDXValue& result, bool& handled);
  virtual void SetProp(TDXSymbol property, const IDXValue& value, bool& handled);
  virtual void CallFunction(TDXSymbol function, IDXArgList& args, bool& handled, IDXValue& result);

  // The asset's own cast member; null before the host attached one.
  std::unique_ptr<IDXCastMember> GetCastMember() const;
  const TDXAssetClassRecord* AssetClass() const { return FRecord; }

  // moa::IAsset: the kit's side of the host's calls. An exception that
  // escapes the asset's operation clears the handled flag and leaves the
  // caller's result as it was.
  void AttachMember(moa::ICastMember* member) final { FMember = member; }
  bool InitMember() final;
  bool GetProperty(const std::string& property, moa::Value& result) final;
  bool SetProperty(const std::string& property, const moa::Value& value) final;
  bool CallAssetFunction(const std::string& function, const std::vector<moa::Value>& args,
                         moa::Value& result) final;
  bool ReadMemberData(moa::IReadStream& stream, std::string& error) final;
  bool WriteMemberData(moa::IWriteStream& stream, std::string& error) final;
  moa::IObject* NewSprite(moa::ISpriteHost* host) final;

 private:
  const TDXAssetClassRecord* FRecord;
  moa::ICastMember* FMember = nullptr;
};

class TDXSprite : public TDXClass, public moa::ISprite {
 public:
  // Asset() is already set when a derived constructor runs.
  TDXSprite();
  moa::ISprite* AsSprite() override { return this; }

  TDXAsset* Asset() const { return FAsset; }
  // A script call on the sprite; does nothing here.
  virtual void CallFunction(TDXSymbol function, IDXArgList& args, bool& handled, IDXValue& result);
  // Calls the sprite's script handler with the sprite reference first (the
  // host adds it) and then args; answers true when the host ran it.
  bool CallHandler(TDXSymbol handler, IDXArgList& args);

  bool CallSpriteFunction(const std::string& function, const std::vector<moa::Value>& args,
                          moa::Value& result) final;

 private:
  friend class TDXAsset;
  TDXAsset* FAsset;
  moa::ISpriteHost* FHost;
};

class TDXPropertyPage : public TDXClass {};
