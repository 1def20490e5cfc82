// The Photoshop reader.
#include "codecs/ImageFormats.h"

DEFINE_GRAPHIC_CLASS(TPSDGraphic, TBitmap)

void TPSDGraphic::LoadFromStream(TStream&) { throw Exception("not supported yet"); }

// No writer of its own: saving writes BMP data.
void TPSDGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
