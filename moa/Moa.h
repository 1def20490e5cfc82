// The boundary between the stand-in host and an Xtra library: plain host
// values, the host interfaces an Xtra may call, the object interfaces the
// host calls, and the C entry points that stand for the five MOA ones.
// Both sides are built by the same compiler, so the interfaces are abstract
// C++ classes; nothing else crosses (no exceptions, no RTTI).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace moa {

enum ValueKind : int {
  kVoid = 0,
  kUnsupported = 1,
  kInteger = 2,
  kString = 3,
  kFloat = 4,
  kRect = 5,
  kPoint = 6,
  kColor = 7,
  kSymbol = 8,
  kMember = 9,
  kList = 10,
  kPropList = 11,
};

// One host value. Strings carry their length: any byte, zeros too.
struct Value {
  ValueKind kind = kVoid;
  int64_t integer = 0;     // kInteger
  double real = 0;         // kFloat
  std::string text;        // kString; the symbol's name for kSymbol
  int32_t rect[4] = {};    // kRect: left, top, right, bottom
  int32_t point[2] = {};   // kPoint: x, y
  uint32_t color = 0;      // kColor: 24-bit, red in the low byte
  int32_t member[2] = {};  // kMember: cast number, member number
  std::vector<Value> list;                         // kList
  std::vector<std::pair<Value, Value>> props;      // kPropList

  // Declared here and defaulted below, where Value is complete: clang with
  // libstdc++ refuses to define them inside the class, since the pair of
  // props needs the whole Value.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();
};
inline Value::Value() = default;
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;
inline Value::~Value() = default;

// Host options of SetMedia for images.
constexpr uint32_t kImageOptions = 1;
constexpr uint32_t kImageDontTrimWhiteEdges = 0x10000;

class ICastMember {
 public:
  virtual ~ICastMember() = default;
  virtual int CastNumber() = 0;
  virtual int Number() = 0;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual std::string Type() = 0;  // "bitmap", or the asset's type symbol
  // Media: "Image" in "winDIB" form is a packed DIB (info header, colour
  // table, bits). GetMedia answers false when the member has no such media;
  // SetMedia false when the host refuses the data.
  virtual bool GetMedia(const std::string& mediaType, const std::string& form,
                        std::vector<uint8_t>& data) = 0;
  virtual bool SetMedia(const std::string& mediaType, const std::string& form,
                        const std::vector<uint8_t>& data, uint32_t options) = 0;
  // The media without a copy: a view of the host's own bytes, valid until
  // the member's media next changes. Empty when the host has none to lend
  // (the caller then asks GetMedia).
  virtual std::span<const uint8_t> LendMedia(const std::string& /*mediaType*/,
                                             const std::string& /*form*/) {
    return {};
  }
  // SetMedia that takes the bytes over instead of copying them.
  virtual bool TakeMedia(const std::string& mediaType, const std::string& form,
                         std::vector<uint8_t>&& data, uint32_t options) {
    return SetMedia(mediaType, form, data, options);
  }
};

class ICast {
 public:
  virtual ~ICast() = default;
  virtual int Number() = 0;
  virtual std::string Name() = 0;
};

// Objects answered by the movie are owned by the host and stay valid while
// the movie is open.
class IMovie {
 public:
  virtual ~IMovie() = default;
  virtual ICast* GetCast(int number) = 0;
  virtual ICast* GetCastByName(const std::string& name) = 0;  // exact, case-sensitive
  virtual ICastMember* GetCastMember(int castNumber, int memberNumber) = 0;
  virtual ICastMember* GetCastMemberByName(const std::string& name) = 0;  // whole movie
};

// The clock, the message loop and the sound devices of the process. Each
// Xtra carries its own copy of the platform layer, so these live in the host
// and every copy forwards to the one instance the host hands out. Everything
// runs on the host's thread except TickCount and Post, which any thread may
// call. Mixer records are laid out as platform/win/MMSystem.h declares them;
// results are the platform's MMRESULT / MCIERROR values (0: success).
class IHostDevices {
 public:
  using Callback = void (*)(void* context);
  using MixerNotify = void (*)(void* context, uint32_t message, uintptr_t mixer, uint32_t id);

  virtual uint32_t TickCount() = 0;  // milliseconds, modulo 2^32
  // A periodic timer: proc runs on the host's thread from inside the message
  // loop, every intervalMs (> 0) from now on, until it is stopped. The owner
  // tags it for ForgetOwner.
  virtual uint64_t StartTimer(uint32_t intervalMs, Callback proc, void* context,
                              const void* owner) = 0;
  virtual void StopTimer(uint64_t timer) = 0;
  // Runs what is due: messages posted so far, then due timers; answers whether
  // it ran anything. Never waits for a message to come and never moves the
  // clock.
  virtual bool ProcessMessages() = 0;
  // Blocks until ProcessMessages has something to run (a post, a due timer);
  // returns at once when it has. With clockMoves the caller waits for time to
  // pass, and the virtual clock moves to the next due timer; without, it
  // waits for another thread's post, and the virtual clock stays.
  virtual void WaitMessage(bool clockMoves) = 0;
  // Any thread: queues proc to run on the host's thread inside the loop.
  virtual void Post(Callback proc, void* context, const void* owner) = 0;
  // Drops the timers, posts and mixer notifications of an owner that goes
  // away (a library that unloads).
  virtual void ForgetOwner(const void* owner) = 0;

  virtual uint32_t MciSendString(const char* command, char* reply, uint32_t replyLength) = 0;

  virtual uint32_t WaveOutGetVolume(uint32_t device, uint32_t* volume) = 0;
  virtual uint32_t WaveOutSetVolume(uint32_t device, uint32_t volume) = 0;

  // A mixer is named by its device index or by a handle from MixerOpen.
  virtual uint32_t MixerGetNumDevs() = 0;
  virtual uint32_t MixerOpen(uint32_t device, MixerNotify notify, void* context,
                             const void* owner, uintptr_t* handle) = 0;
  virtual uint32_t MixerClose(uintptr_t handle) = 0;
  virtual uint32_t MixerGetDevCaps(uintptr_t mixer, void* caps, uint32_t size) = 0;
  virtual uint32_t MixerGetLineInfo(uintptr_t mixer, void* line, uint32_t flags) = 0;
  virtual uint32_t MixerGetLineControls(uintptr_t mixer, void* controls, uint32_t flags) = 0;
  virtual uint32_t MixerGetControlDetails(uintptr_t mixer, void* details, uint32_t flags) = 0;
  virtual uint32_t MixerSetControlDetails(uintptr_t mixer, void* details, uint32_t flags) = 0;

 protected:
  ~IHostDevices() = default;
};

// The host's screen, behind the screen DC of every Xtra's copy of the
// platform: the host's virtual screen image, or the X11 root window when the
// host is told to use it. Read copies the rectangle (x, y, w, h) as rows
// top-down of B, G, R, A bytes into out (w * h pixels); pixels outside the
// screen read as black with alpha 0. Host's thread only.
class IHostScreen {
 public:
  virtual int Width() = 0;
  virtual int Height() = 0;
  virtual int BitsPerPixel() = 0;
  virtual void Read(int x, int y, int w, int h, uint32_t* out) = 0;

 protected:
  ~IHostScreen() = default;
};

class IHost {
 public:
  virtual ~IHost() = default;
  virtual IMovie* ActiveMovie() = 0;  // may be null
  virtual bool IsAuthoring() = 0;
  virtual void PrintMessage(const std::string& line) = 0;  // the message window
  // The process's clock, loop and sound devices; null: none (no sound card).
  virtual IHostDevices* Devices() { return nullptr; }
  // The screen; null: none (the Xtra keeps its own test pattern).
  virtual IHostScreen* Screen() { return nullptr; }
  // A modal dialog: there is no user here, so the host answers it. buttons
  // are the platform's TMsgDlgButtons bits (4 OK, 8 Cancel); the answer is
  // the modal result, 1 OK or 2 Cancel.
  virtual int AnswerDialog(const std::string& text, int buttons) {
    (void)text;
    (void)buttons;
    return 1;
  }
  // The platform's program start by command line (show: the window's show
  // mode). The host decides what, if anything, runs; nothing is waited for.
  virtual void StartProgram(const std::string& commandLine, int show) {
    (void)commandLine;
    (void)show;
  }
};

class IScript;
class IAsset;
class ISprite;
class IPropertyPage;

// Everything the host creates from a class record. The host asks an object
// for the interfaces it offers, as MOA's QueryInterface does.
class IObject {
 public:
  virtual ~IObject() = default;
  virtual IScript* AsScript() { return nullptr; }
  virtual IAsset* AsAsset() { return nullptr; }
  virtual ISprite* AsSprite() { return nullptr; }
  virtual IPropertyPage* AsPropertyPage() { return nullptr; }
};

// A picture the host lends an Xtra to draw into (a sprite's place on the
// stage, a cast thumbnail), with the state of the host's device context
// around it. Rows top-down of B, G, R bytes, rowBytes apart; the host owns
// them. The Xtra's side works on a DC of its own platform over these pixels
// and writes the DC's state back when the drawing is done.
struct DrawSurface {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  uint8_t* bits = nullptr;
  uint32_t textColor = 0;         // 0x00BBGGRR
  uint32_t bkColor = 0x00FFFFFF;  // 0x00BBGGRR
  int32_t bkMode = 1;             // 1 transparent, 2 opaque
  // Written back: whether the DC still had the host's bitmap and font
  // selected when the Xtra returned.
  bool objectsKept = true;
};

// The bytes a member keeps in the movie, read and written in order. Each
// call answers false when the data is not all there (or cannot be kept).
class IReadStream {
 public:
  virtual bool Read(void* data, size_t length) = 0;

 protected:
  ~IReadStream() = default;
};

class IWriteStream {
 public:
  virtual bool Write(const void* data, size_t length) = 0;

 protected:
  ~IWriteStream() = default;
};

// The host's side of a sprite on the stage: where the Xtra's sprite sends
// its events. args are the handler's arguments after the sprite reference,
// which the host supplies itself.
class ISpriteHost {
 public:
  virtual void CallHandler(const std::string& handler, const std::vector<Value>& args,
                           Value& result) = 0;

 protected:
  ~ISpriteHost() = default;
};

// A cast member type of an asset Xtra. The host makes one object per member,
// attaches the member, and then either calls InitMember (a new member) or
// ReadMemberData (a member read from the movie). Property and function names
// are compared without regard to case, as the host's symbols are. The
// property and function calls answer the handled flag; result is written
// only when it is true.
class IAsset {
 public:
  virtual void AttachMember(ICastMember* member) = 0;
  virtual bool InitMember() = 0;
  virtual bool GetProperty(const std::string& property, Value& result) = 0;
  virtual bool SetProperty(const std::string& property, const Value& value) = 0;
  virtual bool CallAssetFunction(const std::string& function, const std::vector<Value>& args,
                                 Value& result) = 0;
  // False, with the kit's reason, when the stream failed or the asset refused.
  virtual bool ReadMemberData(IReadStream& stream, std::string& error) = 0;
  virtual bool WriteMemberData(IWriteStream& stream, std::string& error) = 0;
  // A new sprite of this member on the stage, or null; the host destroys it
  // (OrvixXtraDestroy) before the asset.
  virtual IObject* NewSprite(ISpriteHost* host) = 0;
  // The member's cast thumbnail into rect (left, top, right, bottom) of the
  // surface; false when the Xtra failed.
  virtual bool DrawCastThumbnail(DrawSurface& surface, const int32_t rect[4]) = 0;

 protected:
  ~IAsset() = default;
};

class ISprite {
 public:
  virtual bool CallSpriteFunction(const std::string& function, const std::vector<Value>& args,
                                  Value& result) = 0;
  // The sprite into rect (left, top, right, bottom) of the surface; false
  // when the Xtra failed.
  virtual bool DrawSprite(DrawSurface& surface, const int32_t rect[4]) = 0;
  // Mouse buttons, at x and y relative to the sprite: pressed inside it,
  // released inside it, released outside it after a press inside. Each
  // answers the Xtra's handled flag.
  virtual bool SpriteMouseDown(bool right, int32_t x, int32_t y) = 0;
  virtual bool SpriteMouseUp(bool right, int32_t x, int32_t y) = 0;
  virtual bool SpriteMouseUpOutside(bool right, int32_t x, int32_t y) = 0;

 protected:
  ~ISprite() = default;
};

// The property page of an asset type: Describe answers the host's
// description of the member's editable properties, a property list
// {#name, #comment, #properties: [{#name, #format, #comment, ...}, ...]}.
class IPropertyPage {
 public:
  virtual bool Describe(Value& description) = 0;

 protected:
  ~IPropertyPage() = default;
};

class IScript {
 public:
  // Runs method methodIndex (0 = the first "* " line of the message table).
  // Answers true when result is to be written back to the caller.
  virtual bool Call(int methodIndex, const std::vector<Value>& args, Value& result) = 0;

 protected:
  ~IScript() = default;
};

// Registration data of one class, as the host's registry receives it.
struct ClassRegistration {
  uint8_t id[16] = {};
  std::string kind;  // "script", "asset", "sprite", "propertypage", "register"
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;  // e.g. "msgTable"
};

}  // namespace moa

#define ORVIX_XTRA_EXPORT extern "C" __attribute__((visibility("default")))

// The entry points every Xtra library exports (names as the host looks them up).
// OrvixXtraLoad: records the library's path and the host, runs the module
//   initialisations and the library's load routine; 0 when it succeeded.
// OrvixXtraUnload: the finalisations in reverse order.
// OrvixXtraClassCount / OrvixXtraClassInfo: enumerate the registered classes
//   with their registration data (DllGetClassForm, DllGetClassInfo).
//   OrvixXtraClassInfo answers 0 and fills out for an index 0..count-1,
//   nonzero otherwise.
// OrvixXtraCreate: a new instance of a class by ID, or null (DllGetClassObject).
// OrvixXtraDestroy: frees an instance.
// OrvixXtraCanUnloadNow: 1 when no instance is alive (DllCanUnloadNow).
using OrvixXtraLoadFn = int (*)(moa::IHost* host, const char* ownPath);
using OrvixXtraUnloadFn = void (*)();
using OrvixXtraClassCountFn = int (*)();
using OrvixXtraClassInfoFn = int (*)(int index, moa::ClassRegistration* out);
using OrvixXtraCreateFn = moa::IObject* (*)(const uint8_t id[16]);
using OrvixXtraDestroyFn = void (*)(moa::IObject* obj);
using OrvixXtraCanUnloadNowFn = int (*)();
