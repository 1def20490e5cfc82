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
  // host's thread; returns without waiting for anything to come.
  void ProcessMessages();
};

extern TApplication* const Application;

// A window that only receives messages, each handed to method. Messages the
// method does not handle should go to DefWindowProc.
HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND window);
