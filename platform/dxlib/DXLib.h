// The Xtra kit: script values and argument lists, the class table and its
// registration, the base classes of host-visible classes, and access to the
// host's movie, casts, members and member media.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "moa/Moa.h"
#include "platform/win/Windows.h"

// ---- values --------------------------------------------------------------

class TDXValue {
 public:
  TDXValue() = default;
  explicit TDXValue(moa::Value v) : FValue(std::move(v)) {}

  int ValueType() const { return FValue.kind; }  // 0 void ... 11 property list
  // Integer: as is (saturated to 32 bits); float: truncated toward zero and
  // saturated; anything else (a text too) 0.
  int32_t AsInteger() const;
  bool AsBoolean() const;  // integer != 0; float: truncated value != 0; else false
  double AsFloat() const;  // float or integer; else 0
  std::string AsString() const;  // the text of a string value, else empty
  uint32_t AsColor() const;      // 24-bit, red low; a colour value, else 0
  RECT AsRect() const;           // a rect value, else all 0
  POINT AsPoint() const;         // a point value, else 0, 0
  std::string AsSymbol() const;  // a symbol's name, else empty

  void Clear() { FValue = moa::Value{}; }
  void SetInteger(int32_t v);
  void SetBoolean(bool v) { SetInteger(v ? 1 : 0); }  // the host's booleans are integers
  void SetFloat(double v);
  void SetString(const std::string& s);  // every byte, zeros included
  void SetString(std::string&& s);       // the same, taking the bytes over
  void SetSymbol(const std::string& name);
  void SetColor(uint32_t c);
  void SetRect(const RECT& r);
  void SetPoint(const POINT& p);

  const moa::Value& Raw() const { return FValue; }
  moa::Value& Raw() { return FValue; }

 private:
  moa::Value FValue;
};
using IDXValue = TDXValue;

class TDXArgList {
 public:
  TDXArgList() = default;
  explicit TDXArgList(const std::vector<moa::Value>& args);
  int Count() const { return int(FItems.size()); }
  // Raises EListError for an index outside 0..Count-1 (callers check Count first).
  const IDXValue& GetItem(int index) const;
  void AddInteger(int32_t v);
  void AddString(const std::string& s);
  void Add(const TDXValue& v) { FItems.push_back(v); }
  std::vector<moa::Value> Raw() const;

 private:
  std::vector<TDXValue> FItems;
};
using IDXArgList = TDXArgList;

// ---- movie access --------------------------------------------------------

class TDXCastMemberMedia {
 public:
  explicit TDXCastMemberMedia(moa::ICastMember* member) : FMember(member) {}
  // The member's "Image" media as a new DIB section (32 bits per pixel when the
  // image has 32, else 24) selected into a new memory DC, with its size. False,
  // with all four outputs 0, when the host gives no image or one that cannot
  // be read (damaged, or 0 pixels wide or high); nothing is left allocated.
  bool GetImage(HBITMAP& bitmap, HDC& dc, int& width, int& height);
  // The same image for a caller that only reads it, and lets it go before
  // the member's image changes: a section over the host's own bytes where
  // the host lends them and they are a plain 24- or 32-bit DIB (no copy of
  // them), else GetImage's section. Nothing may be drawn into it.
  bool LendImage(HBITMAP& bitmap, HDC& dc, int& width, int& height);
  // Packs the bitmap as a DIB at its own depth and hands it to the host with
  // options 1, or 0x10001 when dontTrimWhiteEdges. True when the host accepts.
  // The bitmap stays the caller's. A null or empty bitmap reaches no host: false.
  // widened: a 24-bit bitmap is packed at 32 bits, as converting it first
  // would give, a row at a time (WriteDIB's widened form).
  bool SetImage(HBITMAP bitmap, bool dontTrimWhiteEdges, bool widened = false);

 private:
  moa::ICastMember* FMember;
};
using IDXCastMemberMedia = TDXCastMemberMedia;

class TDXCastMember {
 public:
  explicit TDXCastMember(moa::ICastMember* member) : FMember(member) {}
  std::unique_ptr<IDXCastMemberMedia> Media() const;
  int Number() const { return FMember->Number(); }
  int CastNumber() const { return FMember->CastNumber(); }
  std::string Name() const { return FMember->Name(); }
  void SetName(const std::string& name) { FMember->SetName(name); }
  moa::ICastMember* Host() const { return FMember; }

 private:
  moa::ICastMember* FMember;
};
using IDXCastMember = TDXCastMember;

class TDXCast {
 public:
  explicit TDXCast(moa::ICast* cast) : FCast(cast) {}
  int Number() const { return FCast->Number(); }
  std::string Name() const { return FCast->Name(); }

 private:
  moa::ICast* FCast;
};
using IDXCast = TDXCast;

// Each lookup answers null when the host finds nothing.
class TDXMovie {
 public:
  explicit TDXMovie(moa::IMovie* movie) : FMovie(movie) {}
  std::unique_ptr<IDXCast> GetCast(int number) const;
  std::unique_ptr<IDXCast> GetCastByName(const std::string& name) const;
  std::unique_ptr<IDXCastMember> GetCastMember(int castNumber, int memberNumber) const;
  std::unique_ptr<IDXCastMember> GetCastMemberByName(const std::string& name) const;

 private:
  moa::IMovie* FMovie;
};
using IDXMovie = TDXMovie;

// Deletes the DC when it is not 0, then the bitmap when it is not 0; both become 0.
void FreeDIB(HBITMAP& bitmap, HDC& dc);

// ---- classes -------------------------------------------------------------

struct TDXScriptInfo {
  std::string MsgTable;
  bool SafeForShockwave = true;
};

class TDXClass;

// A class record: the factory and the per-class data the kit asks for
// without an instance.
struct TDXClassRecord {
  const char* Name;
  const char* Kind;  // "script", "asset", "sprite", "propertypage", "register"
  TDXClass* (*Create)();
  void (*GetScriptInfo)(TDXScriptInfo& info);  // scripts only, else null
};

using TDXClassID = std::array<uint8_t, 16>;
// "{898F58F6-8EF4-44DE-AE1F-EDFE602A6FD2}" -> the 16 bytes in the platform's
// GUID layout (first three groups little-endian). Raises Exception on bad text.
TDXClassID ParseClassID(const std::string& text);

constexpr int DXMaxClasses = 50;
// Adds the class to the kit's table; the 51st raises Exception
// "Too many classes registered".
void DXRegisterClass(const TDXClassRecord* cls, const std::string& classIdText);

class TDXClass : public moa::IObject {
 public:
  TDXClass();
  TDXClass(const TDXClass& other);  // counts as an instance too
  TDXClass& operator=(const TDXClass&) = default;
  ~TDXClass() override;
  std::unique_ptr<IDXMovie> GetMovie() const;  // null when the host has no movie
  static void PrintMessage(const std::string& text);  // the host's message window
  static bool IsAuthoring();
  static std::unique_ptr<IDXArgList> NewArgList();
};

class TDXScript : public TDXClass, public moa::IScript {
 public:
  // The kit's Call: builds the argument list (index 0 first), clears the
  // result and runs CallMethod; an exception that escapes is caught and no
  // result is written back.
  bool Call(int methodIndex, const std::vector<moa::Value>& args, moa::Value& result) final;
  moa::IScript* AsScript() override { return this; }

 protected:
  virtual void CallMethod(int methodIndex, IDXArgList& args, IDXValue& result) = 0;
};

// The kit's registration class, registered last under the library's own ID.
class TDXRegister : public TDXClass {
 public:
  static const TDXClassRecord* Record();
};

// ---- the library ---------------------------------------------------------

// Each Xtra library defines these two: its load routine (module
// initialisations in order, then the registration class) and its unload
// routine (finalisations in reverse order).
void DXLibraryLoad();
void DXLibraryUnload();

// Binds this library's copy of the platform to the host's screen and dialog
// answers (at load), and lets go of them and of the host's timers and posts
// for this library (at unload). The entry points call these.
void DXBindHostServices(moa::IHost* host);
void DXUnbindHostServices();

// The Xtra's own file path, as recorded when the library loaded.
std::string XtraFileName();
// The host that loaded the library (null in unit tests that set none): the
// one the platform forwards to, bound by DXSetHost.
moa::IHost* DXHost();
// Binds the library, and with it this copy of the platform, to the host and
// records the library's own file (OrvixXtraLoad; unit tests that link the
// kit directly call it too).
void DXSetHost(moa::IHost* host, const std::string& ownPath);
// The class table, in registration order.
struct TDXClassEntry {
  const TDXClassRecord* Record;
  TDXClassID ID;
};
const std::vector<TDXClassEntry>& DXClassTable();
// Empties the class table: the unload path, so that a library loaded again
// in the same process registers afresh, and unit tests.
void DXResetClassTable();
// The number of TDXClass objects alive (what OrvixXtraCanUnloadNow asks).
int DXInstanceCount();
