// The Truevision Targa reader and writer.
#include "codecs/ImageFormats.h"

DEFINE_GRAPHIC_CLASS(TTargaGraphic, TBitmap)

void TTargaGraphic::LoadFromStream(TStream&) { throw Exception("not supported yet"); }

void TTargaGraphic::SaveToStream(TStream&) { throw Exception("not supported yet"); }
