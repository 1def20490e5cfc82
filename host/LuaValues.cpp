#include "host/LuaValues.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace orvix::host {
namespace {

constexpr const char* kSymbolMeta = "orvix.symbol";
constexpr const char* kRectMeta = "orvix.rect";
constexpr const char* kPointMeta = "orvix.point";
constexpr const char* kColorMeta = "orvix.rgb";
constexpr const char* kMemberMeta = "orvix.member";
constexpr int kMaxDepth = 64;

// The kind's metatable, when the value at idx is a table that has it.
bool HasMeta(lua_State* L, int idx, const char* meta) {
  if (!lua_getmetatable(L, idx)) return false;
  luaL_getmetatable(L, meta);
  const bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same;
}

int64_t Field(lua_State* L, int idx, const char* name) {
  lua_getfield(L, idx, name);
  const int64_t v = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return v;
}

void SetField(lua_State* L, const char* name, lua_Integer v) {
  lua_pushinteger(L, v);
  lua_setfield(L, -2, name);
}

void PushSymbol(lua_State* L, const std::string& name) {
  lua_createtable(L, 0, 1);
  lua_pushlstring(L, name.data(), name.size());
  lua_setfield(L, -2, "name");
  luaL_setmetatable(L, kSymbolMeta);
}

void PushRect(lua_State* L, lua_Integer l, lua_Integer t, lua_Integer r, lua_Integer b) {
  lua_createtable(L, 0, 4);
  SetField(L, "left", l);
  SetField(L, "top", t);
  SetField(L, "right", r);
  SetField(L, "bottom", b);
  luaL_setmetatable(L, kRectMeta);
}

void PushPoint(lua_State* L, lua_Integer x, lua_Integer y) {
  lua_createtable(L, 0, 2);
  SetField(L, "x", x);
  SetField(L, "y", y);
  luaL_setmetatable(L, kPointMeta);
}

void PushColor(lua_State* L, uint32_t c) {
  lua_createtable(L, 0, 3);
  SetField(L, "red", c & 0xFF);
  SetField(L, "green", (c >> 8) & 0xFF);
  SetField(L, "blue", (c >> 16) & 0xFF);
  luaL_setmetatable(L, kColorMeta);
}

void PushMember(lua_State* L, lua_Integer number, lua_Integer cast) {
  lua_createtable(L, 0, 2);
  SetField(L, "number", number);
  SetField(L, "cast", cast);
  luaL_setmetatable(L, kMemberMeta);
}

lua_Integer CheckInt32(lua_State* L, int arg) {
  const lua_Integer v = luaL_checkinteger(L, arg);
  luaL_argcheck(L, v >= INT32_MIN && v <= INT32_MAX, arg, "out of the 32-bit range");
  return v;
}

int LSymbol(lua_State* L) {
  size_t n;
  const char* s = luaL_checklstring(L, 1, &n);
  PushSymbol(L, std::string(s, n));
  return 1;
}

int LRect(lua_State* L) {
  PushRect(L, CheckInt32(L, 1), CheckInt32(L, 2), CheckInt32(L, 3), CheckInt32(L, 4));
  return 1;
}

int LPoint(lua_State* L) {
  PushPoint(L, CheckInt32(L, 1), CheckInt32(L, 2));
  return 1;
}

int LRgb(lua_State* L) {
  uint32_t c = 0;
  for (int i = 0; i < 3; ++i) {
    const lua_Integer v = luaL_checkinteger(L, i + 1);
    luaL_argcheck(L, v >= 0 && v <= 255, i + 1, "a colour channel is 0..255");
    c |= uint32_t(v) << (8 * i);
  }
  PushColor(L, c);
  return 1;
}

int LMember(lua_State* L) {
  const lua_Integer number = CheckInt32(L, 1);
  const lua_Integer cast = lua_isnoneornil(L, 2) ? 1 : CheckInt32(L, 2);
  PushMember(L, number, cast);
  return 1;
}

// __tostring and __eq of the kinds go through the host value, so Lua shows
// and compares them as the host does.
int LToString(lua_State* L) {
  moa::Value v;
  std::string error;
  std::string text = ToValue(L, 1, v, error) ? ValueText(v) : "?";
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

bool SameValue(const moa::Value& a, const moa::Value& b);

int LEq(lua_State* L) {
  moa::Value a, b;
  std::string error;
  const bool same = ToValue(L, 1, a, error) && ToValue(L, 2, b, error) && SameValue(a, b);
  lua_pushboolean(L, same);
  return 1;
}

bool SameValue(const moa::Value& a, const moa::Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case moa::kSymbol: return a.text == b.text;
    case moa::kRect: return std::equal(a.rect, a.rect + 4, b.rect);
    case moa::kPoint: return a.point[0] == b.point[0] && a.point[1] == b.point[1];
    case moa::kColor: return a.color == b.color;
    case moa::kMember: return a.member[0] == b.member[0] && a.member[1] == b.member[1];
    default: return false;
  }
}

void NewKind(lua_State* L, const char* meta) {
  luaL_newmetatable(L, meta);
  lua_pushcfunction(L, LToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, LEq);
  lua_setfield(L, -2, "__eq");
  lua_pop(L, 1);
}

bool Convert(lua_State* L, int idx, moa::Value& out, std::string& error, int depth);

struct Pair {
  int order;  // 0 integer keys, 1 string keys, 2 any other
  moa::Value key, value;
};

bool ConvertTable(lua_State* L, int idx, moa::Value& out, std::string& error, int depth) {
  if (depth > kMaxDepth) {
    error = "table nested too deep (or holding itself)";
    return false;
  }
  if (!lua_checkstack(L, 4)) {
    error = "out of Lua stack";
    return false;
  }
  const lua_Unsigned n = lua_rawlen(L, idx);
  std::vector<Pair> pairs;
  bool array = true;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    const int keyIdx = lua_gettop(L) - 1;
    Pair p;
    if (lua_isinteger(L, keyIdx)) {
      const lua_Integer k = lua_tointeger(L, keyIdx);
      p.order = 0;
      if (k < 1 || lua_Unsigned(k) > n) array = false;
    } else {
      p.order = lua_type(L, keyIdx) == LUA_TSTRING ? 1 : 2;
      array = false;
    }
    bool ok;
    if (p.order == 1) {
      size_t len;
      const char* s = lua_tolstring(L, keyIdx, &len);
      p.key.kind = moa::kSymbol;
      p.key.text.assign(s, len);
      ok = true;
    } else {
      ok = Convert(L, keyIdx, p.key, error, depth + 1);
    }
    ok = ok && Convert(L, keyIdx + 1, p.value, error, depth + 1);
    lua_pop(L, 1);
    if (!ok) {
      lua_pop(L, 1);
      return false;
    }
    pairs.push_back(std::move(p));
  }
  if (array && pairs.size() == n) {
    out.kind = moa::kList;
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return a.key.integer < b.key.integer; });
    for (auto& p : pairs) out.list.push_back(std::move(p.value));
    return true;
  }
  out.kind = moa::kPropList;
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.order == 0) return a.key.integer < b.key.integer;
    if (a.order == 1) return a.key.text < b.key.text;
    return false;
  });
  for (auto& p : pairs) out.props.emplace_back(std::move(p.key), std::move(p.value));
  return true;
}

bool Convert(lua_State* L, int idx, moa::Value& out, std::string& error, int depth) {
  idx = lua_absindex(L, idx);
  out = moa::Value{};
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return true;
    case LUA_TBOOLEAN:
      out.kind = moa::kInteger;
      out.integer = lua_toboolean(L, idx) ? 1 : 0;
      return true;
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) {
        out.kind = moa::kInteger;
        out.integer = lua_tointeger(L, idx);
      } else {
        out.kind = moa::kFloat;
        out.real = lua_tonumber(L, idx);
      }
      return true;
    case LUA_TSTRING: {
      size_t len;
      const char* s = lua_tolstring(L, idx, &len);
      out.kind = moa::kString;
      out.text.assign(s, len);
      return true;
    }
    case LUA_TTABLE:
      if (HasMeta(L, idx, kSymbolMeta)) {
        out.kind = moa::kSymbol;
        lua_getfield(L, idx, "name");
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        if (s) out.text.assign(s, len);
        lua_pop(L, 1);
        return true;
      }
      if (HasMeta(L, idx, kRectMeta)) {
        out.kind = moa::kRect;
        out.rect[0] = int32_t(Field(L, idx, "left"));
        out.rect[1] = int32_t(Field(L, idx, "top"));
        out.rect[2] = int32_t(Field(L, idx, "right"));
        out.rect[3] = int32_t(Field(L, idx, "bottom"));
        return true;
      }
      if (HasMeta(L, idx, kPointMeta)) {
        out.kind = moa::kPoint;
        out.point[0] = int32_t(Field(L, idx, "x"));
        out.point[1] = int32_t(Field(L, idx, "y"));
        return true;
      }
      if (HasMeta(L, idx, kColorMeta)) {
        out.kind = moa::kColor;
        out.color = uint32_t(Field(L, idx, "red") & 0xFF) |
                    uint32_t(Field(L, idx, "green") & 0xFF) << 8 |
                    uint32_t(Field(L, idx, "blue") & 0xFF) << 16;
        return true;
      }
      if (HasMeta(L, idx, kMemberMeta)) {
        out.kind = moa::kMember;
        out.member[0] = int32_t(Field(L, idx, "cast"));
        out.member[1] = int32_t(Field(L, idx, "number"));
        return true;
      }
      return ConvertTable(L, idx, out, error, depth);
    default:
      error = std::string("a ") + luaL_typename(L, idx) + " has no host value";
      return false;
  }
}

std::string QuoteText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

}  // namespace

void RegisterValueTypes(lua_State* L) {
  for (const char* meta : {kSymbolMeta, kRectMeta, kPointMeta, kColorMeta, kMemberMeta})
    NewKind(L, meta);
  lua_register(L, "symbol", LSymbol);
  lua_register(L, "rect", LRect);
  lua_register(L, "point", LPoint);
  lua_register(L, "rgb", LRgb);
  lua_register(L, "member", LMember);
}

bool ToValue(lua_State* L, int idx, moa::Value& out, std::string& error) {
  return Convert(L, idx, out, error, 0);
}

void PushValue(lua_State* L, const moa::Value& v) {
  luaL_checkstack(L, 3, "host value nested too deep");
  switch (v.kind) {
    case moa::kInteger: lua_pushinteger(L, v.integer); break;
    case moa::kFloat: lua_pushnumber(L, v.real); break;
    case moa::kString: lua_pushlstring(L, v.text.data(), v.text.size()); break;
    case moa::kSymbol: PushSymbol(L, v.text); break;
    case moa::kRect: PushRect(L, v.rect[0], v.rect[1], v.rect[2], v.rect[3]); break;
    case moa::kPoint: PushPoint(L, v.point[0], v.point[1]); break;
    case moa::kColor: PushColor(L, v.color & 0xFFFFFF); break;
    case moa::kMember: PushMember(L, v.member[1], v.member[0]); break;
    case moa::kList:
      lua_createtable(L, int(std::min<size_t>(v.list.size(), INT32_MAX)), 0);
      for (size_t i = 0; i < v.list.size(); ++i) {
        PushValue(L, v.list[i]);
        lua_rawseti(L, -2, lua_Integer(i + 1));
      }
      break;
    case moa::kPropList:
      lua_createtable(L, 0, int(std::min<size_t>(v.props.size(), INT32_MAX)));
      for (const auto& [key, value] : v.props) {
        if (key.kind == moa::kSymbol) {
          lua_pushlstring(L, key.text.data(), key.text.size());
        } else {
          PushValue(L, key);
        }
        if (lua_isnil(L, -1)) {  // a void key has no place in a Lua table
          lua_pop(L, 1);
          continue;
        }
        PushValue(L, value);
        lua_rawset(L, -3);
      }
      break;
    default: lua_pushnil(L); break;
  }
}

std::string ValueText(const moa::Value& v) {
  char buf[96];
  switch (v.kind) {
    case moa::kVoid: return "<Void>";
    case moa::kUnsupported: return "<Unsupported>";
    case moa::kInteger: return std::to_string(v.integer);
    case moa::kFloat: std::snprintf(buf, sizeof buf, "%.4f", v.real); return buf;
    case moa::kString: return QuoteText(v.text);
    case moa::kSymbol: return "#" + v.text;
    case moa::kRect:
      std::snprintf(buf, sizeof buf, "rect(%d, %d, %d, %d)", v.rect[0], v.rect[1], v.rect[2],
                    v.rect[3]);
      return buf;
    case moa::kPoint: std::snprintf(buf, sizeof buf, "point(%d, %d)", v.point[0], v.point[1]); return buf;
    case moa::kColor:
      std::snprintf(buf, sizeof buf, "rgb(%u, %u, %u)", v.color & 0xFF, (v.color >> 8) & 0xFF,
                    (v.color >> 16) & 0xFF);
      return buf;
    case moa::kMember:
      std::snprintf(buf, sizeof buf, "member(%d, %d)", v.member[1], v.member[0]);
      return buf;
    case moa::kList: {
      std::string s = "[";
      for (size_t i = 0; i < v.list.size(); ++i) s += (i ? ", " : "") + ValueText(v.list[i]);
      return s + "]";
    }
    case moa::kPropList: {
      if (v.props.empty()) return "[:]";
      std::string s = "[";
      for (size_t i = 0; i < v.props.size(); ++i)
        s += (i ? ", " : "") + ValueText(v.props[i].first) + ": " + ValueText(v.props[i].second);
      return s + "]";
    }
  }
  return "?";
}

}  // namespace orvix::host
