// The Autodesk reader on any bytes.
#include "codecs/ImageFormats.h"
#include "fuzz/FuzzHarness.h"

ORVIX_FUZZ_GRAPHIC(TAutodeskGraphic)
