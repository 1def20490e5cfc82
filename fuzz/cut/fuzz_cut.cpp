// The Dr. Halo CUT reader on any bytes, from a stream alone (no palette file).
#include "codecs/ImageFormats.h"
#include "fuzz/FuzzHarness.h"

ORVIX_FUZZ_GRAPHIC(TCUTGraphic)
