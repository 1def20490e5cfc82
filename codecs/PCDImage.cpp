// The Kodak Photo-CD reader.
#include "codecs/ImageFormats.h"

DEFINE_GRAPHIC_CLASS(TPCDGraphic, TBitmap)

void TPCDGraphic::LoadFromStream(TStream&) { throw Exception("not supported yet"); }

// No writer: saving writes no bytes.
void TPCDGraphic::SaveToStream(TStream&) {}
