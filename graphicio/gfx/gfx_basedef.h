// Checks shared by the colour-reduction modules.
#pragma once

#include "platform/vcl/Graphics.h"

// True when the bitmap has the pixel format; raises "Invalid Pixelformat"
// otherwise.
bool CheckPixelFormat(const TBitmap* Bitmap, TPixelFormat PixelFormat);
