#include <gtest/gtest.h>

#include <memory>

#include "host/LuaValues.h"

namespace orvix::host {
namespace {

struct LuaState {
  LuaState() : L(luaL_newstate()) {
    luaL_openlibs(L);
    RegisterValueTypes(L);
  }
  ~LuaState() { lua_close(L); }
  // Evaluates one expression and converts it.
  bool Eval(const std::string& expr, moa::Value& v, std::string& error) {
    if (luaL_dostring(L, ("return " + expr).c_str()) != LUA_OK) {
      error = lua_tostring(L, -1);
      lua_settop(L, 0);
      return false;
    }
    const bool ok = ToValue(L, -1, v, error);
    lua_settop(L, 0);
    return ok;
  }
  // Pushes v as the global x and runs a check that must answer true.
  bool Check(const moa::Value& v, const std::string& cond, std::string& error) {
    PushValue(L, v);
    lua_setglobal(L, "x");
    if (luaL_dostring(L, ("return " + cond).c_str()) != LUA_OK) {
      error = lua_tostring(L, -1);
      lua_settop(L, 0);
      return false;
    }
    const bool ok = lua_toboolean(L, -1);
    lua_settop(L, 0);
    return ok;
  }
  lua_State* L;
};

moa::Value Make(moa::ValueKind kind) {
  moa::Value v;
  v.kind = kind;
  return v;
}

TEST(LuaToValue, EachKind) {
  struct Case {
    const char* expr;
    const char* text;  // ValueText of the result
    moa::ValueKind kind;
  };
  const Case cases[] = {
      {"42", "42", moa::kInteger},
      {"-9007199254740993", "-9007199254740993", moa::kInteger},
      {"1.5", "1.5000", moa::kFloat},
      {"75.0", "75.0000", moa::kFloat},  // a float stays a float
      {"true", "1", moa::kInteger},
      {"false", "0", moa::kInteger},
      {"nil", "<Void>", moa::kVoid},
      {"'text'", "\"text\"", moa::kString},
      {"symbol'abc'", "#abc", moa::kSymbol},
      {"rect(1, -2, 3, 4)", "rect(1, -2, 3, 4)", moa::kRect},
      {"point(5, 6)", "point(5, 6)", moa::kPoint},
      {"rgb(255, 16, 1)", "rgb(255, 16, 1)", moa::kColor},
      {"member(7)", "member(7, 1)", moa::kMember},
      {"member(7, 3)", "member(7, 3)", moa::kMember},
      {"{}", "[]", moa::kList},
      {"{1, 'a', {2, 3}}", "[1, \"a\", [2, 3]]", moa::kList},
      {"{b = 2, a = 1}", "[#a: 1, #b: 2]", moa::kPropList},
      {"{[3] = 'c', [1] = 'a'}", "[1: \"a\", 3: \"c\"]", moa::kPropList},  // a gap: no list
      {"{10, 20, z = true}", "[1: 10, 2: 20, #z: 1]", moa::kPropList},
      {"{[1.5] = 1}", "[1.5000: 1]", moa::kPropList},
  };
  LuaState s;
  for (const auto& c : cases) {
    moa::Value v;
    std::string error;
    ASSERT_TRUE(s.Eval(c.expr, v, error)) << c.expr << ": " << error;
    EXPECT_EQ(v.kind, c.kind) << c.expr;
    EXPECT_EQ(ValueText(v), c.text) << c.expr;
  }
}

TEST(LuaToValue, FieldsOfTheSmallKinds) {
  LuaState s;
  moa::Value v;
  std::string error;
  ASSERT_TRUE(s.Eval("rgb(0x12, 0x34, 0x56)", v, error));
  EXPECT_EQ(v.color, 0x563412u);  // red in the low byte
  ASSERT_TRUE(s.Eval("member(4, 2)", v, error));
  EXPECT_EQ(v.member[0], 2);  // cast first
  EXPECT_EQ(v.member[1], 4);
  ASSERT_TRUE(s.Eval("rect(1, 2, 3, 4)", v, error));
  EXPECT_EQ(v.rect[0], 1);
  EXPECT_EQ(v.rect[3], 4);
}

TEST(LuaToValue, BinaryStringsKeepEveryByte) {
  LuaState s;
  moa::Value v;
  std::string error;
  ASSERT_TRUE(s.Eval("'a\\0b\\255\\0'", v, error));
  EXPECT_EQ(v.kind, moa::kString);
  EXPECT_EQ(v.text, std::string("a\0b\xff\0", 5));
  ASSERT_TRUE(s.Eval("string.rep('\\0', 100000)", v, error));
  EXPECT_EQ(v.text, std::string(100000, '\0'));
}

TEST(LuaToValue, RefusesWhatHasNoHostForm) {
  LuaState s;
  const char* bad[] = {
      "print",
      "coroutine.create(function() end)",
      "io.stdout",
      "(function() local t = {} t[1] = t return t end)()",
      "{1, {2, print}}",
      "{k = print}",
  };
  for (const char* expr : bad) {
    moa::Value v;
    std::string error;
    EXPECT_FALSE(s.Eval(expr, v, error)) << expr;
    EXPECT_FALSE(error.empty()) << expr;
    EXPECT_EQ(lua_gettop(s.L), 0) << expr;
  }
}

TEST(LuaToValue, ConstructorsCheckTheirArguments) {
  LuaState s;
  const char* bad[] = {"rgb(256, 0, 0)", "rgb(-1, 0, 0)", "rect(1, 2, 3)", "point('a', 1)",
                       "member(1e20)", "rect(0, 0, 0, 4294967296)", "symbol()"};
  for (const char* expr : bad) {
    moa::Value v;
    std::string error;
    EXPECT_FALSE(s.Eval(expr, v, error)) << expr;
  }
}

TEST(ValueToLua, EachKind) {
  LuaState s;
  std::string error;
  struct Case {
    moa::Value v;
    const char* cond;
  };
  moa::Value i = Make(moa::kInteger);
  i.integer = -5;
  moa::Value f = Make(moa::kFloat);
  f.real = 2.25;
  moa::Value str = Make(moa::kString);
  str.text = std::string("\0PNG\r\n\x1a\n", 8);
  moa::Value sym = Make(moa::kSymbol);
  sym.text = "done";
  moa::Value rc = Make(moa::kRect);
  rc.rect[0] = 1, rc.rect[1] = 2, rc.rect[2] = 30, rc.rect[3] = 40;
  moa::Value pt = Make(moa::kPoint);
  pt.point[0] = -3, pt.point[1] = 9;
  moa::Value col = Make(moa::kColor);
  col.color = 0x0000FF;
  moa::Value mem = Make(moa::kMember);
  mem.member[0] = 2, mem.member[1] = 8;
  moa::Value list = Make(moa::kList);
  list.list = {i, str, sym};
  moa::Value props = Make(moa::kPropList);
  props.props = {{sym, i}, {i, str}};
  const Case cases[] = {
      {Make(moa::kVoid), "x == nil"},
      {Make(moa::kUnsupported), "x == nil"},
      {i, "math.type(x) == 'integer' and x == -5"},
      {f, "math.type(x) == 'float' and x == 2.25"},
      {str, "#x == 8 and x == '\\0PNG\\r\\n\\26\\n'"},
      {sym, "x == symbol'done' and x ~= symbol'Done' and tostring(x) == '#done'"},
      {rc, "x == rect(1, 2, 30, 40) and x.right == 30"},
      {pt, "x == point(-3, 9) and x.y == 9"},
      {col, "x == rgb(255, 0, 0) and x.red == 255"},
      {mem, "x == member(8, 2) and x.cast == 2 and x.number == 8"},
      {list, "#x == 3 and x[1] == -5 and #x[2] == 8 and x[3] == symbol'done'"},
      {props, "x.done == -5 and #x[-5] == 8"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(s.Check(c.v, c.cond, error)) << ValueText(c.v) << ": " << c.cond << " " << error;
    EXPECT_EQ(lua_gettop(s.L), 0);
  }
}

TEST(ValueToLua, RoundTripKeepsStructure) {
  LuaState s;
  const char* exprs[] = {
      "{1, 2.5, 'x\\0y', symbol'a', {rect(0, 0, 1, 1), point(1, 2)}, rgb(1, 2, 3), member(1, 2)}",
      "{a = {b = {c = 'deep'}}, n = 3}",
  };
  for (const char* expr : exprs) {
    moa::Value v, back;
    std::string error;
    ASSERT_TRUE(s.Eval(expr, v, error)) << error;
    PushValue(s.L, v);
    ASSERT_TRUE(ToValue(s.L, -1, back, error)) << error;
    lua_settop(s.L, 0);
    EXPECT_EQ(ValueText(back), ValueText(v)) << expr;
  }
}

}  // namespace
}  // namespace orvix::host
