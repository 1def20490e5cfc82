// The Wavefront RLA reader.
#include "codecs/ImageFormats.h"

DEFINE_GRAPHIC_CLASS(TRLAGraphic, TBitmap)

void TRLAGraphic::LoadFromStream(TStream&) { throw Exception("not supported yet"); }

// No writer of its own: saving writes BMP data.
void TRLAGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
