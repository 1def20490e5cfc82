// What every group of the host's script functions shares: how a function
// reports a script error.
//
// Lua raises errors with longjmp, which must not cross C++ objects: the
// helpers throw ScriptError (or let any std::exception through), and each
// function runs its body in Guarded, which raises the Lua error only once the
// body's objects are gone.
#pragma once

#include <stdexcept>
#include <string>

#include <lua.hpp>

namespace orvix::host {

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Pushes the message with the script's position in front, as luaL_error does.
inline void PushError(lua_State* L, const std::string& message) {
  luaL_where(L, 1);
  lua_pushlstring(L, message.data(), message.size());
  lua_concat(L, 2);
}

// Runs body, which answers its result count, or -1 after PushError; an
// exception from it becomes the script error with its text.
template <typename Body>
int Guarded(lua_State* L, Body body) {
  int results;
  try {
    results = body();
  } catch (const std::exception& e) {
    PushError(L, e.what());
    results = -1;
  }
  return results < 0 ? lua_error(L) : results;
}

}  // namespace orvix::host
