#include "graphicio/gfx/gfx_basedef.h"

#include "graphicio/gfx/gfx_errors.h"

bool CheckPixelFormat(const TBitmap* Bitmap, TPixelFormat PixelFormat) {
  if (!Bitmap || Bitmap->PixelFormat() != PixelFormat) RaiseGFXError("Invalid Pixelformat");
  return true;
}
