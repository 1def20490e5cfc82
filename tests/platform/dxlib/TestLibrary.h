// The load and unload routines of the test program's own "library": each
// test sets what they do.
#pragma once

#include <functional>

namespace dxtest {

extern std::function<void()> LoadRoutine;
extern std::function<void()> UnloadRoutine;

}  // namespace dxtest
