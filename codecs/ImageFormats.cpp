#include "codecs/ImageFormats.h"

int32_t SaveJPEGQuality = 90;
bool SaveJPEGProgressive = false;
bool SavePNGInterlaced = false;

DEFINE_GRAPHIC_CLASS(TRLEGraphic, TBitmap)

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
