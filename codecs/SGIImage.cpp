// The SGI reader.
#include "codecs/ImageFormats.h"

DEFINE_GRAPHIC_CLASS(TSGIGraphic, TBitmap)

void TSGIGraphic::LoadFromStream(TStream&) { throw Exception("not supported yet"); }

// No writer of its own: saving writes BMP data.
void TSGIGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
