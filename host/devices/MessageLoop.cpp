#include "MessageLoop.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace orvix {

namespace {

uint64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// Virtual time starts well away from 0 so that a tick count taken at the
// start is not mistaken for "none".
constexpr uint64_t kVirtualStart = 1000000;

}  // namespace

MessageLoop::MessageLoop(ClockMode mode) : FMode(mode), FVirtualNow(kVirtualStart) {}

uint64_t MessageLoop::Now() const {
  if (FMode == ClockMode::Virtual) return FVirtualNow.load();
  return MonotonicUs() / 1000u;
}

void MessageLoop::SetVirtualNow(uint64_t ms) {
  if (FMode == ClockMode::Virtual) FVirtualNow.store(ms);
}

uint64_t MessageLoop::StartTimer(uint32_t intervalMs, Task task, const void* owner) {
  if (intervalMs == 0 || !task) return 0;
  const uint64_t id = FNextTimer++;
  FTimers[id] = Timer{intervalMs, Now() + intervalMs, std::move(task), owner};
  return id;
}

void MessageLoop::StopTimer(uint64_t id) { FTimers.erase(id); }

bool MessageLoop::NextDue(uint64_t& due) const {
  if (FTimers.empty()) return false;
  due = UINT64_MAX;
  for (const auto& [id, t] : FTimers) due = std::min(due, t.Due);
  return true;
}

void MessageLoop::Post(Task task, const void* owner) {
  {
    std::lock_guard<std::mutex> g(FLock);
    FPosted.push_back(Posted{std::move(task), owner});
  }
  FPostArrived.notify_all();
}

void MessageLoop::ForgetOwner(const void* owner) {
  {
    std::lock_guard<std::mutex> g(FLock);
    FPosted.erase(std::remove_if(FPosted.begin(), FPosted.end(),
                                 [owner](const Posted& p) { return p.Owner == owner; }),
                  FPosted.end());
  }
  for (auto it = FTimers.begin(); it != FTimers.end();) {
    if (it->second.Owner == owner) it = FTimers.erase(it);
    else ++it;
  }
}

bool MessageLoop::RunPosted() {
  // Only what was queued when the pass began: a handler that posts again
  // must not keep this pass going for ever.
  size_t count;
  {
    std::lock_guard<std::mutex> g(FLock);
    count = FPosted.size();
  }
  bool ran = false;
  for (size_t i = 0; i < count; ++i) {
    Posted p;
    {
      std::lock_guard<std::mutex> g(FLock);
      if (FPosted.empty()) break;
      p = std::move(FPosted.front());
      FPosted.pop_front();
    }
    ran = true;
    p.Run();
  }
  return ran;
}

bool MessageLoop::RunDueTimers() {
  const uint64_t now = Now();
  std::vector<std::pair<uint64_t, uint64_t>> due;  // (due time, id)
  for (const auto& [id, t] : FTimers)
    if (t.Due <= now) due.emplace_back(t.Due, id);
  std::sort(due.begin(), due.end());
  bool ran = false;
  for (const auto& [when, id] : due) {
    auto it = FTimers.find(id);
    // An earlier handler may have stopped or restarted this timer.
    if (it == FTimers.end() || it->second.Due > now) continue;
    Timer& t = it->second;
    t.Due += t.Interval;
    if (t.Due <= now) t.Due = now + t.Interval;  // no burst after a late loop
    Task run = t.Run;  // the handler may stop its own timer
    ran = true;
    run();
  }
  return ran;
}

bool MessageLoop::HasPosted() const {
  std::lock_guard<std::mutex> g(FLock);
  return !FPosted.empty();
}

void MessageLoop::WaitForPost(uint64_t untilMs) {
  std::unique_lock<std::mutex> g(FLock);
  const auto posted = [this] { return !FPosted.empty(); };
  if (untilMs == UINT64_MAX) {
    FPostArrived.wait(g, posted);
    return;
  }
  const uint64_t now = Now();
  if (untilMs <= now) return;
  FPostArrived.wait_for(g, std::chrono::milliseconds(untilMs - now), posted);
}

bool MessageLoop::ProcessMessages() {
  const bool ran = RunPosted();
  return RunDueTimers() || ran;
}

void MessageLoop::WaitMessage(bool clockMoves) {
  uint64_t due = UINT64_MAX;
  NextDue(due);
  if (due <= Now()) return;
  if (FMode == ClockMode::Virtual) {
    if (!clockMoves) due = UINT64_MAX;  // nothing comes due while the clock stands
    else if (due != UINT64_MAX) {
      // What was posted runs at the time it came, before the clock moves on.
      if (!HasPosted()) SetVirtualNow(due);
      return;
    }
  }
  WaitForPost(due);
}

void MessageLoop::RunFor(uint64_t ms) {
  const uint64_t target = Now() + ms;
  if (FMode == ClockMode::Virtual) {
    for (;;) {
      RunPosted();
      RunDueTimers();
      uint64_t due;
      if (!NextDue(due) || due > target) break;
      if (due > Now()) SetVirtualNow(due);
    }
    if (Now() < target) SetVirtualNow(target);
    RunPosted();
    RunDueTimers();
    return;
  }
  for (;;) {
    RunPosted();
    RunDueTimers();
    const uint64_t now = Now();
    if (now >= target) break;
    uint64_t until = target;
    uint64_t due;
    if (NextDue(due)) until = std::min(until, std::max(due, now + 1));
    WaitForPost(until);
  }
}

}  // namespace orvix
