#include "codecs/PNGImage.h"

DEFINE_GRAPHIC_CLASS(TPNGImage, TBitmap)

void TPNGImage::LoadFromStream(TStream&) { throw Exception("not supported yet"); }
void TPNGImage::SaveToStream(TStream&) { throw Exception("not supported yet"); }

void PNGImageInitialization() { TPicture::RegisterFileFormat("png", "Portable network graphics", TPNGImage::StaticClass()); }
void PNGImageFinalization() { TPicture::UnregisterGraphicClass(TPNGImage::StaticClass()); }
