// The Autodesk reader.
#include "codecs/ImageFormats.h"

DEFINE_GRAPHIC_CLASS(TAutodeskGraphic, TBitmap)

void TAutodeskGraphic::LoadFromStream(TStream&) { throw Exception("not supported yet"); }

// No writer of its own: saving writes BMP data.
void TAutodeskGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
