// The tick count, the message loop and message windows of this copy of the
// platform. They all belong to the host's devices (one clock for the whole
// process); without devices the tick count is the system's own monotonic
// clock and nothing is ever posted or due.
#include <time.h>

#include <map>

#include "MMSystem.h"
#include "moa/Moa.h"

namespace {

moa::IHost* gHost = nullptr;
moa::IHostDevices* gInstalled = nullptr;

// What a message window is: its procedure, and nothing else.
struct MessageWindow {
  TWindowProc Proc;
  void* Context;
};

// Only the host's thread creates, destroys or dispatches to windows.
std::map<uintptr_t, MessageWindow>& Windows() {
  static std::map<uintptr_t, MessageWindow> windows;
  return windows;
}
uintptr_t gNextWindow = 1;

struct PostedMessage {
  uintptr_t Window;
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
};

void DeliverPosted(void* context) {
  PostedMessage* m = static_cast<PostedMessage*>(context);
  PostedMessage copy = *m;
  delete m;
  SendMessage(reinterpret_cast<HWND>(copy.Window), copy.Message, copy.WParam, copy.LParam);
}

}  // namespace

void SetPlatformHost(moa::IHost* host) { gHost = host; }

moa::IHost* PlatformHost() { return gHost; }

void SetPlatformDevices(moa::IHostDevices* devices) { gInstalled = devices; }

moa::IHostDevices* PlatformDevices() {
  if (gInstalled) return gInstalled;
  return gHost ? gHost->Devices() : nullptr;
}

const void* PlatformOwner() {
  static const char tag = 0;
  return &tag;
}

DWORD GetTickCount() {
  if (moa::IHostDevices* d = PlatformDevices()) return d->TickCount();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return DWORD(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

bool ProcessPlatformMessages() {
  moa::IHostDevices* d = PlatformDevices();
  return d && d->ProcessMessages();
}

bool WaitPlatformMessage(bool clockMoves) {
  moa::IHostDevices* d = PlatformDevices();
  if (!d) return false;
  d->WaitMessage(clockMoves);
  return true;
}

HWND CreateMessageWindow(TWindowProc proc, void* context) {
  const uintptr_t id = gNextWindow++;
  Windows()[id] = MessageWindow{proc, context};
  return reinterpret_cast<HWND>(id);
}

BOOL DestroyMessageWindow(HWND window) {
  return Windows().erase(reinterpret_cast<uintptr_t>(window)) ? TRUE : FALSE;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  moa::IHostDevices* d = PlatformDevices();
  if (!d || !window) return FALSE;
  d->Post(&DeliverPosted,
          new PostedMessage{reinterpret_cast<uintptr_t>(window), message, wParam, lParam},
          PlatformOwner());
  return TRUE;
}

void* MessageWindowContext(HWND window) {
  auto it = Windows().find(reinterpret_cast<uintptr_t>(window));
  return it == Windows().end() ? nullptr : it->second.Context;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& windows = Windows();
  auto it = windows.find(reinterpret_cast<uintptr_t>(window));
  if (it == windows.end()) return 0;
  const MessageWindow w = it->second;  // the procedure may destroy its window
  return w.Proc ? w.Proc(w.Context, message, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
