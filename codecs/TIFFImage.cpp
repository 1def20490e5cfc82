// The TIFF reader and writer.
#include "codecs/ImageFormats.h"

DEFINE_GRAPHIC_CLASS(TTIFFGraphic, TBitmap)

void TTIFFGraphic::LoadFromStream(TStream&) { throw Exception("not supported yet"); }

void TTIFFGraphic::SaveToStream(TStream&) { throw Exception("not supported yet"); }
