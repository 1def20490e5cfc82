#include "DXAsset.h"

#include <set>
#include <unordered_map>
#include <vector>

namespace {

struct SymbolTable {
  std::unordered_map<std::string, TDXSymbol> byKey;  // lower-cased names
  std::vector<std::string> names;                    // index symbol - 1
};

SymbolTable& Symbols() {
  static SymbolTable table;
  return table;
}

std::set<const TDXAssetClassRecord*>& InitializedClasses() {
  static std::set<const TDXAssetClassRecord*> done;
  return done;
}

// The sprite being made and its host: the kit sets both before the sprite
// class's constructor runs, as its Asset() must already answer there.
thread_local TDXAsset* gNewSpriteAsset = nullptr;
thread_local moa::ISpriteHost* gNewSpriteHost = nullptr;

bool IsAssetRecord(const TDXClassRecord* record) {
  return record && record->Kind && std::string(record->Kind) == "asset";
}

std::set<const TDXAssetClassRecord*>& AssetRecords() {
  static std::set<const TDXAssetClassRecord*> records;
  return records;
}

// Only records registered as assets carry the rest: a plain record of kind
// "asset" has nothing behind it.
const TDXAssetClassRecord* AssetRecord(const TDXClassRecord* record) {
  if (!IsAssetRecord(record)) return nullptr;
  for (const TDXAssetClassRecord* r : AssetRecords())
    if (&r->Class == record) return r;
  return nullptr;
}

}  // namespace

// ---- symbols ---------------------------------------------------------------

TDXSymbol TDXSymbolManager::StringToSymbol(const std::string& name) {
  SymbolTable& t = Symbols();
  const std::string key = LowerCase(name);
  auto it = t.byKey.find(key);
  if (it != t.byKey.end()) return it->second;
  t.names.push_back(name);
  const TDXSymbol symbol = TDXSymbol(t.names.size());
  t.byKey.emplace(key, symbol);
  return symbol;
}

std::string TDXSymbolManager::SymbolToString(TDXSymbol symbol) const {
  const SymbolTable& t = Symbols();
  if (symbol <= 0 || size_t(symbol) > t.names.size()) return std::string();
  return t.names[size_t(symbol) - 1];
}

IDXSymbolManager& DXSymbolManager() {
  static TDXSymbolManager manager;
  return manager;
}

// ---- streams ---------------------------------------------------------------

void TDXReadStream::Read(void* data, size_t length) {
  if (!FStream.Read(data, length)) throw EDXStreamException(SDXStreamRead);
}

int32_t TDXReadStream::ReadInteger() {
  uint8_t b[4];
  Read(b, sizeof b);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

void TDXWriteStream::Write(const void* data, size_t length) {
  if (!FStream.Write(data, length)) throw EDXStreamException(SDXStreamWrite);
}

void TDXWriteStream::WriteInteger(int32_t value) {
  const uint32_t v = uint32_t(value);
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Write(b, sizeof b);
}

// ---- registration ------------------------------------------------------------

void DXRegisterAssetClass(const TDXAssetClassRecord* record, const std::string& classIdText) {
  if (!record) throw Exception("Invalid class record");
  DXRegisterClass(&record->Class, classIdText);
  AssetRecords().insert(record);
}

void DXRegistrationEntries(const TDXClassRecord* record, moa::ClassRegistration& reg) {
  const TDXAssetClassRecord* asset = AssetRecord(record);
  if (!asset || !asset->GetAssetInfo) return;
  TDXAssetInfo info;
  asset->GetAssetInfo(info);
  uint32_t caps = 0;
  if (info.Flags & DXAssetFlagMedia) caps |= DXAssetCapsMedia;
  if (info.Flags & DXAssetFlagSprite) caps |= DXAssetCapsSprite;
  auto add = [&](const char* key, const std::string& value) { reg.entries.emplace_back(key, value); };
  add("symbol", info.SymbolString);
  add("displayName", info.DisplayName);
  add("displayCategory", info.DisplayCategory);
  add("iconResource", info.IconResource.empty() ? std::string(DXLIB_ICON) : info.IconResource);
  add("spriteClass", info.SpriteClass && info.SpriteClass->Name ? info.SpriteClass->Name : "");
  add("flags", std::to_string(info.Flags));
  add("assetCaps", std::to_string(caps));
  add("ownSize", (info.Flags & DXAssetFlagOwnSize) ? "1" : "0");
  add("defaultWidth", std::to_string(info.DefaultWidth));
  add("defaultHeight", std::to_string(info.DefaultHeight));
  add("safeForShockwave", info.SafeForShockwave ? "1" : "0");
}

// ---- assets ------------------------------------------------------------------

TDXAsset::TDXAsset(const TDXAssetClassRecord* record) : FRecord(record) {
  if (FRecord && FRecord->InitializeClass && InitializedClasses().insert(FRecord).second) {
    TDXInitializeClassInfo info;
    info.SymbolManager = &DXSymbolManager();
    FRecord->InitializeClass(info);
  }
}

TDXAsset::~TDXAsset() = default;

bool TDXAsset::InitNewMember(bool, bool) { return true; }
bool TDXAsset::ReadStreamA(IDXReadStream&) { return true; }
bool TDXAsset::WriteStreamA(IDXWriteStream&) { return true; }
bool TDXAsset::ReadSettings(IDXReadStream&) { return true; }
bool TDXAsset::WriteSettings(IDXWriteStream&) { return true; }
void TDXAsset::GetProp(TDXSymbol, IDXValue&, bool& handled) { handled = false; }
void TDXAsset::SetProp(TDXSymbol, const IDXValue&, bool& handled) { handled = false; }
void TDXAsset::CallFunction(TDXSymbol, IDXArgList&, bool& handled, IDXValue&) { handled = false; }

std::unique_ptr<IDXCastMember> TDXAsset::GetCastMember() const {
  return FMember ? std::make_unique<TDXCastMember>(FMember) : nullptr;
}

bool TDXAsset::InitMember() {
  try {
    return InitNewMember(false, false);
  } catch (...) {
    return false;
  }
}

bool TDXAsset::GetProperty(const std::string& property, moa::Value& result) {
  bool handled = false;
  try {
    TDXValue value;
    GetProp(DXSymbolManager().StringToSymbol(property), value, handled);
    if (handled) result = std::move(value.Raw());
  } catch (...) {
    handled = false;
  }
  return handled;
}

bool TDXAsset::SetProperty(const std::string& property, const moa::Value& value) {
  bool handled = false;
  try {
    SetProp(DXSymbolManager().StringToSymbol(property), TDXValue(value), handled);
  } catch (...) {
    handled = false;
  }
  return handled;
}

bool TDXAsset::CallAssetFunction(const std::string& function, const std::vector<moa::Value>& args,
                                 moa::Value& result) {
  bool handled = false;
  try {
    TDXArgList list(args);
    TDXValue value;
    CallFunction(DXSymbolManager().StringToSymbol(function), list, handled, value);
    if (handled) result = std::move(value.Raw());
  } catch (...) {
    handled = false;
  }
  return handled;
}

bool TDXAsset::ReadMemberData(moa::IReadStream& stream, std::string& error) {
  try {
    TDXReadStream s(stream);
    if (ReadStreamA(s) && ReadSettings(s)) return true;
    error = "the asset refused its stored data";
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = SDXStreamRead;
  }
  return false;
}

bool TDXAsset::WriteMemberData(moa::IWriteStream& stream, std::string& error) {
  try {
    TDXWriteStream s(stream);
    if (WriteStreamA(s) && WriteSettings(s)) return true;
    error = "the asset refused to store its data";
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = SDXStreamWrite;
  }
  return false;
}

moa::IObject* TDXAsset::NewSprite(moa::ISpriteHost* host) {
  if (!FRecord || !FRecord->GetAssetInfo) return nullptr;
  try {
    TDXAssetInfo info;
    FRecord->GetAssetInfo(info);
    if (!info.SpriteClass || !info.SpriteClass->Create) return nullptr;
    gNewSpriteAsset = this;
    gNewSpriteHost = host;
    TDXClass* sprite = info.SpriteClass->Create();
    gNewSpriteAsset = nullptr;
    gNewSpriteHost = nullptr;
    return sprite;
  } catch (...) {
    gNewSpriteAsset = nullptr;
    gNewSpriteHost = nullptr;
    return nullptr;
  }
}

// ---- sprites -----------------------------------------------------------------

TDXSprite::TDXSprite() : FAsset(gNewSpriteAsset), FHost(gNewSpriteHost) {}

void TDXSprite::CallFunction(TDXSymbol, IDXArgList&, bool&, IDXValue&) {}

bool TDXSprite::CallHandler(TDXSymbol handler, IDXArgList& args) {
  if (!FHost) return false;
  moa::Value result;
  FHost->CallHandler(DXSymbolManager().SymbolToString(handler), args.Raw(), result);
  return true;
}

bool TDXSprite::CallSpriteFunction(const std::string& function, const std::vector<moa::Value>& args,
                                   moa::Value& result) {
  bool handled = false;
  try {
    TDXArgList list(args);
    TDXValue value;
    CallFunction(DXSymbolManager().StringToSymbol(function), list, handled, value);
    if (handled) result = std::move(value.Raw());
  } catch (...) {
    handled = false;
  }
  return handled;
}
