// The text of what a call raises, for tests that compare the error texts of
// the sound components.
#pragma once

#include <functional>
#include <string>

#include "platform/vcl/SysUtils.h"

namespace srtest {

// The message of the platform exception f raises, or "(nothing raised)".
inline std::string Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

}  // namespace srtest
