#include "Forms.h"

namespace {

TApplication gApplication;

LRESULT CallMethod(void* context, UINT message, WPARAM wParam, LPARAM lParam) {
  TMessage m{message, wParam, lParam, 0};
  (*static_cast<TWndMethod*>(context))(m);
  return m.Result;
}

}  // namespace

TApplication* const Application = &gApplication;

void TApplication::ProcessMessages() { ProcessPlatformMessages(); }

void TApplication::HandleMessage() {
  if (!ProcessPlatformMessages()) WaitPlatformMessage(true);
}

bool TApplication::WaitForPost() { return WaitPlatformMessage(false); }

HWND AllocateHWnd(TWndMethod method) {
  return CreateMessageWindow(&CallMethod, new TWndMethod(std::move(method)));
}

void DeallocateHWnd(HWND window) {
  if (!window) return;
  // The procedure's context goes with the window.
  void* context = MessageWindowContext(window);
  DestroyMessageWindow(window);
  delete static_cast<TWndMethod*>(context);
}
