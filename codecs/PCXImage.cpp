// The ZSoft PCX reader.
#include "codecs/ImageFormats.h"

DEFINE_GRAPHIC_CLASS(TPCXGraphic, TBitmap)

void TPCXGraphic::LoadFromStream(TStream&) { throw Exception("not supported yet"); }

// No writer: saving writes no bytes.
void TPCXGraphic::SaveToStream(TStream&) {}
