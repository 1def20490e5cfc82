#include "graphicio/gfx/gfx_errors.h"

void RaiseGFXError(const std::string& Message) { throw GFXException(Message); }
