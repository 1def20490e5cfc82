#include "codecs/ImageFormats.h"

int32_t SaveJPEGQuality = 90;
bool SaveJPEGProgressive = false;
bool SavePNGInterlaced = false;

DEFINE_GRAPHIC_CLASS(TTargaGraphic, TBitmap)
DEFINE_GRAPHIC_CLASS(TTIFFGraphic, TBitmap)
DEFINE_GRAPHIC_CLASS(TSGIGraphic, TBitmap)
DEFINE_GRAPHIC_CLASS(TPCXGraphic, TBitmap)
DEFINE_GRAPHIC_CLASS(TPCDGraphic, TBitmap)
DEFINE_GRAPHIC_CLASS(TPPMGraphic, TBitmap)
DEFINE_GRAPHIC_CLASS(TAutodeskGraphic, TBitmap)
DEFINE_GRAPHIC_CLASS(TGIFGraphic, TBitmap)
DEFINE_GRAPHIC_CLASS(TCUTGraphic, TBitmap)
DEFINE_GRAPHIC_CLASS(TRLAGraphic, TBitmap)
DEFINE_GRAPHIC_CLASS(TPSDGraphic, TBitmap)
DEFINE_GRAPHIC_CLASS(TRLEGraphic, TBitmap)

namespace {

[[noreturn]] void NotYet() { throw Exception("not supported yet"); }

}  // namespace

// Readers of the formats that have not landed yet.
void TTargaGraphic::LoadFromStream(TStream&) { NotYet(); }
void TTIFFGraphic::LoadFromStream(TStream&) { NotYet(); }
void TSGIGraphic::LoadFromStream(TStream&) { NotYet(); }
void TPCXGraphic::LoadFromStream(TStream&) { NotYet(); }
void TPCDGraphic::LoadFromStream(TStream&) { NotYet(); }
void TPPMGraphic::LoadFromStream(TStream&) { NotYet(); }
void TAutodeskGraphic::LoadFromStream(TStream&) { NotYet(); }
void TGIFGraphic::LoadFromStream(TStream&) { NotYet(); }
void TCUTGraphic::LoadFromStream(TStream&) { NotYet(); }
void TRLAGraphic::LoadFromStream(TStream&) { NotYet(); }
void TPSDGraphic::LoadFromStream(TStream&) { NotYet(); }

// Targa and TIFF have writers of their own (not landed yet).
void TTargaGraphic::SaveToStream(TStream&) { NotYet(); }
void TTIFFGraphic::SaveToStream(TStream&) { NotYet(); }
// The PCX family and Photo-CD have no writer: saving writes no bytes.
void TPCXGraphic::SaveToStream(TStream&) {}
void TPCDGraphic::SaveToStream(TStream&) {}
// The other readers have no writer of their own: they save BMP data.
void TSGIGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
void TPPMGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
void TAutodeskGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
void TGIFGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
void TCUTGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
void TRLAGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }
void TPSDGraphic::SaveToStream(TStream& s) { TBitmap::SaveToStream(s); }

namespace {

struct Registration {
  const char* Extension;
  const char* Description;
  TGraphicClass (*Class)();
};

const Registration kRegistrations[] = {
    {"win", "Truevision images", TTargaGraphic::StaticClass},
    {"vst", "Truevision images", TTargaGraphic::StaticClass},
    {"vda", "Truevision images", TTargaGraphic::StaticClass},
    {"tiff", "TIFF images", TTIFFGraphic::StaticClass},
    {"tif", "TIFF images", TTIFFGraphic::StaticClass},
    {"tga", "Truevision images", TTargaGraphic::StaticClass},
    {"sgi", "SGI true color images", TSGIGraphic::StaticClass},
    {"scr", "Word 5.x screen capture images", TPCXGraphic::StaticClass},
    {"rpf", "SGI Wavefront images", TRLAGraphic::StaticClass},
    {"rle", "Windows bitmap", TBitmap::StaticClass},
    {"rla", "SGI Wavefront images", TRLAGraphic::StaticClass},
    {"rgba", "SGI true color images", TSGIGraphic::StaticClass},
    {"rgb", "SGI true color images", TSGIGraphic::StaticClass},
    {"psd", "Photoshop images", TPSDGraphic::StaticClass},
    {"ppm", "Portable pixel map images", TPPMGraphic::StaticClass},
    {"pgm", "Portable grayscale images", TPPMGraphic::StaticClass},
    {"pbm", "Portable b&w images", TPPMGraphic::StaticClass},
    {"pic", "Autodesk images", TAutodeskGraphic::StaticClass},
    {"pcx", "ZSoft PCX images", TPCXGraphic::StaticClass},
    {"pdd", "Photoshop images", TPSDGraphic::StaticClass},
    {"pcd", "Kodak Photo-CD images", TPCDGraphic::StaticClass},
    {"pcc", "ZSoft PCC images", TPCXGraphic::StaticClass},
    {"icb", "Truevision images", TTargaGraphic::StaticClass},
    {"gif", "CompuServe images", TGIFGraphic::StaticClass},
    {"dib", "Windows bitmap", TBitmap::StaticClass},
    {"cut", "Dr. Halo images", TCUTGraphic::StaticClass},
    {"cel", "Autodesk images", TAutodeskGraphic::StaticClass},
    {"bw", "SGI black/white images", TSGIGraphic::StaticClass},
};

}  // namespace

void ImageFormatsInitialization() {
  for (const Registration& r : kRegistrations)
    TPicture::RegisterFileFormat(r.Extension, r.Description, r.Class());
  SaveJPEGQuality = 90;
  SaveJPEGProgressive = false;
  SavePNGInterlaced = false;
}

void ImageFormatsFinalization() {
  for (TGraphicClass cls :
       {TTargaGraphic::StaticClass(), TTIFFGraphic::StaticClass(), TSGIGraphic::StaticClass(),
        TPCXGraphic::StaticClass(), TAutodeskGraphic::StaticClass(), TPCDGraphic::StaticClass(),
        TPPMGraphic::StaticClass(), TCUTGraphic::StaticClass(), TGIFGraphic::StaticClass(),
        TRLAGraphic::StaticClass(), TPSDGraphic::StaticClass()})
    TPicture::UnregisterGraphicClass(cls);
}
