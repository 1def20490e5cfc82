// The portable pixmap (PBM, PGM, PPM) reader.
#include "codecs/ImageFormats.h"

DEFINE_GRAPHIC_CLASS(TPPMGraphic, TBitmap)

void TPPMGraphic::LoadFromStream(TStream&) { throw Exception("not supported yet"); }

// No writer of its own: saving writes BMP data.
void TPPMGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
