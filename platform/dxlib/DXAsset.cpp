#include "DXAsset.h"

#include <cstring>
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

// The other records with per-class data, found the same way.
template <class Record>
std::set<const Record*>& Records() {
  static std::set<const Record*> records;
  return records;
}

template <class Record>
const Record* RecordOf(const TDXClassRecord* record) {
  for (const Record* r : Records<Record>())
    if (&r->Class == record) return r;
  return nullptr;
}

// A DC of this platform over the host's surface for the length of one
// drawing: a 24-bit section with the host's pixels selected into a memory
// DC with the host's text state. Finish hands pixels and state back.
class TSurfaceDC {
 public:
  explicit TSurfaceDC(moa::DrawSurface& surface) : FSurface(surface) {
    const int64_t w = surface.width, h = surface.height;
    if (w <= 0 || h <= 0 || w > GdiMaxBitmapSide || h > GdiMaxBitmapSide || w * h > GdiMaxBitmapPixels ||
        !surface.bits || surface.rowBytes < w * 3)
      throw Exception("Invalid drawing surface");
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = LONG(w);
    bmi.bmiHeader.biHeight = -LONG(h);  // rows top-down, as the host keeps them
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    FSection = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    FDC = CreateCompatibleDC(nullptr);
    if (!FSection || !bits || !FDC) {
      Release();
      throw EOutOfResources(SOutOfResources);
    }
    FBits = static_cast<uint8_t*>(bits);
    FRowBytes = (w * 3 + 3) / 4 * 4;
    for (int64_t y = 0; y < h; ++y)
      std::memcpy(FBits + y * FRowBytes, surface.bits + y * surface.rowBytes, size_t(w * 3));
    SelectObject(FDC, FSection);
    SetTextColor(FDC, surface.textColor);
    SetBkColor(FDC, surface.bkColor);
    SetBkMode(FDC, surface.bkMode == 2 ? OPAQUE : TRANSPARENT);
    FFont = GetCurrentObject(FDC, OBJ_FONT);
  }
  ~TSurfaceDC() { Release(); }
  TSurfaceDC(const TSurfaceDC&) = delete;
  TSurfaceDC& operator=(const TSurfaceDC&) = delete;

  HDC Handle() const { return FDC; }

  void Finish() {
    FSurface.objectsKept =
        GetCurrentObject(FDC, OBJ_BITMAP) == FSection && GetCurrentObject(FDC, OBJ_FONT) == FFont;
    FSurface.textColor = GetTextColor(FDC);
    FSurface.bkColor = GetBkColor(FDC);
    FSurface.bkMode = GetBkMode(FDC) == OPAQUE ? 2 : 1;
    // A drawing that deselected the section and deleted it leaves no pixels
    // to hand back.
    BITMAP bm{};
    if (GetObject(FSection, sizeof bm, &bm) == 0 || bm.bmBits != FBits) return;
    for (int64_t y = 0; y < FSurface.height; ++y)
      std::memcpy(FSurface.bits + y * FSurface.rowBytes, FBits + y * FRowBytes, size_t(FSurface.width) * 3);
  }

 private:
  void Release() {
    // The DC goes first: a section still selected is not deleted.
    if (FDC) DeleteDC(FDC);
    if (FSection) DeleteObject(FSection);
    FDC = nullptr;
    FSection = nullptr;
  }
  moa::DrawSurface& FSurface;
  HBITMAP FSection = nullptr;
  HDC FDC = nullptr;
  HGDIOBJ FFont = nullptr;
  uint8_t* FBits = nullptr;
  int64_t FRowBytes = 0;
};

RECT RectOf(const int32_t rect[4]) { return RECT{rect[0], rect[1], rect[2], rect[3]}; }

moa::Value SymbolValue(const std::string& name) {
  moa::Value v;
  v.kind = moa::kSymbol;
  v.text = name;
  return v;
}

moa::Value TextValue(const std::string& text) {
  moa::Value v;
  v.kind = moa::kString;
  v.text = text;
  return v;
}

moa::Value IntegerValue(int64_t n) {
  moa::Value v;
  v.kind = moa::kInteger;
  v.integer = n;
  return v;
}

// "\"a\",\"b c\"" -> ["a", "b c"]: each item in double quotes, or bare up to
// the next comma; blanks around an item do not count.
moa::Value ChoiceList(const std::string& text) {
  moa::Value list;
  list.kind = moa::kList;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  while (true) {
    skipBlanks();
    if (i >= text.size()) break;
    std::string item;
    if (text[i] == '"') {
      const size_t end = text.find('"', i + 1);
      item = text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? text.size() : end + 1;
      skipBlanks();
    } else {
      const size_t end = text.find(',', i);
      item = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
      while (!item.empty() && item.back() == ' ') item.pop_back();
      i = end == std::string::npos ? text.size() : end;
    }
    list.list.push_back(TextValue(item));
    if (i < text.size() && text[i] == ',') ++i;
  }
  return list;
}

void AddProp(moa::Value& props, const std::string& key, moa::Value value) {
  props.props.emplace_back(SymbolValue(key), std::move(value));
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

void DXRegisterSpriteClass(const TDXSpriteClassRecord* record, const std::string& classIdText) {
  if (!record) throw Exception("Invalid class record");
  DXRegisterClass(&record->Class, classIdText);
  Records<TDXSpriteClassRecord>().insert(record);
}

void DXRegisterPropertyPageClass(const TDXPropertyPageClassRecord* record,
                                 const std::string& classIdText) {
  if (!record) throw Exception("Invalid class record");
  DXRegisterClass(&record->Class, classIdText);
  Records<TDXPropertyPageClassRecord>().insert(record);
}

void DXRegistrationEntries(const TDXClassRecord* record, moa::ClassRegistration& reg) {
  if (const TDXSpriteClassRecord* sprite = RecordOf<TDXSpriteClassRecord>(record)) {
    uint8_t caps = 0;
    if (sprite->GetCaps) sprite->GetCaps(caps);
    reg.entries.emplace_back("spriteCaps", std::to_string(caps));
    return;
  }
  if (const TDXPropertyPageClassRecord* page = RecordOf<TDXPropertyPageClassRecord>(record)) {
    TDXPropertyPageInfo info;
    if (page->GetPageInfo) page->GetPageInfo(info);
    TDXAssetInfo asset;
    if (info.AssetClass && info.AssetClass->GetAssetInfo) info.AssetClass->GetAssetInfo(asset);
    reg.entries.emplace_back("assetSymbol", asset.SymbolString);
    reg.entries.emplace_back("comment", info.Comment);
    return;
  }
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
void TDXAsset::DrawThumbnail(HDC, const RECT&) {}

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

bool TDXAsset::DrawCastThumbnail(moa::DrawSurface& surface, const int32_t rect[4]) {
  if (!rect) return false;
  try {
    TSurfaceDC dc(surface);
    DrawThumbnail(dc.Handle(), RectOf(rect));
    dc.Finish();
    return true;
  } catch (...) {
    return false;
  }
}

// ---- sprites -----------------------------------------------------------------

TDXSprite::TDXSprite() : FAsset(gNewSpriteAsset), FHost(gNewSpriteHost) {}

void TDXSprite::CallFunction(TDXSymbol, IDXArgList&, bool&, IDXValue&) {}
void TDXSprite::Draw(HDC, const RECT&) {}
void TDXSprite::MouseDown(bool, int, int, bool&) {}
void TDXSprite::MouseUp(bool, int, int, bool&) {}
void TDXSprite::MouseUpOutside(bool, int, int, bool&) {}

bool TDXSprite::DrawSprite(moa::DrawSurface& surface, const int32_t rect[4]) {
  if (!rect) return false;
  try {
    TSurfaceDC dc(surface);
    Draw(dc.Handle(), RectOf(rect));
    dc.Finish();
    return true;
  } catch (...) {
    return false;
  }
}

bool TDXSprite::SpriteMouseDown(bool right, int32_t x, int32_t y) {
  bool handled = false;
  try {
    MouseDown(right, x, y, handled);
  } catch (...) {
    handled = false;
  }
  return handled;
}

bool TDXSprite::SpriteMouseUp(bool right, int32_t x, int32_t y) {
  bool handled = false;
  try {
    MouseUp(right, x, y, handled);
  } catch (...) {
    handled = false;
  }
  return handled;
}

bool TDXSprite::SpriteMouseUpOutside(bool right, int32_t x, int32_t y) {
  bool handled = false;
  try {
    MouseUpOutside(right, x, y, handled);
  } catch (...) {
    handled = false;
  }
  return handled;
}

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

// ---- property pages --------------------------------------------------------------

void TDXPropertyPage::DescribeProperties() {}

void TDXPropertyPage::AddStringChoice(const std::string& name, const std::string& comment,
                                      const std::string& choices, bool readOnly) {
  moa::Value p;
  p.kind = moa::kPropList;
  AddProp(p, "name", SymbolValue(name));
  AddProp(p, "format", SymbolValue("string"));
  AddProp(p, "comment", TextValue(comment));
  AddProp(p, "choices", ChoiceList(choices));
  AddProp(p, "readOnly", IntegerValue(readOnly ? 1 : 0));
  FProperties.push_back(std::move(p));
}

void TDXPropertyPage::AddIntegerRange(const std::string& name, const std::string& comment,
                                      int32_t minimum, int32_t maximum, int32_t granularity,
                                      bool readOnly) {
  moa::Value p;
  p.kind = moa::kPropList;
  AddProp(p, "name", SymbolValue(name));
  AddProp(p, "format", SymbolValue("integer"));
  AddProp(p, "comment", TextValue(comment));
  AddProp(p, "min", IntegerValue(minimum));
  AddProp(p, "max", IntegerValue(maximum));
  AddProp(p, "granularity", IntegerValue(granularity));
  AddProp(p, "readOnly", IntegerValue(readOnly ? 1 : 0));
  FProperties.push_back(std::move(p));
}

void TDXPropertyPage::AddInteger(const std::string& name, const std::string& comment, bool readOnly) {
  moa::Value p;
  p.kind = moa::kPropList;
  AddProp(p, "name", SymbolValue(name));
  AddProp(p, "format", SymbolValue("integer"));
  AddProp(p, "comment", TextValue(comment));
  AddProp(p, "readOnly", IntegerValue(readOnly ? 1 : 0));
  FProperties.push_back(std::move(p));
}

bool TDXPropertyPage::Describe(moa::Value& description) {
  try {
    FProperties.clear();
    TDXPropertyPageInfo info;
    if (FRecord && FRecord->GetPageInfo) FRecord->GetPageInfo(info);
    TDXAssetInfo asset;
    if (info.AssetClass && info.AssetClass->GetAssetInfo) info.AssetClass->GetAssetInfo(asset);
    DescribeProperties();
    moa::Value page;
    page.kind = moa::kPropList;
    AddProp(page, "name", SymbolValue(asset.SymbolString + "PropPage"));
    AddProp(page, "comment", TextValue(info.Comment));
    moa::Value list;
    list.kind = moa::kList;
    list.list = std::move(FProperties);
    FProperties.clear();
    AddProp(page, "properties", std::move(list));
    description = std::move(page);
    return true;
  } catch (...) {
    FProperties.clear();
    return false;
  }
}
