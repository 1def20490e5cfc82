// The GIF reader.
#include "codecs/ImageFormats.h"

DEFINE_GRAPHIC_CLASS(TGIFGraphic, TBitmap)

void TGIFGraphic::LoadFromStream(TStream&) { throw Exception("not supported yet"); }

// No writer of its own: saving writes BMP data.
void TGIFGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
