#include "graphicio/GenericGraphic.h"

#include <memory>

#include "codecs/ImageFormats.h"
#include "codecs/PNGImage.h"
#include "common/Str_.h"
#include "platform/vcl/BmpCodec.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/SafeFile.h"
#include "platform/vcl/SysUtils.h"

DEFINE_GRAPHIC_CLASS(TGenericGraphic, TBitmap)

namespace {

struct GraphicExtension {
  const char* Extension;
  TGraphicClass (*Class)();
};

// Searched in this order; the first entry that matches wins.
const GraphicExtension GraphicExtensions[] = {
    {"jpg", TJPEGImage::StaticClass},       {"win", TTargaGraphic::StaticClass},
    {"vst", TTargaGraphic::StaticClass},    {"vda", TTargaGraphic::StaticClass},
    {"tiff", TTIFFGraphic::StaticClass},    {"tif", TTIFFGraphic::StaticClass},
    {"tga", TTargaGraphic::StaticClass},    {"sgi", TSGIGraphic::StaticClass},
    {"scr", TPCXGraphic::StaticClass},      {"rpf", TRLAGraphic::StaticClass},
    {"rle", TRLEGraphic::StaticClass},      {"rla", TRLAGraphic::StaticClass},
    {"rgba", TSGIGraphic::StaticClass},     {"rgb", TSGIGraphic::StaticClass},
    {"psd", TPSDGraphic::StaticClass},      {"ppm", TPPMGraphic::StaticClass},
    {"pgm", TPPMGraphic::StaticClass},      {"pbm", TPPMGraphic::StaticClass},
    {"pic", TAutodeskGraphic::StaticClass}, {"pcx", TPCXGraphic::StaticClass},
    {"pdd", TPSDGraphic::StaticClass},      {"pcd", TPCDGraphic::StaticClass},
    {"pcc", TPCXGraphic::StaticClass},      {"icb", TTargaGraphic::StaticClass},
    {"gif", TGIFGraphic::StaticClass},      {"dib", TBitmap::StaticClass},
    {"cut", TCUTGraphic::StaticClass},      {"cel", TAutodeskGraphic::StaticClass},
    {"bw", TSGIGraphic::StaticClass},       {"bmp", TBitmap::StaticClass},
    {"png", TPNGImage::StaticClass},
};

TGraphicClass ClassOrRaise(const std::string& FileName) {
  TGraphicClass cls = TGenericGraphic::FindGraphicClass(FileName);
  if (!cls) throw EInvalidGraphic("Unknown picture file extension (" + ExtractFileExt(FileName) + ")");
  return cls;
}

}  // namespace

TGraphicClass TGenericGraphic::FindGraphicClass(const std::string& FileName) {
  const std::string key = LowerCase(GetField(ExtractFileExt(FileName), ".", 2));
  for (const GraphicExtension& e : GraphicExtensions)
    if (key == e.Extension) return e.Class();
  return nullptr;
}

void TGenericGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
  LoadFromNamedStream(FileName, stream);
}

void TGenericGraphic::LoadFromNamedStream(const std::string& FileName, TStream& Stream) {
  TGraphicClass cls = ClassOrRaise(FileName);
  std::unique_ptr<TGraphic> g(cls->Create());
  g->LoadFromStream(Stream);
  // The decoded image becomes this one as it is: no second copy of it.
  if (auto* bitmap = dynamic_cast<TBitmap*>(g.get()))
    TakeImage(*bitmap);
  else if (auto* jpeg = dynamic_cast<TJPEGImage*>(g.get()))
    TakeImage(*jpeg->Bitmap());
  else
    Assign(g.get());
}

void TGenericGraphic::SaveToFile(const std::string& FileName) {
  ClassOrRaise(FileName);
  // Straight into the new file beside the target, which replaces the target
  // only once every byte is written: the encoded file is never held whole.
  TSafeFileStream file(FileName);
  TBufferedWriteStream buffered(file);
  SaveToNamedStream(FileName, buffered);
  buffered.Flush();
  file.Commit();
}

void TGenericGraphic::SaveToNamedStream(const std::string& FileName, TStream& Stream) {
  TGraphicClass cls = ClassOrRaise(FileName);
  const bool widen = FSaveWidened && PixelFormat() == pf24bit;
  // JPEG and TIFF keep no alpha (they write 24 and 32 bits alike), PNG and
  // BMP widen each row: the others need the widened image.
  const bool widensRows = cls == TPNGImage::StaticClass() || cls == TBitmap::StaticClass();
  if (widen && !widensRows && cls != TJPEGImage::StaticClass() && cls != TTIFFGraphic::StaticClass())
    SetPixelFormat(pf32bit);
  std::unique_ptr<TGraphic> g(cls->Create());
  if (cls == TJPEGImage::StaticClass()) {
    auto* jpeg = static_cast<TJPEGImage*>(g.get());
    // libjpeg would take the low byte (300 -> 44); the nearest valid quality
    // is what a script asking for 300 means.
    const int32_t q = SaveJPEGQuality < 1 ? 1 : SaveJPEGQuality > 100 ? 100 : SaveJPEGQuality;
    jpeg->SetCompressionQuality(uint8_t(q));
    jpeg->SetProgressiveEncoding(SaveJPEGProgressive);
  } else if (cls == TPNGImage::StaticClass()) {
    static_cast<TPNGImage*>(g.get())->SetInterlaced(SavePNGInterlaced);
    static_cast<TPNGImage*>(g.get())->SetWidenToAlpha(widen);
  }
  // The format class reads this bitmap's pixels where they are.
  if (auto* bitmap = dynamic_cast<TBitmap*>(g.get()))
    bitmap->ShareImage(*this);
  else if (cls == TJPEGImage::StaticClass())
    static_cast<TJPEGImage*>(g.get())->Bitmap()->ShareImage(*this);
  else
    g->Assign(this);
  const int64_t start = Stream.Position();
  if (widen && cls == TBitmap::StaticClass())
    WriteBMP(Stream, *static_cast<TBitmap*>(g.get()), true);
  else
    g->SaveToStream(Stream);
  if (Stream.Position() == start)
    throw EInvalidGraphic("Cannot save a picture as " + ExtractFileExt(FileName) + " data");
}
