// The Dr. Halo CUT reader.
#include "codecs/ImageFormats.h"

DEFINE_GRAPHIC_CLASS(TCUTGraphic, TBitmap)

void TCUTGraphic::LoadFromStream(TStream&) { throw Exception("not supported yet"); }

// No writer of its own: saving writes BMP data.
void TCUTGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
