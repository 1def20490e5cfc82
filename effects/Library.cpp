// The OrvixGraphicEffect library's load and unload routines: the modules
// start in the order they build on each other and stop in reverse.
#include <memory>

#include "effects/Bmp_.h"
#include "effects/OrvixGraphicEffectUnit.h"
#include "platform/dxlib/DXLib.h"
#include "platform/win/Screen.h"

namespace {

// This library's copy of the platform reads the host's screen: the host
// owns the one screen that every Xtra captures.
class THostScreenSource : public IScreenSource {
 public:
  explicit THostScreenSource(moa::IHostScreen* screen) : FScreen(screen) {}
  int Width() const override { return FScreen->Width(); }
  int Height() const override { return FScreen->Height(); }
  int BitsPerPixel() const override { return FScreen->BitsPerPixel(); }
  void Read(int x, int y, int w, int h, uint32_t* out) const override {
    FScreen->Read(x, y, w, h, out);
  }

 private:
  moa::IHostScreen* FScreen;
};

}  // namespace

void DXLibraryLoad() {
  if (moa::IHost* host = DXHost())
    if (moa::IHostScreen* screen = host->Screen())
      SetScreenSource(std::make_shared<THostScreenSource>(screen));
  BmpInitialization();
  OrvixGraphicEffectUnitInitialization();
  DXRegisterClass(TDXRegister::Record(), "{7D617DE3-627A-4623-9335-C97D1AF3AB14}");
}

void DXLibraryUnload() {
  OrvixGraphicEffectUnitFinalization();
  // The host's screen may go before this library's copy of the platform.
  SetScreenSource(MakeTestPatternScreen());
}
