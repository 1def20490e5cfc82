// Host values in Lua and back. Integers, floats, strings (every byte),
// booleans (as the integers 0 and 1), nil and tables map directly; symbols,
// rects, points, colours and member references are small tables of their
// own kind, made by symbol"x", rect(l, t, r, b), point(x, y), rgb(r, g, b)
// and member(n [, cast]).
#pragma once

#include <string>

#include <lua.hpp>

#include "moa/Moa.h"

namespace orvix::host {

// Defines the constructors as globals and their kinds' metatables.
void RegisterValueTypes(lua_State* L);

// The Lua value at idx as a host value. A table with only the keys 1..n is a
// list; any other plain table a property list (string keys become symbols;
// keys in a stable order: integers ascending, then strings, then the rest).
// Answers false with the reason for what has no host form (functions,
// threads, userdata, tables nested too deep or holding themselves).
bool ToValue(lua_State* L, int idx, moa::Value& out, std::string& error);

// Pushes one Lua value: void and unsupported give nil, a symbol a symbol
// table, lists and property lists plain tables (symbol keys become strings).
void PushValue(lua_State* L, const moa::Value& v);

// Text of a host value for messages and tests, as the host's message window
// would show it: 12, 1.5, "text", #sym, [1, 2], [#a: 1], rect(0, 0, 2, 2).
std::string ValueText(const moa::Value& v);

}  // namespace orvix::host
