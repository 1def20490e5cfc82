// The services every Xtra's copy of the platform takes from the host that
// loaded it: the screen that GetDC(0) reads, the answers to modal dialogs,
// and, on the way out, the host forgetting this library's timers and posts.
#include <memory>

#include "DXLib.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/MMSystem.h"
#include "platform/win/Screen.h"

namespace {

class THostScreenSource : public IScreenSource {
 public:
  explicit THostScreenSource(moa::IHostScreen* screen) : FScreen(screen) {}
  int Width() const override { return FScreen->Width(); }
  int Height() const override { return FScreen->Height(); }
  int BitsPerPixel() const override { return FScreen->BitsPerPixel(); }
  void Read(int x, int y, int w, int h, uint32_t* out) const override { FScreen->Read(x, y, w, h, out); }

 private:
  moa::IHostScreen* FScreen;
};

}  // namespace

void DXBindHostServices(moa::IHost* host) {
  if (!host) return;
  if (moa::IHostScreen* screen = host->Screen()) SetScreenSource(std::make_shared<THostScreenSource>(screen));
  SetDialogAnswerer([host](const std::string& msg, TMsgDlgType, TMsgDlgButtons buttons) {
    return host->AnswerDialog(msg, int(buttons));
  });
}

void DXUnbindHostServices() {
  // The host's objects may go before this library's copy of the platform.
  SetScreenSource(nullptr);
  SetDialogAnswerer(nullptr);
  if (moa::IHostDevices* devices = PlatformDevices()) devices->ForgetOwner(PlatformOwner());
}
