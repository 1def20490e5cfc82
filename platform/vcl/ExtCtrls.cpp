#include "ExtCtrls.h"

#include "moa/Moa.h"
#include "platform/win/MMSystem.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() { Disarm(); }

void TTimer::Fire(void* self) { static_cast<TTimer*>(self)->Timer(); }

void TTimer::Timer() {
  if (FOnTimer) FOnTimer(this);
}

void TTimer::Disarm() {
  if (FTimer == 0) return;
  if (moa::IHostDevices* d = PlatformDevices()) d->StopTimer(FTimer);
  FTimer = 0;
}

void TTimer::UpdateTimer() {
  Disarm();
  if (!FEnabled || FInterval == 0 || !FOnTimer) return;
  // Without devices there is no message loop that could ever fire it.
  if (moa::IHostDevices* d = PlatformDevices())
    FTimer = d->StartTimer(FInterval, &TTimer::Fire, this, PlatformOwner());
}

void TTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  UpdateTimer();
}

void TTimer::SetInterval(uint32_t value) {
  if (value == FInterval) return;
  FInterval = value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  const bool had = bool(FOnTimer);
  FOnTimer = std::move(handler);
  if (had != bool(FOnTimer)) UpdateTimer();
}
