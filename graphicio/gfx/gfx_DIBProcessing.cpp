#include "graphicio/gfx/gfx_DIBProcessing.h"

#include "graphicio/gfx/gfx_errors.h"

void QuantizeBitmap(TBitmap*, TBitmap*, TPaletteKind, TDitherKind, int32_t, HPALETTE) {
  throw GFXException("Colour reduction is not available");
}
