// The kit's asset side: host symbols, the member's read and write streams,
// asset information, and the base classes of asset Xtras' cast-member
// types, their sprites and their property pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Bits of a sprite class's capabilities.
constexpr uint8_t DXSpriteCapsOffscreen = 0x01;  // would draw into an offscreen buffer

// The class record of a sprite: its capabilities are asked without an
// instance. The kit offers no offscreen drawing: whatever the capabilities,
// a sprite draws straight into the host's DC.
struct TDXSpriteClassRecord {
  TDXClassRecord Class;
  void (*GetCaps)(uint8_t& caps);
};
void DXRegisterSpriteClass(const TDXSpriteClassRecord* record, const std::string& classIdText);

// What a property page tells the kit about itself without an instance.
struct TDXPropertyPageInfo {
  const TDXAssetClassRecord* AssetClass = nullptr;
  std::string Comment;
};
struct TDXPropertyPageClassRecord {
  TDXClassRecord Class;
  void (*GetPageInfo)(TDXPropertyPageInfo& info);
};
void DXRegisterPropertyPageClass(const TDXPropertyPageClassRecord* record,
                                 const std::string& classIdText);

// The host's registration entries of a class that is not a script: asset
// information for assets, the capabilities of sprites, the asset symbol and
// comment of property pages; nothing for the others.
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
  // The cast thumbnail into r of the host's DC; does nothing here.
  virtual void DrawThumbnail(HDC dc, const RECT& r);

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
  bool DrawCastThumbnail(moa::DrawSurface& surface, const int32_t rect[4]) final;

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
  // The sprite into r of the host's DC; does nothing here.
  virtual void Draw(HDC dc, const RECT& r);
  // Mouse buttons at x, y relative to the sprite; each does nothing here.
  // The kit presets handled to false (the host passes the event on).
  virtual void MouseDown(bool right, int x, int y, bool& handled);
  virtual void MouseUp(bool right, int x, int y, bool& handled);
  virtual void MouseUpOutside(bool right, int x, int y, bool& handled);
  // Calls the sprite's script handler with the sprite reference first (the
  // host adds it) and then args; answers true when the host ran it.
  bool CallHandler(TDXSymbol handler, IDXArgList& args);

  // moa::ISprite. An exception that escapes the sprite's operation ends it:
  // drawing answers false, a mouse event unhandled.
  bool CallSpriteFunction(const std::string& function, const std::vector<moa::Value>& args,
                          moa::Value& result) final;
  bool DrawSprite(moa::DrawSurface& surface, const int32_t rect[4]) final;
  bool SpriteMouseDown(bool right, int32_t x, int32_t y) final;
  bool SpriteMouseUp(bool right, int32_t x, int32_t y) final;
  bool SpriteMouseUpOutside(bool right, int32_t x, int32_t y) final;

 private:
  friend class TDXAsset;
  TDXAsset* FAsset;
  moa::ISpriteHost* FHost;
};

// A property page: DescribeProperties adds one description per property,
// and the kit builds the host's description from them and the page
// information: a page named by the asset's symbol followed by "PropPage",
// the page's comment, and each property's name (a symbol), format
// (#string or #integer), comment, then its choices, or its minimum,
// maximum and granularity, and readOnly (0 or 1).
class TDXPropertyPage : public TDXClass, public moa::IPropertyPage {
 public:
  explicit TDXPropertyPage(const TDXPropertyPageClassRecord* record) : FRecord(record) {}
  moa::IPropertyPage* AsPropertyPage() override { return this; }

  // Does nothing here.
  virtual void DescribeProperties();
  // choices: the texts of the choices, each in double quotes, separated by
  // commas ("\"mono\",\"stereo\""); the host receives them as a list.
  void AddStringChoice(const std::string& name, const std::string& comment, const std::string& choices,
                       bool readOnly = false);
  void AddIntegerRange(const std::string& name, const std::string& comment, int32_t minimum,
                       int32_t maximum, int32_t granularity, bool readOnly = false);
  void AddInteger(const std::string& name, const std::string& comment, bool readOnly = false);

  bool Describe(moa::Value& description) final;

 private:
  const TDXPropertyPageClassRecord* FRecord;
  std::vector<moa::Value> FProperties;
};
