// The picture class's list of file formats as the OrvixGraphicIO library's
// load routine leaves it, and as its unload routine leaves it: every entry,
// in order. A program of its own, so that the list starts empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/ImageFormats.h"
#include "codecs/PNGImage.h"
#include "platform/dxlib/DXLib.h"
#include "platform/vcl/Graphics.h"

namespace {

struct Entry {
  std::string Extension;
  std::string Description;
  TGraphicClass Class;
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.Extension << ", " << e.Description << ", " << (e.Class ? e.Class->Name : "null") << "}";
}

std::vector<Entry> Registered() {
  std::vector<Entry> out;
  for (const auto& f : TPicture::FileFormats()) out.push_back({f.Extension, f.Description, f.GraphicClass});
  return out;
}

TEST(FormatRegistration, StartUpRegistersEveryFormatInOrderAndShutDownWithdrawsTheClasses) {
  ASSERT_TRUE(TPicture::FileFormats().empty());
  SaveJPEGQuality = 7;
  SaveJPEGProgressive = true;
  SavePNGInterlaced = true;

  DXLibraryLoad();

  const TGraphicClass targa = TTargaGraphic::StaticClass(), tiff = TTIFFGraphic::StaticClass(),
                      sgi = TSGIGraphic::StaticClass(), pcx = TPCXGraphic::StaticClass(),
                      rla = TRLAGraphic::StaticClass(), bmp = TBitmap::StaticClass(),
                      psd = TPSDGraphic::StaticClass(), ppm = TPPMGraphic::StaticClass(),
                      autodesk = TAutodeskGraphic::StaticClass(), pcd = TPCDGraphic::StaticClass(),
                      gif = TGIFGraphic::StaticClass(), cut = TCUTGraphic::StaticClass();
  const std::vector<Entry> afterStartUp = {
      // The PNG module starts first and registers its own class.
      {"png", "Portable Graphics Network", TPNGImage::StaticClass()},
      {"win", "Truevision images", targa},
      {"vst", "Truevision images", targa},
      {"vda", "Truevision images", targa},
      {"tiff", "TIFF images", tiff},
      {"tif", "TIFF images", tiff},
      {"tga", "Truevision images", targa},
      {"sgi", "SGI true color images", sgi},
      {"scr", "Word 5.x screen capture images", pcx},
      {"rpf", "SGI Wavefront images", rla},
      {"rle", "Windows bitmap", bmp},
      {"rla", "SGI Wavefront images", rla},
      {"rgba", "SGI true color images", sgi},
      {"rgb", "SGI true color images", sgi},
      {"psd", "Photoshop images", psd},
      {"ppm", "Portable pixel map images", ppm},
      {"pgm", "Portable grayscale images", ppm},
      {"pbm", "Portable b&w images", ppm},
      {"pic", "Autodesk images", autodesk},
      {"pcx", "ZSoft PCX images", pcx},
      {"pdd", "Photoshop images", psd},
      {"pcd", "Kodak Photo-CD images", pcd},
      {"pcc", "ZSoft PCC images", pcx},
      {"icb", "Truevision images", targa},
      {"gif", "CompuServe images", gif},
      {"dib", "Windows bitmap", bmp},
      {"cut", "Dr. Halo images", cut},
      {"cel", "Autodesk images", autodesk},
      {"bw", "SGI black/white images", sgi},
  };
  EXPECT_EQ(Registered(), afterStartUp);
  // The save options get their start values at start-up, whatever they held.
  EXPECT_EQ(SaveJPEGQuality, 90);
  EXPECT_FALSE(SaveJPEGProgressive);
  EXPECT_FALSE(SavePNGInterlaced);

  DXLibraryUnload();

  // The platform bitmap's two entries are not the codec module's to take back.
  const std::vector<Entry> afterShutDown = {
      {"rle", "Windows bitmap", bmp},
      {"dib", "Windows bitmap", bmp},
  };
  EXPECT_EQ(Registered(), afterShutDown);
}

}  // namespace
