// The text of the exception a piece of test code raises, so that a test can
// compare it with the fixed text the code must give.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "platform/vcl/SysUtils.h"

namespace orvix::test {

// The message of the exception of class E that f raises; another exception
// or none at all gives a text that says so.
template <class E = Exception, class F>
std::string MessageOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const E& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
  return "(no exception)";
}

}  // namespace orvix::test
