// The Xtra kit: values, argument lists, the class table, the host-visible
// base classes and the wrappers over the host's movie and member media.
#include "DXLib.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/vcl/BmpCodec.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/MMSystem.h"

namespace {

std::string gOwnPath;
std::atomic<int> gInstances{0};

std::vector<TDXClassEntry>& ClassTable() {
  static std::vector<TDXClassEntry> table;
  return table;
}

int32_t Saturate32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

int32_t TruncSaturate32(double v) {
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  if (t >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (t <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(t);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- values --------------------------------------------------------------

int32_t TDXValue::AsInteger() const {
  switch (FValue.kind) {
    case moa::kInteger: return Saturate32(FValue.integer);
    case moa::kFloat: return TruncSaturate32(FValue.real);
    default: return 0;
  }
}

bool TDXValue::AsBoolean() const {
  switch (FValue.kind) {
    case moa::kInteger: return FValue.integer != 0;
    // 0.5 is false: the value is truncated first, as an integer read would.
    case moa::kFloat: return !std::isnan(FValue.real) && std::trunc(FValue.real) != 0;
    default: return false;
  }
}

double TDXValue::AsFloat() const {
  switch (FValue.kind) {
    case moa::kFloat: return FValue.real;
    case moa::kInteger: return double(FValue.integer);
    default: return 0;
  }
}

std::string TDXValue::AsString() const {
  return FValue.kind == moa::kString ? FValue.text : std::string();
}

uint32_t TDXValue::AsColor() const {
  return FValue.kind == moa::kColor ? (FValue.color & 0xFFFFFF) : 0;
}

RECT TDXValue::AsRect() const {
  RECT r{0, 0, 0, 0};
  if (FValue.kind == moa::kRect) {
    r.left = FValue.rect[0];
    r.top = FValue.rect[1];
    r.right = FValue.rect[2];
    r.bottom = FValue.rect[3];
  }
  return r;
}

POINT TDXValue::AsPoint() const {
  POINT p{0, 0};
  if (FValue.kind == moa::kPoint) {
    p.x = FValue.point[0];
    p.y = FValue.point[1];
  }
  return p;
}

std::string TDXValue::AsSymbol() const {
  return FValue.kind == moa::kSymbol ? FValue.text : std::string();
}

void TDXValue::SetInteger(int32_t v) {
  FValue = moa::Value{};
  FValue.kind = moa::kInteger;
  FValue.integer = v;
}

void TDXValue::SetFloat(double v) {
  FValue = moa::Value{};
  FValue.kind = moa::kFloat;
  FValue.real = v;
}

void TDXValue::SetString(const std::string& s) {
  FValue = moa::Value{};
  FValue.kind = moa::kString;
  FValue.text = s;
}

void TDXValue::SetString(std::string&& s) {
  FValue = moa::Value{};
  FValue.kind = moa::kString;
  FValue.text = std::move(s);
}

void TDXValue::SetSymbol(const std::string& name) {
  FValue = moa::Value{};
  FValue.kind = moa::kSymbol;
  FValue.text = name;
}

void TDXValue::SetColor(uint32_t c) {
  FValue = moa::Value{};
  FValue.kind = moa::kColor;
  FValue.color = c & 0xFFFFFF;
}

void TDXValue::SetRect(const RECT& r) {
  FValue = moa::Value{};
  FValue.kind = moa::kRect;
  FValue.rect[0] = r.left;
  FValue.rect[1] = r.top;
  FValue.rect[2] = r.right;
  FValue.rect[3] = r.bottom;
}

void TDXValue::SetPoint(const POINT& p) {
  FValue = moa::Value{};
  FValue.kind = moa::kPoint;
  FValue.point[0] = p.x;
  FValue.point[1] = p.y;
}

// ---- argument lists ------------------------------------------------------

TDXArgList::TDXArgList(const std::vector<moa::Value>& args) {
  FItems.reserve(args.size());
  for (const moa::Value& v : args) FItems.emplace_back(v);
}

const IDXValue& TDXArgList::GetItem(int index) const {
  if (index < 0 || index >= Count()) {
    char text[64];
    std::snprintf(text, sizeof text, "List index out of bounds (%d)", index);
    throw EListError(text);
  }
  return FItems[size_t(index)];
}

void TDXArgList::AddInteger(int32_t v) {
  TDXValue value;
  value.SetInteger(v);
  FItems.push_back(std::move(value));
}

void TDXArgList::AddString(const std::string& s) {
  TDXValue value;
  value.SetString(s);
  FItems.push_back(std::move(value));
}

std::vector<moa::Value> TDXArgList::Raw() const {
  std::vector<moa::Value> out;
  out.reserve(FItems.size());
  for (const TDXValue& v : FItems) out.push_back(v.Raw());
  return out;
}

// ---- movie access --------------------------------------------------------

std::unique_ptr<IDXCast> TDXMovie::GetCast(int number) const {
  moa::ICast* cast = FMovie ? FMovie->GetCast(number) : nullptr;
  return cast ? std::make_unique<TDXCast>(cast) : nullptr;
}

std::unique_ptr<IDXCast> TDXMovie::GetCastByName(const std::string& name) const {
  moa::ICast* cast = FMovie ? FMovie->GetCastByName(name) : nullptr;
  return cast ? std::make_unique<TDXCast>(cast) : nullptr;
}

std::unique_ptr<IDXCastMember> TDXMovie::GetCastMember(int castNumber, int memberNumber) const {
  moa::ICastMember* member = FMovie ? FMovie->GetCastMember(castNumber, memberNumber) : nullptr;
  return member ? std::make_unique<TDXCastMember>(member) : nullptr;
}

std::unique_ptr<IDXCastMember> TDXMovie::GetCastMemberByName(const std::string& name) const {
  moa::ICastMember* member = FMovie ? FMovie->GetCastMemberByName(name) : nullptr;
  return member ? std::make_unique<TDXCastMember>(member) : nullptr;
}

std::unique_ptr<IDXCastMemberMedia> TDXCastMember::Media() const {
  return std::make_unique<TDXCastMemberMedia>(FMember);
}

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The header of a section of w x h pixels of bits each, BI_RGB; a negative
// h for top-down rows.
BITMAPINFO SectionHeader(int w, int h, int bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = WORD(bits);
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The section selected into a new memory DC, both handed out once fill has
// written the pixels (fill answers false: nothing is).
template <class Fill>
bool Deliver(UniqueBitmapHandle section, HBITMAP& bitmap, HDC& dc, Fill fill) {
  if (!section) return false;
  // Made after the section so that on an early return the DC goes first
  // and the section is no longer selected when it is deleted.
  UniqueDC memoryDC(CreateCompatibleDC(nullptr));
  if (!memoryDC) return false;
  SelectObject(memoryDC.get(), section.get());
  if (!fill(memoryDC.get())) return false;
  dc = memoryDC.release();
  bitmap = section.release();
  return true;
}

// A new section of the image's size, 32 or 24 bits, in a new memory DC: what
// GetImage delivers. fill writes its pixels.
template <class Fill>
bool DeliverSection(int w, int h, int bits, HBITMAP& bitmap, HDC& dc, Fill fill) {
  const BITMAPINFO info = SectionHeader(w, h, bits);
  void* pixels = nullptr;
  UniqueBitmapHandle section(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
  return Deliver(std::move(section), bitmap, dc,
                 [&](HDC memoryDC) { return fill(memoryDC, static_cast<uint8_t*>(pixels)); });
}

// The common member image: an uncompressed 24- or 32-bit DIB, its rows
// padded to 4 bytes as a section's are.
struct PlainDib {
  int Width = 0;
  int Height = 0;
  int Bits = 0;
  bool TopDown = false;
  const uint8_t* Rows = nullptr;
  uint64_t RowBytes = 0;
};

// False for every other kind of image, which takes the general road.
bool ReadPlainDib(std::span<const uint8_t> dib, PlainDib& out) {
  if (dib.size() < 40) return false;
  const uint8_t* p = dib.data();
  const uint32_t headerSize = Le32(p);
  const int64_t w = int32_t(Le32(p + 4));
  const int64_t rawH = int32_t(Le32(p + 8));
  const unsigned bits = Le16(p + 14);
  const uint32_t compression = Le32(p + 16);
  const uint32_t colours = Le32(p + 32);
  const bool knownHeader = headerSize == 40 || headerSize == 52 || headerSize == 56 ||
                           headerSize == 108 || headerSize == 124;
  if (!knownHeader || Le16(p + 12) != 1 || compression != BI_RGB) return false;
  if ((bits != 24 && bits != 32) || colours > 256 || w < 1 || rawH == 0) return false;
  const int64_t h = rawH < 0 ? -rawH : rawH;
  if (w > TBitmap::MaxBitmapSide || h > TBitmap::MaxBitmapSide || w * h > TBitmap::MaxBitmapPixels) return false;
  const uint64_t rowBytes = (uint64_t(w) * bits + 31) / 32 * 4;
  const uint64_t offset = uint64_t(headerSize) + uint64_t(colours) * 4;
  if (offset > dib.size() || rowBytes * uint64_t(h) > dib.size() - offset) return false;
  out.Width = int(w);
  out.Height = int(h);
  out.Bits = int(bits);
  out.TopDown = rawH < 0;
  out.Rows = p + offset;
  out.RowBytes = rowBytes;
  return true;
}

// A plain image goes into the section with one copy of its rows.
bool DeliverPlainDib(std::span<const uint8_t> dib, HBITMAP& bitmap, HDC& dc, int& width, int& height) {
  PlainDib d;
  if (!ReadPlainDib(dib, d)) return false;
  const int64_t h = d.Height;
  const uint64_t rowBytes = d.RowBytes;
  if (!DeliverSection(d.Width, d.Height, d.Bits, bitmap, dc, [&](HDC, uint8_t* out) {
        if (!d.TopDown) {
          std::memcpy(out, d.Rows, size_t(rowBytes * uint64_t(h)));
        } else {
          for (int64_t y = 0; y < h; ++y)
            std::memcpy(out + (h - 1 - y) * rowBytes, d.Rows + y * rowBytes, size_t(rowBytes));
        }
        return true;
      }))
    return false;
  width = d.Width;
  height = d.Height;
  return true;
}

// A plain image the host lends, as a section over the host's own rows.
bool LendPlainDib(std::span<const uint8_t> dib, HBITMAP& bitmap, HDC& dc, int& width, int& height) {
  PlainDib d;
  if (!ReadPlainDib(dib, d)) return false;
  const BITMAPINFO info = SectionHeader(d.Width, d.TopDown ? -d.Height : d.Height, d.Bits);
  if (!Deliver(UniqueBitmapHandle(CreateDIBSectionOver(&info, d.Rows)), bitmap, dc, [](HDC) { return true; }))
    return false;
  width = d.Width;
  height = d.Height;
  return true;
}

}  // namespace

bool TDXCastMemberMedia::GetImage(HBITMAP& bitmap, HDC& dc, int& width, int& height) {
  bitmap = nullptr;
  dc = nullptr;
  width = 0;
  height = 0;
  if (!FMember) return false;
  try {
    // The host lends its bytes where it can: no copy of the whole image
    // before the one into the section.
    std::vector<uint8_t> copy;
    std::span<const uint8_t> dib = FMember->LendMedia("Image", "winDIB");
    if (dib.empty()) {
      if (!FMember->GetMedia("Image", "winDIB", copy) || copy.empty()) return false;
      dib = copy;
    }
    if (DeliverPlainDib(dib, bitmap, dc, width, height)) return true;

    TBitmap source;
    ReadDIB(dib, source);
    if (source.Empty()) return false;
    const int w = source.Width();
    const int h = source.Height();
    // Callers work on 32-bit pixels only when the member's image carries an
    // alpha byte; everything shallower comes as 24 bits.
    if (!DeliverSection(w, h, source.PixelFormat() == pf32bit ? 32 : 24, bitmap, dc, [&](HDC memoryDC, uint8_t*) {
          return BitBlt(memoryDC, 0, 0, w, h, source.Canvas()->Handle(), 0, 0, SRCCOPY) != FALSE;
        }))
      return false;
    width = w;
    height = h;
    return true;
  } catch (...) {
    return false;
  }
}

bool TDXCastMemberMedia::LendImage(HBITMAP& bitmap, HDC& dc, int& width, int& height) {
  try {
    if (FMember && LendPlainDib(FMember->LendMedia("Image", "winDIB"), bitmap, dc, width, height)) return true;
  } catch (...) {
    // Nothing was handed out: the copy is the way left.
  }
  return GetImage(bitmap, dc, width, height);
}

bool TDXCastMemberMedia::SetImage(HBITMAP bitmap, bool dontTrimWhiteEdges, bool widened) {
  if (!FMember || !bitmap) return false;
  std::vector<uint8_t> dib;
  try {
    TBitmap image;
    image.SetHandle(bitmap, false);
    if (image.Empty()) {
      image.ReleaseHandle();
      return false;
    }
    dib = WriteDIB(image, widened);
    image.ReleaseHandle();
  } catch (...) {
    return false;
  }
  const uint32_t options =
      moa::kImageOptions | (dontTrimWhiteEdges ? moa::kImageDontTrimWhiteEdges : 0);
  // The packed image is the host's from here: handed over, not copied.
  return FMember->TakeMedia("Image", "winDIB", std::move(dib), options);
}

void FreeDIB(HBITMAP& bitmap, HDC& dc) {
  if (dc) {
    DeleteDC(dc);
    dc = nullptr;
  }
  if (bitmap) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
}

// ---- classes -------------------------------------------------------------

TDXClassID ParseClassID(const std::string& text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  bool ok = text.size() == 38 && text.front() == '{' && text.back() == '}';
  uint8_t raw[16] = {};
  int nibbles = 0;
  for (size_t i = 1; ok && i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      ok = text[i] == '-';
      continue;
    }
    const int digit = HexDigit(text[i]);
    ok = digit >= 0;
    if (ok) {
      raw[nibbles / 2] = uint8_t(raw[nibbles / 2] << 4 | digit);
      ++nibbles;
    }
  }
  if (!ok) throw Exception("Invalid class ID \"" + text + "\"");
  // The first three groups are numbers and lie in memory little-endian;
  // the last eight bytes are stored as written.
  TDXClassID id{};
  id[0] = raw[3];
  id[1] = raw[2];
  id[2] = raw[1];
  id[3] = raw[0];
  id[4] = raw[5];
  id[5] = raw[4];
  id[6] = raw[7];
  id[7] = raw[6];
  for (size_t i = 8; i < 16; ++i) id[i] = raw[i];
  return id;
}

void DXRegisterClass(const TDXClassRecord* cls, const std::string& classIdText) {
  if (!cls || !cls->Create || !cls->Kind || !cls->Name) throw Exception("Invalid class record");
  const TDXClassID id = ParseClassID(classIdText);
  std::vector<TDXClassEntry>& table = ClassTable();
  if (int(table.size()) >= DXMaxClasses) throw Exception("Too many classes registered");
  table.reserve(DXMaxClasses);
  table.push_back(TDXClassEntry{cls, id});
}

const std::vector<TDXClassEntry>& DXClassTable() { return ClassTable(); }

void DXResetClassTable() { ClassTable().clear(); }

TDXClass::TDXClass() { ++gInstances; }
TDXClass::TDXClass(const TDXClass&) : moa::IObject() { ++gInstances; }
TDXClass::~TDXClass() { --gInstances; }

int DXInstanceCount() { return gInstances.load(); }

std::unique_ptr<IDXMovie> TDXClass::GetMovie() const {
  moa::IHost* host = PlatformHost();
  moa::IMovie* movie = host ? host->ActiveMovie() : nullptr;
  return movie ? std::make_unique<TDXMovie>(movie) : nullptr;
}

void TDXClass::PrintMessage(const std::string& text) {
  if (moa::IHost* host = PlatformHost()) host->PrintMessage(text);
}

bool TDXClass::IsAuthoring() {
  moa::IHost* host = PlatformHost();
  return host && host->IsAuthoring();
}

std::unique_ptr<IDXArgList> TDXClass::NewArgList() { return std::make_unique<TDXArgList>(); }

bool TDXScript::Call(int methodIndex, const std::vector<moa::Value>& args, moa::Value& result) {
  try {
    TDXArgList list(args);
    TDXValue value;
    CallMethod(methodIndex, list, value);
    result = std::move(value.Raw());
    return true;
  } catch (...) {
    // Nothing may cross into the host; the caller keeps its own value.
    return false;
  }
}

const TDXClassRecord* TDXRegister::Record() {
  static const TDXClassRecord record{"TDXRegister", "register",
                                     []() -> TDXClass* { return new TDXRegister(); }, nullptr};
  return &record;
}

// ---- the library ---------------------------------------------------------

std::string XtraFileName() { return gOwnPath; }

moa::IHost* DXHost() { return PlatformHost(); }

void DXSetHost(moa::IHost* host, const std::string& ownPath) {
  SetPlatformHost(host);
  gOwnPath = ownPath;
}
