// TTimer: a periodic timer whose handler runs from the host's message loop.
#pragma once

#include <cstdint>

#include "Classes.h"

class TTimer : public TComponent {
 public:
  // Enabled with an interval of 1000 ms and no handler, so not yet armed.
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  const char* ClassName() const override { return "TTimer"; }

  // The timer is armed while it is enabled with a non-zero interval and a
  // handler. Setting Enabled or Interval to the value it already has changes
  // nothing; a real change rearms the timer, so its next firing is a full
  // interval away. Changing the handler of an armed timer keeps its rhythm.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent handler);

  bool Armed() const { return FTimer != 0; }

 protected:
  virtual void Timer();  // calls OnTimer with the timer as sender

 private:
  static void Fire(void* self);
  void UpdateTimer();
  void Disarm();

  bool FEnabled = true;
  uint32_t FInterval = 1000;
  TNotifyEvent FOnTimer;
  uint64_t FTimer = 0;
};
