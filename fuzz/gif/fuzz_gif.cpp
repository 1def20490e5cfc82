// The GIF reader on any bytes (a GIF cut off in its image data still loads,
// the rest being index 0: the harness's pixel limit keeps that cheap).
#include "codecs/ImageFormats.h"
#include "fuzz/FuzzHarness.h"

// A file that ends (";") before its first image is read as an empty bitmap.
template <>
constexpr bool fuzz::kMayBeEmpty<TGIFGraphic> = true;

ORVIX_FUZZ_GRAPHIC(TGIFGraphic)
