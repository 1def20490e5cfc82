// The process's clock, its timers and its message loop, with a queue that
// other threads post into. On the real clock time is the system's monotonic
// clock; on the virtual clock it stands still until someone waits for time to
// pass (a script's wait, a recorder waiting for its stop) and then jumps to
// the next due timer, so what happens over seconds of timer time takes no
// wall time and comes out the same on every run.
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

  // One pass: the posts queued so far, then the timers that are due; true when
  // it ran anything. It never waits and never moves the clock, so a caller
  // that pumps between pieces of its own work (an encoder between chunks) is
  // not held up, and on the virtual clock its work takes no time.
  bool ProcessMessages();
  // Blocks until a pass has something to run: a post, or a timer that is due;
  // returns at once when there is one already. With clockMoves the caller
  // waits for time to pass, and the virtual clock jumps to the next due timer
  // instead of waiting for it. Without, the caller waits for another thread
  // (a worker's post) and the virtual clock stays where it is: that thread's
  // work takes no time on it. On the virtual clock with no timer to jump to,
  // only a post ends the wait. Host's thread only.
  void WaitMessage(bool clockMoves);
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
  bool HasPosted() const;
  // Until a post comes or the clock reads untilMs; UINT64_MAX: until a post.
  void WaitForPost(uint64_t untilMs);

  const ClockMode FMode;
  std::atomic<uint64_t> FVirtualNow;
  std::map<uint64_t, Timer> FTimers;  // host's thread only
  uint64_t FNextTimer = 1;
  mutable std::mutex FLock;  // guards FPosted
  std::condition_variable FPostArrived;
  std::deque<Posted> FPosted;
};

}  // namespace orvix
