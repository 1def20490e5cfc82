// Members of the asset Xtras' types, their sprites and the events those
// sprites receive, the member data kept with the movie, and the program
// start (README.md, "Asset members, sprites and events").
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Dib.h"
#include "host/Host.h"
#include "host/LuaSupport.h"
#include "host/LuaValues.h"
#include "platform/win/BitmapLimits.h"

extern char** environ;

namespace orvix::host {
namespace {

const char* const kMemberMeta = "orvix.assetmember";
const char* const kSpriteMeta = "orvix.sprite";

struct EventRecord {
  std::string handler;
  int sprite = 0;
  std::vector<moa::Value> args;
};

struct ProgramStart {
  std::string commandLine;
  int show = 0;
  std::string program;  // what ran; empty when nothing did
};

using State = AssetState;

// The host's side of one sprite: the Xtra's sprite object and where its
// events go.
struct SpriteRecord final : moa::ISpriteHost {
  State* state = nullptr;
  int number = 0;
  moa::IObject* object = nullptr;
  moa::ICastMember* member = nullptr;
  int width = 0;  // the sprite's size on the stage
  int height = 0;
  void CallHandler(const std::string& handler, const std::vector<moa::Value>& args,
                   moa::Value& result) override;
};

}  // namespace

struct AssetState {
  Host* host = nullptr;
  std::map<moa::ICastMember*, moa::IObject*> assets;
  std::vector<std::unique_ptr<SpriteRecord>> sprites;
  int nextSprite = 1;
  std::vector<EventRecord> events;
  std::map<std::string, std::string> programs;  // lower-cased program name -> executable
  std::vector<ProgramStart> starts;
  std::vector<pid_t> running;
};

void HostPartDeleter::operator()(AssetState* assets) const { delete assets; }

namespace {

State& Self(lua_State* L) { return *static_cast<State*>(lua_touserdata(L, lua_upvalueindex(1))); }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

void SpriteRecord::CallHandler(const std::string& handler, const std::vector<moa::Value>& args,
                               moa::Value&) {
  EventRecord e{handler, number, args};
  std::string text = "event: " + handler + "(sprite " + std::to_string(number);
  for (const moa::Value& v : args) text += ", " + ValueText(v);
  text += ")";
  // Beside the host's other diagnostics, so that a script's own output on
  // stdout stays its own.
  std::fprintf(stderr, "%s\n", text.c_str());
  state->events.push_back(std::move(e));
}

// The checks throw: Lua's own would unwind with longjmp past C++ objects.
std::string Text(lua_State* L, int idx, const char* what) {
  if (lua_type(L, idx) != LUA_TSTRING) throw ScriptError(std::string(what) + ": a string is needed");
  size_t n;
  const char* p = lua_tolstring(L, idx, &n);
  return std::string(p, n);
}

int64_t Integer(lua_State* L, int idx, const char* what) {
  if (!lua_isinteger(L, idx)) throw ScriptError(std::string(what) + ": an integer is needed");
  return lua_tointeger(L, idx);
}

template <typename T>
T* Udata(lua_State* L, int idx, const char* meta, const char* what) {
  void* p = luaL_testudata(L, idx, meta);
  if (!p) throw ScriptError(std::string(what) + " is needed");
  return static_cast<T*>(p);
}

// ---- member data ------------------------------------------------------------

class ByteReader final : public moa::IReadStream {
 public:
  explicit ByteReader(const std::vector<uint8_t>& data) : FData(data) {}
  bool Read(void* out, size_t length) override {
    if (length > FData.size() - FPos) return false;
    if (length) std::memcpy(out, FData.data() + FPos, length);
    FPos += length;
    return true;
  }

 private:
  const std::vector<uint8_t>& FData;
  size_t FPos = 0;
};

class ByteWriter final : public moa::IWriteStream {
 public:
  bool Write(const void* data, size_t length) override {
    const auto* p = static_cast<const uint8_t*>(data);
    Bytes.insert(Bytes.end(), p, p + length);
    return true;
  }
  std::vector<uint8_t> Bytes;
};

const AssetXtra* FindAsset(State& s, const std::string& type) {
  for (const AssetXtra& a : s.host->Xtras().Assets())
    if (a.symbol == type) return &a;
  return nullptr;
}

moa::IAsset* AssetOf(State& s, moa::ICastMember* m) {
  auto it = s.assets.find(m);
  if (it == s.assets.end() || !s.host->Xtras().Alive(it->second)) return nullptr;
  return it->second->AsAsset();
}

// The stored data of every asset member, as its asset writes it now.
void StoreAll(State& s) {
  for (auto& [member, object] : s.assets) {
    if (!s.host->Xtras().Alive(object)) continue;
    moa::IAsset* asset = object->AsAsset();
    ByteWriter w;
    std::string error;
    if (!asset || !asset->WriteMemberData(w, error)) {
      std::fprintf(stderr, "orvix-host: member \"%s\": its data cannot be stored: %s\n",
                   member->Name().c_str(), error.c_str());
      continue;
    }
    static_cast<CastMember*>(member)->SetData(std::move(w.Bytes));
  }
}

void DestroyAll(State& s) {
  for (auto it = s.sprites.rbegin(); it != s.sprites.rend(); ++it)
    s.host->Xtras().DestroyObject((*it)->object);
  s.sprites.clear();
  for (auto& [member, object] : s.assets) s.host->Xtras().DestroyObject(object);
  s.assets.clear();
}

// Makes the asset objects of the movie's members whose type an Xtra offers,
// each reading the member's stored data.
void AttachMovie(State& s) {
  for (const auto& cast : s.host->CurrentMovie().Casts()) {
    for (const auto& m : cast->Members()) {
      const AssetXtra* type = FindAsset(s, m->Type());
      if (!type) continue;
      moa::IObject* obj = s.host->Xtras().CreateAsset(*type);
      moa::IAsset* asset = obj ? obj->AsAsset() : nullptr;
      if (!asset) {
        if (obj) s.host->Xtras().DestroyObject(obj);
        std::fprintf(stderr, "orvix-host: member \"%s\": no %s object\n", m->Name().c_str(),
                     type->symbol.c_str());
        continue;
      }
      asset->AttachMember(m.get());
      s.assets[m.get()] = obj;
      if (m->Data().empty()) continue;
      ByteReader r(m->Data());
      std::string error;
      if (!asset->ReadMemberData(r, error))
        std::fprintf(stderr, "orvix-host: member \"%s\": its stored data: %s\n", m->Name().c_str(),
                     error.c_str());
    }
  }
}

// ---- member objects -----------------------------------------------------------

struct MemberRef {
  int cast;
  int number;
};

void PushMember(lua_State* L, CastMember* m) {
  auto* ref = static_cast<MemberRef*>(lua_newuserdatauv(L, sizeof(MemberRef), 0));
  ref->cast = m->CastNumber();
  ref->number = m->Number();
  luaL_setmetatable(L, kMemberMeta);
}

CastMember* CheckMember(lua_State* L, State& s, int idx) {
  auto* ref = Udata<MemberRef>(L, idx, kMemberMeta, "a member");
  Cast* cast = s.host->CurrentMovie().Cast(ref->cast);
  CastMember* m = cast ? cast->Member(ref->number) : nullptr;
  if (!m) throw ScriptError("the member is not in the movie any more");
  return m;
}

moa::IAsset* CheckAsset(State& s, CastMember* m) {
  moa::IAsset* asset = AssetOf(s, m);
  if (!asset) throw ScriptError("member \"" + m->Name() + "\" has no asset object");
  return asset;
}

std::vector<moa::Value> Arguments(lua_State* L, int first, const std::string& what) {
  const int n = lua_gettop(L);
  std::vector<moa::Value> args;
  for (int i = first; i <= n; ++i) {
    moa::Value v;
    std::string error;
    if (!ToValue(L, i, v, error))
      throw ScriptError(what + ": argument " + std::to_string(i - first + 1) + ": " + error);
    args.push_back(std::move(v));
  }
  return args;
}

// Pushes a call's result (nil when it was not handled) and whether it was
// handled: what member and sprite calls answer in Lua.
int PushCallResult(lua_State* L, bool handled, const moa::Value& result) {
  if (handled)
    PushValue(L, result);
  else
    lua_pushnil(L);
  lua_pushboolean(L, handled);
  return 2;
}

// m:Command(...): upvalue 1 the state, 2 the command name. Answers the
// result and whether the asset handled the call.
int LMemberCall(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    const std::string name = lua_tostring(L, lua_upvalueindex(2));
    CastMember* m = CheckMember(L, s, 1);
    moa::IAsset* asset = CheckAsset(s, m);
    const std::vector<moa::Value> args = Arguments(L, 2, name);
    moa::Value result;
    const bool handled = asset->CallAssetFunction(name, args, result);
    return PushCallResult(L, handled, result);
  });
}

// m:call(name, ...): the call function with any name, properties' too.
int LMemberCallNamed(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    CastMember* m = CheckMember(L, s, 1);
    const std::string name = Text(L, 2, "call: the function name");
    moa::IAsset* asset = CheckAsset(s, m);
    const std::vector<moa::Value> args = Arguments(L, 3, name);
    moa::Value result;
    const bool handled = asset->CallAssetFunction(name, args, result);
    return PushCallResult(L, handled, result);
  });
}

int LMemberIndex(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    CastMember* m = CheckMember(L, s, 1);
    const std::string key = Text(L, 2, "a member field");
    if (key == "name" || key == "type") {
      const std::string v = key == "name" ? m->Name() : m->Type();
      lua_pushlstring(L, v.data(), v.size());
      return 1;
    }
    if (key == "number" || key == "cast") {
      lua_pushinteger(L, key == "number" ? m->Number() : m->CastNumber());
      return 1;
    }
    if (key == "call") {
      lua_pushlightuserdata(L, &s);
      lua_pushcclosure(L, LMemberCallNamed, 1);
      return 1;
    }
    moa::IAsset* asset = CheckAsset(s, m);
    moa::Value result;
    if (asset->GetProperty(key, result)) {
      PushValue(L, result);
      return 1;
    }
    lua_pushlightuserdata(L, &s);
    lua_pushstring(L, key.c_str());
    lua_pushcclosure(L, LMemberCall, 2);
    return 1;
  });
}

int LMemberNewIndex(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    CastMember* m = CheckMember(L, s, 1);
    const std::string key = Text(L, 2, "a member field");
    if (key == "name") {
      m->SetName(Text(L, 3, "name"));
      return 0;
    }
    moa::IAsset* asset = CheckAsset(s, m);
    moa::Value v;
    std::string error;
    if (!ToValue(L, 3, v, error)) throw ScriptError(key + ": " + error);
    if (!asset->SetProperty(key, v))
      throw ScriptError("member \"" + m->Name() + "\": property " + key + " is not handled");
    return 0;
  });
}

int LMemberToString(lua_State* L) {
  auto* ref = static_cast<MemberRef*>(luaL_checkudata(L, 1, kMemberMeta));
  lua_pushfstring(L, "(member %d of castLib %d)", ref->number, ref->cast);
  return 1;
}

int LMemberEq(lua_State* L) {
  auto* a = static_cast<MemberRef*>(luaL_checkudata(L, 1, kMemberMeta));
  auto* b = static_cast<MemberRef*>(luaL_checkudata(L, 2, kMemberMeta));
  lua_pushboolean(L, a->cast == b->cast && a->number == b->number);
  return 1;
}

int LNewMember(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    const std::string type = Text(L, 1, "newMember: the type");
    const AssetXtra* asset = FindAsset(s, type);
    if (!asset) throw ScriptError("newMember: no Xtra offers the member type \"" + type + "\"");
    Cast* cast = nullptr;
    if (lua_isnoneornil(L, 3)) {
      cast = s.host->CurrentMovie().Cast(1);
    } else if (lua_isinteger(L, 3)) {
      cast = s.host->CurrentMovie().Cast(int(lua_tointeger(L, 3)));
    } else {
      cast = s.host->CurrentMovie().CastByName(Text(L, 3, "newMember: the cast"));
    }
    if (!cast) throw ScriptError("newMember: no such cast library");
    CastMember* m = cast->AddMember(type, "");
    moa::IObject* obj = s.host->Xtras().CreateAsset(*asset);
    moa::IAsset* a = obj ? obj->AsAsset() : nullptr;
    if (!a) {
      if (obj) s.host->Xtras().DestroyObject(obj);
      throw ScriptError("newMember: the Xtra made no " + type + " object");
    }
    a->AttachMember(m);
    s.assets[m] = obj;
    if (!a->InitMember()) throw ScriptError("newMember: the " + type + " object refused the new member");
    if (!lua_isnoneornil(L, 2)) m->SetName(Text(L, 2, "newMember: the name"));
    PushMember(L, m);
    return 1;
  });
}

int LAssetMember(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    for (const auto& cast : s.host->CurrentMovie().Casts()) {
      if (!lua_isnoneornil(L, 2) && !(lua_isinteger(L, 2) && lua_tointeger(L, 2) == cast->Number()) &&
          !(lua_type(L, 2) == LUA_TSTRING && cast->Name() == lua_tostring(L, 2)))
        continue;
      for (const auto& m : cast->Members()) {
        const bool match = lua_isinteger(L, 1)
                               ? m->Number() == lua_tointeger(L, 1) &&
                                     (!lua_isnoneornil(L, 2) || cast->Number() == 1)
                               : lua_type(L, 1) == LUA_TSTRING && m->Name() == lua_tostring(L, 1);
        if (match && AssetOf(s, m.get())) {
          PushMember(L, m.get());
          return 1;
        }
      }
    }
    lua_pushnil(L);
    return 1;
  });
}

int LMemberData(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    CastMember* m = CheckMember(L, s, 1);
    StoreAll(s);
    const auto& d = m->Data();
    lua_pushlstring(L, reinterpret_cast<const char*>(d.data()), d.size());
    return 1;
  });
}

// ---- sprites --------------------------------------------------------------------

struct SpriteRef {
  int number;
};

SpriteRecord* FindSprite(State& s, int number) {
  for (auto& r : s.sprites)
    if (r->number == number && s.host->Xtras().Alive(r->object)) return r.get();
  return nullptr;
}

SpriteRecord* CheckSprite(lua_State* L, State& s, int idx) {
  auto* ref = Udata<SpriteRef>(L, idx, kSpriteMeta, "a sprite");
  SpriteRecord* r = FindSprite(s, ref->number);
  if (!r) throw ScriptError("sprite " + std::to_string(ref->number) + " is not on the stage");
  return r;
}

// The member's default size, as its type's registration gives it.
void DefaultSize(State& s, CastMember* m, int& width, int& height) {
  width = height = 0;
  const AssetXtra* type = FindAsset(s, m->Type());
  if (!type) return;
  for (const auto& [key, value] : type->reg.entries) {
    if (key == "defaultWidth") width = std::atoi(value.c_str());
    if (key == "defaultHeight") height = std::atoi(value.c_str());
  }
}

int LNewSprite(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    CastMember* m = CheckMember(L, s, 1);
    moa::IAsset* asset = CheckAsset(s, m);
    auto rec = std::make_unique<SpriteRecord>();
    rec->state = &s;
    rec->number = s.nextSprite;
    rec->member = m;
    DefaultSize(s, m, rec->width, rec->height);
    if (!lua_isnoneornil(L, 2) || !lua_isnoneornil(L, 3)) {
      const int64_t w = Integer(L, 2, "newSprite: the width"), h = Integer(L, 3, "newSprite: the height");
      if (w <= 0 || h <= 0 || w > GdiMaxBitmapSide || h > GdiMaxBitmapSide)
        throw ScriptError("newSprite: the size must be positive and at most 2^20 a side");
      rec->width = int(w);
      rec->height = int(h);
    }
    rec->object = asset->NewSprite(rec.get());
    if (!rec->object) throw ScriptError("newSprite: the member makes no sprite");
    s.host->Xtras().Adopt(s.assets[m], rec->object);
    ++s.nextSprite;
    auto* ref = static_cast<SpriteRef*>(lua_newuserdatauv(L, sizeof(SpriteRef), 0));
    ref->number = rec->number;
    luaL_setmetatable(L, kSpriteMeta);
    s.sprites.push_back(std::move(rec));
    return 1;
  });
}

int LRemoveSprite(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    SpriteRecord* r = CheckSprite(L, s, 1);
    s.host->Xtras().DestroyObject(r->object);
    for (auto it = s.sprites.begin(); it != s.sprites.end(); ++it)
      if (it->get() == r) {
        s.sprites.erase(it);
        break;
      }
    return 0;
  });
}

int LSpriteCall(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    const std::string name = lua_tostring(L, lua_upvalueindex(2));
    SpriteRecord* r = CheckSprite(L, s, 1);
    moa::ISprite* sprite = r->object->AsSprite();
    if (!sprite) throw ScriptError("the sprite takes no calls");
    const std::vector<moa::Value> args = Arguments(L, 2, name);
    moa::Value result;
    const bool handled = sprite->CallSpriteFunction(name, args, result);
    return PushCallResult(L, handled, result);
  });
}

int LSpriteIndex(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    auto* ref = Udata<SpriteRef>(L, 1, kSpriteMeta, "a sprite");
    const std::string key = Text(L, 2, "a sprite field");
    if (key == "number") {
      lua_pushinteger(L, ref->number);
      return 1;
    }
    if (key == "member") {
      SpriteRecord* r = CheckSprite(L, s, 1);
      PushMember(L, static_cast<CastMember*>(r->member));
      return 1;
    }
    lua_pushlightuserdata(L, &s);
    lua_pushstring(L, key.c_str());
    lua_pushcclosure(L, LSpriteCall, 2);
    return 1;
  });
}

// ---- drawing ------------------------------------------------------------------------

// A white 24-bit canvas and the host's DC state around it: black text in the
// transparent background mode, white background colour.
struct Canvas {
  std::vector<uint8_t> bits;
  moa::DrawSurface surface;
};

bool MakeCanvas(int64_t width, int64_t height, Canvas& c, std::string& error) {
  if (!BitmapSizeFits(width, height)) {
    error = "the canvas must be positive and within 2^20 a side and 2^27 pixels";
    return false;
  }
  const int64_t rowBytes = (width * 3 + 3) / 4 * 4;
  c.bits.assign(size_t(rowBytes * height), 0xFF);
  c.surface.width = int32_t(width);
  c.surface.height = int32_t(height);
  c.surface.rowBytes = int32_t(rowBytes);
  c.surface.bits = c.bits.data();
  c.surface.textColor = 0;
  c.surface.bkColor = 0xFFFFFF;
  c.surface.bkMode = 1;
  c.surface.objectsKept = true;
  return true;
}

// The canvas as a 24-bit BMP file (rows bottom-up, as BMP files keep them).
bool WriteCanvas(const Canvas& c, const std::string& file, std::string& error) {
  const moa::DrawSurface& s = c.surface;
  std::vector<uint8_t> dib(40);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, uint32_t(s.width));
  put32(8, uint32_t(s.height));
  dib[12] = 1;
  dib[14] = 24;
  put32(20, uint32_t(s.rowBytes) * uint32_t(s.height));
  for (int64_t y = s.height - 1; y >= 0; --y) {
    const uint8_t* row = c.bits.data() + y * s.rowBytes;
    dib.insert(dib.end(), row, row + s.rowBytes);
  }
  DibInfo info;
  if (!ParseDib(dib, info, error)) return false;
  return WriteBmpFile(file, dib, info, error);
}

// What the Xtra left in the host's DC: the second result of a drawing.
void PushDcState(lua_State* L, const moa::DrawSurface& s) {
  auto colour = [&](uint32_t c) {
    moa::Value v;
    v.kind = moa::kColor;
    v.color = c & 0xFFFFFF;
    PushValue(L, v);
  };
  lua_createtable(L, 0, 4);
  colour(s.textColor);
  lua_setfield(L, -2, "textColor");
  colour(s.bkColor);
  lua_setfield(L, -2, "bkColor");
  lua_pushstring(L, s.bkMode == 2 ? "opaque" : "transparent");
  lua_setfield(L, -2, "bkMode");
  lua_pushboolean(L, s.objectsKept);
  lua_setfield(L, -2, "objectsKept");
}

int PushFailure(lua_State* L, const std::string& reason) {
  lua_pushnil(L);
  lua_pushlstring(L, reason.data(), reason.size());
  return 2;
}

// Optional width and height at idx, idx + 1: both or neither.
bool OptionalSize(lua_State* L, int idx, const char* what, int64_t& width, int64_t& height) {
  if (lua_isnoneornil(L, idx) && lua_isnoneornil(L, idx + 1)) return false;
  width = Integer(L, idx, what);
  height = Integer(L, idx + 1, what);
  return true;
}

// drawSprite(s, file [, width, height])
int LDrawSprite(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    SpriteRecord* r = CheckSprite(L, s, 1);
    const std::string file = Text(L, 2, "drawSprite: the file");
    int64_t w = r->width, h = r->height;
    OptionalSize(L, 3, "drawSprite: the size", w, h);
    moa::ISprite* sprite = r->object->AsSprite();
    if (!sprite) throw ScriptError("the sprite cannot be drawn");
    Canvas c;
    std::string error;
    if (!MakeCanvas(w, h, c, error)) return PushFailure(L, error);
    const int32_t rect[4] = {0, 0, int32_t(w), int32_t(h)};
    if (!sprite->DrawSprite(c.surface, rect)) return PushFailure(L, "the sprite failed to draw");
    if (!WriteCanvas(c, file, error)) return PushFailure(L, error);
    lua_pushboolean(L, 1);
    PushDcState(L, c.surface);
    return 2;
  });
}

// clickSprite(s, x, y [, "right"]): pressed and released at (x, y); a
// release outside the sprite's size is a release outside.
int LClickSprite(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    SpriteRecord* r = CheckSprite(L, s, 1);
    const int64_t x = Integer(L, 2, "clickSprite: x"), y = Integer(L, 3, "clickSprite: y");
    bool right = false;
    if (!lua_isnoneornil(L, 4)) {
      const std::string button = Text(L, 4, "clickSprite: the button");
      if (button != "right" && button != "left")
        throw ScriptError("clickSprite: the button is \"left\" or \"right\"");
      right = button == "right";
    }
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
      throw ScriptError("clickSprite: the point is out of range");
    moa::ISprite* sprite = r->object->AsSprite();
    if (!sprite) throw ScriptError("the sprite takes no clicks");
    sprite->SpriteMouseDown(right, int32_t(x), int32_t(y));
    // The press may have changed the stage: look the sprite up again.
    r = CheckSprite(L, s, 1);
    sprite = r->object->AsSprite();
    const bool inside = x >= 0 && y >= 0 && x < r->width && y < r->height;
    const bool handled = inside ? sprite->SpriteMouseUp(right, int32_t(x), int32_t(y))
                                : sprite->SpriteMouseUpOutside(right, int32_t(x), int32_t(y));
    lua_pushboolean(L, handled);
    return 1;
  });
}

// drawThumbnail(m, file [, width, height])
int LDrawThumbnail(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    CastMember* m = CheckMember(L, s, 1);
    const std::string file = Text(L, 2, "drawThumbnail: the file");
    int64_t w = 80, h = 60;
    OptionalSize(L, 3, "drawThumbnail: the size", w, h);
    moa::IAsset* asset = CheckAsset(s, m);
    Canvas c;
    std::string error;
    if (!MakeCanvas(w, h, c, error)) return PushFailure(L, error);
    const int32_t rect[4] = {0, 0, int32_t(w), int32_t(h)};
    if (!asset->DrawCastThumbnail(c.surface, rect)) return PushFailure(L, "the thumbnail failed to draw");
    if (!WriteCanvas(c, file, error)) return PushFailure(L, error);
    lua_pushboolean(L, 1);
    PushDcState(L, c.surface);
    return 2;
  });
}

// propertyPage(m): the description the member type's property page builds.
int LPropertyPage(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    CastMember* m = CheckMember(L, s, 1);
    const PageXtra* page = nullptr;
    for (const PageXtra& p : s.host->Xtras().Pages())
      if (p.assetSymbol == m->Type()) page = &p;
    if (!page) return PushFailure(L, "no property page for the member type \"" + m->Type() + "\"");
    moa::IObject* obj = s.host->Xtras().CreatePage(*page);
    moa::IPropertyPage* pp = obj ? obj->AsPropertyPage() : nullptr;
    moa::Value description;
    const bool ok = pp && pp->Describe(description);
    if (obj) s.host->Xtras().DestroyObject(obj);
    if (!ok) return PushFailure(L, "the property page gave no description");
    PushValue(L, description);
    return 1;
  });
}

int LEvents(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    lua_createtable(L, int(s.events.size()), 0);
    for (size_t i = 0; i < s.events.size(); ++i) {
      const EventRecord& e = s.events[i];
      lua_createtable(L, 0, 3);
      lua_pushstring(L, e.handler.c_str());
      lua_setfield(L, -2, "handler");
      lua_pushinteger(L, e.sprite);
      lua_setfield(L, -2, "sprite");
      lua_createtable(L, int(e.args.size()), 0);
      for (size_t j = 0; j < e.args.size(); ++j) {
        PushValue(L, e.args[j]);
        lua_rawseti(L, -2, lua_Integer(j + 1));
      }
      lua_setfield(L, -2, "args");
      lua_rawseti(L, -2, lua_Integer(i + 1));
    }
    return 1;
  });
}

int LClearEvents(lua_State* L) {
  Self(L).events.clear();
  return 0;
}

// ---- programs ----------------------------------------------------------------------

int LSetProgram(lua_State* L) {
  luaL_checkstring(L, 1);
  if (!lua_isnoneornil(L, 2)) luaL_checkstring(L, 2);
  State& s = Self(L);
  const std::string name = Lower(lua_tostring(L, 1));
  size_t n = 0;
  if (!lua_isnoneornil(L, 2) && std::strlen(lua_tolstring(L, 2, &n)) != n)
    return luaL_argerror(L, 2, "a program path must not hold a NUL byte");
  if (lua_isnoneornil(L, 2))
    s.programs.erase(name);
  else
    s.programs[name] = lua_tostring(L, 2);
  return 0;
}

int LProgramStarts(lua_State* L) {
  return Guarded(L, [&] {
    State& s = Self(L);
    lua_createtable(L, int(s.starts.size()), 0);
    for (size_t i = 0; i < s.starts.size(); ++i) {
      lua_createtable(L, 0, 3);
      lua_pushstring(L, s.starts[i].commandLine.c_str());
      lua_setfield(L, -2, "commandLine");
      lua_pushinteger(L, s.starts[i].show);
      lua_setfield(L, -2, "show");
      if (!s.starts[i].program.empty()) {
        lua_pushstring(L, s.starts[i].program.c_str());
        lua_setfield(L, -2, "program");
      }
      lua_rawseti(L, -2, lua_Integer(i + 1));
    }
    return 1;
  });
}

}  // namespace

void Host::StartProgram(const std::string& commandLine, int show) {
  if (!FAssets) return;
  State& s = *FAssets;
  ProgramStart start{commandLine, show, ""};
  // Nothing waits for a program; those that have ended are collected here,
  // so that they leave no zombies behind.
  for (auto pid = s.running.begin(); pid != s.running.end();)
    pid = waitpid(*pid, nullptr, WNOHANG) != 0 ? s.running.erase(pid) : pid + 1;
  // The command line's words, split at blanks: there is no shell.
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < commandLine.size()) {
    while (pos < commandLine.size() && commandLine[pos] == ' ') ++pos;
    const size_t end = commandLine.find(' ', pos);
    if (pos < commandLine.size())
      words.push_back(commandLine.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end == std::string::npos ? commandLine.size() : end;
  }
  auto program = words.empty() ? s.programs.end() : s.programs.find(Lower(words[0]));
  if (program != s.programs.end()) {
    std::vector<std::string> argvText = words;
    argvText[0] = program->second;
    std::vector<char*> argv;
    for (auto& w : argvText) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, program->second.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
      start.program = program->second;
      s.running.push_back(pid);
    }
  }
  std::fprintf(stderr, "orvix-host: program start \"%s\" (show %d): %s\n", commandLine.c_str(), show,
               start.program.empty() ? "no program is configured" : start.program.c_str());
  s.starts.push_back(std::move(start));
}

void StoreAssets(Host& host) {
  if (State* s = host.Assets()) StoreAll(*s);
}

void ReattachAssets(Host& host) {
  // The host's open replaced the movie (a failed open keeps the old one and
  // its objects). The objects of the old members never look at their
  // members again once those are gone.
  if (State* s = host.Assets()) {
    DestroyAll(*s);
    AttachMovie(*s);
  }
}

void InstallAssetFunctions(lua_State* L, Host& host) {
  host.SetAssets(std::unique_ptr<AssetState, HostPartDeleter>(new AssetState));
  State& s = *host.Assets();
  s.host = &host;
  auto add = [&](const char* name, lua_CFunction fn) {
    lua_pushlightuserdata(L, &s);
    lua_pushcclosure(L, fn, 1);
    lua_setglobal(L, name);
  };
  auto meta = [&](const char* name, lua_CFunction index, lua_CFunction newindex) {
    luaL_newmetatable(L, name);
    lua_pushlightuserdata(L, &s);
    lua_pushcclosure(L, index, 1);
    lua_setfield(L, -2, "__index");
    if (newindex) {
      lua_pushlightuserdata(L, &s);
      lua_pushcclosure(L, newindex, 1);
      lua_setfield(L, -2, "__newindex");
    }
    lua_pop(L, 1);
  };
  meta(kMemberMeta, LMemberIndex, LMemberNewIndex);
  luaL_getmetatable(L, kMemberMeta);
  lua_pushcfunction(L, LMemberToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, LMemberEq);
  lua_setfield(L, -2, "__eq");
  lua_pop(L, 1);
  meta(kSpriteMeta, LSpriteIndex, nullptr);
  add("newMember", LNewMember);
  add("assetMember", LAssetMember);
  add("memberData", LMemberData);
  add("newSprite", LNewSprite);
  add("removeSprite", LRemoveSprite);
  add("drawSprite", LDrawSprite);
  add("clickSprite", LClickSprite);
  add("drawThumbnail", LDrawThumbnail);
  add("propertyPage", LPropertyPage);
  add("events", LEvents);
  add("clearEvents", LClearEvents);
  add("setProgram", LSetProgram);
  add("programStarts", LProgramStarts);
}

}  // namespace orvix::host
