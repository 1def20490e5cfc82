// The colour-reduction modules' one exception class.
#pragma once

#include "platform/vcl/SysUtils.h"

class GFXException : public Exception {
 public:
  using Exception::Exception;
};
