// The application object of the platform runtime (its message loop) and
// hidden message windows whose procedure is a method of their owner.
#pragma once

#include <functional>

#include "Classes.h"
#include "platform/win/MMSystem.h"

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};
using TWndMethod = std::function<void(TMessage& message)>;

class TApplication {
 public:
  // Runs the messages posted so far and the timers that are due, on the
  // host's thread; returns without waiting for anything to come, and leaves
  // the clock where it is.
  void ProcessMessages();
  // Runs what ProcessMessages would; when that is nothing, waits for the next
  // message or timer, and on the virtual clock moves the clock to the next
  // due timer. For a caller that waits for time to pass.
  void HandleMessage();
  // Waits until a message is posted to the host's thread, or a timer comes
  // due on the real clock; the virtual clock does not move. For a caller
  // that waits for another thread's work. False at once when there is no
  // message loop to wait on.
  bool WaitForPost();
};

extern TApplication* const Application;

// A window that only receives messages, each handed to method. Messages the
// method does not handle should go to DefWindowProc.
HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND window);
