// The process's clock, its timers and its message loop, with a queue that
// other threads post into. On the real clock time is the system's monotonic
// clock; on the virtual clock it stands still until the loop is idle and then
// jumps to the next due timer, so what happens over seconds of timer time
// takes no wall time and comes out the same on every run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <atomic>

namespace orvix {

enum class ClockMode { Real, Virtual };

class MessageLoop {
 public:
  using Task = std::function<void()>;

  explicit MessageLoop(ClockMode mode);
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  ClockMode Mode() const { return FMode; }
  // Milliseconds on the clock; the tick count is its low 32 bits.
  uint64_t Now() const;
  // Virtual clock only: sets the time without running anything.
  void SetVirtualNow(uint64_t ms);

  // Periodic timers; the task runs only from inside the loop.
  uint64_t StartTimer(uint32_t intervalMs, Task task, const void* owner);
  void StopTimer(uint64_t id);
  bool HasTimer(uint64_t id) const { return FTimers.count(id) != 0; }
  size_t TimerCount() const { return FTimers.size(); }
  // The earliest due time of any timer; false when there is none.
  bool NextDue(uint64_t& due) const;

  // Any thread.
  void Post(Task task, const void* owner);
  void ForgetOwner(const void* owner);

  // One pass: the posts queued so far, then the timers that are due. When that
  // found nothing to do, the virtual clock moves to the next due timer and runs
  // it; the real clock naps briefly when the caller spins on the loop.
  void ProcessMessages();
  // Runs the loop for ms milliseconds of clock time (a script's wait). The real
  // clock sleeps while nothing is due.
  void RunFor(uint64_t ms);

 private:
  struct Timer {
    uint32_t Interval;
    uint64_t Due;
    Task Run;
    const void* Owner;
  };
  struct Posted {
    Task Run;
    const void* Owner;
  };

  bool RunPosted();
  bool RunDueTimers();
  void WaitForPost(uint64_t untilMs);

  const ClockMode FMode;
  std::atomic<uint64_t> FVirtualNow;
  std::map<uint64_t, Timer> FTimers;  // host's thread only
  uint64_t FNextTimer = 1;
  mutable std::mutex FLock;  // guards FPosted
  std::condition_variable FPostArrived;
  std::deque<Posted> FPosted;
  uint64_t FLastIdleUs = 0;
};

}  // namespace orvix
