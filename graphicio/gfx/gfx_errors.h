// The colour-reduction modules' error class.
#pragma once

#include <string>

#include "platform/vcl/SysUtils.h"

class GFXException : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

[[noreturn]] void RaiseGFXError(const std::string& Message);
