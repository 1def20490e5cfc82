// The clock, timers and message loop: the device's own rules and the
// platform's TTimer, Application.ProcessMessages, HandleMessage, WaitForPost
// and message windows over it. A pump never waits and never moves the clock;
// only a wait does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/devices/Devices.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/win/MMSystem.h"

namespace {

class PlatformLoop : public ::testing::Test {
 protected:
  void SetUp() override { SetPlatformDevices(&devices); }
  void TearDown() override { SetPlatformDevices(nullptr); }
  orvix::Devices devices{orvix::ClockMode::Virtual};
};

// Collects the tick count at each firing of a timer.
struct Firings {
  std::vector<DWORD> ticks;
  TNotifyEvent Handler() {
    return [this](TObject*) { ticks.push_back(GetTickCount()); };
  }
};

TEST_F(PlatformLoop, TickCountIsTheDevicesClock) {
  const DWORD t0 = GetTickCount();
  devices.RunFor(1234);
  EXPECT_EQ(GetTickCount() - t0, 1234u);
  EXPECT_EQ(devices.TickCount(), GetTickCount());
}

TEST_F(PlatformLoop, TickCountWrapsModulo32Bits) {
  devices.Loop().SetVirtualNow(0xFFFFFF00ull);
  TTimer timer(nullptr);
  Firings f;
  timer.SetInterval(0x80);
  timer.SetOnTimer(f.Handler());
  devices.RunFor(0x200);
  ASSERT_EQ(f.ticks.size(), 4u);
  EXPECT_EQ(f.ticks[0], 0xFFFFFF80u);
  EXPECT_EQ(f.ticks[1], 0x00000000u);
  EXPECT_EQ(f.ticks[3], 0x00000100u);
  EXPECT_EQ(f.ticks[1] - f.ticks[0], 0x80u);  // unsigned differences survive the wrap
}

TEST_F(PlatformLoop, TimerIsPeriodicAndFiresOnlyInsideTheLoop) {
  TTimer timer(nullptr);
  Firings f;
  const DWORD t0 = GetTickCount();
  timer.SetInterval(100);
  timer.SetOnTimer(f.Handler());
  ASSERT_TRUE(timer.Armed());
  // Time passing alone runs nothing: handlers run only from the loop.
  devices.Loop().SetVirtualNow(devices.Loop().Now() + 350);
  EXPECT_TRUE(f.ticks.empty());
  devices.Loop().SetVirtualNow(devices.Loop().Now() - 350);
  devices.RunFor(1000);
  ASSERT_EQ(f.ticks.size(), 10u);
  for (size_t i = 0; i < f.ticks.size(); ++i) EXPECT_EQ(f.ticks[i] - t0, 100u * (i + 1)) << i;
}

TEST_F(PlatformLoop, ArmedOnlyWhenEnabledWithIntervalAndHandler) {
  struct Case {
    const char* name;
    bool enabled;
    uint32_t interval;
    bool handler;
    bool armed;
  };
  const Case cases[] = {
      {"all three", true, 50, true, true},
      {"disabled", false, 50, true, false},
      {"interval 0", true, 0, true, false},
      {"no handler", true, 50, false, false},
  };
  for (const Case& c : cases) {
    TTimer timer(nullptr);
    Firings f;
    timer.SetEnabled(c.enabled);
    timer.SetInterval(c.interval);
    if (c.handler) timer.SetOnTimer(f.Handler());
    EXPECT_EQ(timer.Armed(), c.armed) << c.name;
    devices.RunFor(500);
    EXPECT_EQ(!f.ticks.empty(), c.armed) << c.name;
  }
}

TEST_F(PlatformLoop, NewTimerIsEnabledWithOneSecond) {
  TTimer timer(nullptr);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_FALSE(timer.Armed());
}

// Each case: after 250 ms of a 100 ms timer (fired at 100 and 200), do
// something, then see when it fires next (ms after the start).
TEST_F(PlatformLoop, RestartOnlyOnAChange) {
  struct Case {
    const char* name;
    std::function<void(TTimer&, Firings&)> act;
    std::vector<DWORD> expected;  // firings after the act, up to 600 ms
  };
  const std::vector<Case> cases = {
      {"same interval keeps the rhythm", [](TTimer& t, Firings&) { t.SetInterval(100); },
       {300, 400, 500, 600}},
      {"enabling an enabled timer keeps the rhythm", [](TTimer& t, Firings&) { t.SetEnabled(true); },
       {300, 400, 500, 600}},
      {"new interval restarts from now", [](TTimer& t, Firings&) { t.SetInterval(150); },
       {400, 550}},
      {"disable then enable restarts from now",
       [](TTimer& t, Firings&) {
         t.SetEnabled(false);
         t.SetEnabled(true);
       },
       {350, 450, 550}},
      {"a new handler keeps the rhythm",
       [](TTimer& t, Firings& f) { t.SetOnTimer([&f](TObject*) { f.ticks.push_back(GetTickCount() + 0); }); },
       {300, 400, 500, 600}},
      {"no handler disarms", [](TTimer& t, Firings&) { t.SetOnTimer(nullptr); }, {}},
      {"interval 0 disarms", [](TTimer& t, Firings&) { t.SetInterval(0); }, {}},
  };
  for (const Case& c : cases) {
    TTimer timer(nullptr);
    Firings f;
    const DWORD t0 = GetTickCount();
    timer.SetInterval(100);
    timer.SetOnTimer(f.Handler());
    devices.RunFor(250);
    ASSERT_EQ(f.ticks.size(), 2u) << c.name;
    f.ticks.clear();
    c.act(timer, f);
    devices.RunFor(350);
    std::vector<DWORD> got;
    for (DWORD t : f.ticks) got.push_back(t - t0);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(PlatformLoop, OneShotHandlerDisablesItself) {
  TTimer timer(nullptr);
  int fired = 0;
  timer.SetEnabled(false);
  timer.SetInterval(500);
  timer.SetOnTimer([&](TObject* sender) {
    ++fired;
    EXPECT_EQ(sender, &timer);
    timer.SetEnabled(false);
  });
  timer.SetEnabled(true);
  devices.RunFor(3000);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.Armed());
}

TEST_F(PlatformLoop, FreedTimerNeverFires) {
  Firings f;
  {
    TTimer timer(nullptr);
    timer.SetInterval(10);
    timer.SetOnTimer(f.Handler());
  }
  devices.RunFor(100);
  EXPECT_TRUE(f.ticks.empty());
  EXPECT_EQ(devices.Loop().TimerCount(), 0u);
}

TEST_F(PlatformLoop, OwnedTimerGoesWithItsOwner) {
  auto* owner = new TComponent(nullptr);
  auto* timer = new TTimer(owner);
  Firings f;
  timer->SetInterval(10);
  timer->SetOnTimer(f.Handler());
  EXPECT_EQ(owner->ComponentCount(), 1);
  delete owner;
  devices.RunFor(100);
  EXPECT_TRUE(f.ticks.empty());
}

TEST_F(PlatformLoop, IdlePumpReturnsWithoutMovingTheClock) {
  TTimer timer(nullptr);
  Firings f;
  const DWORD t0 = GetTickCount();
  timer.SetInterval(500);
  timer.SetOnTimer(f.Handler());
  // An encoder pumps after every chunk: however often, the timer's time never
  // comes from pumping alone.
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(devices.ProcessMessages());
  Application->ProcessMessages();
  EXPECT_TRUE(f.ticks.empty());
  EXPECT_EQ(GetTickCount(), t0);
  // A pump that finds the timer due runs it, and the clock stays.
  devices.Loop().SetVirtualNow(devices.Loop().Now() + 500);
  EXPECT_TRUE(devices.ProcessMessages());
  ASSERT_EQ(f.ticks.size(), 1u);
  EXPECT_EQ(f.ticks[0] - t0, 500u);
  EXPECT_FALSE(devices.ProcessMessages());
  EXPECT_EQ(GetTickCount() - t0, 500u);
}

TEST_F(PlatformLoop, IdleProcessMessagesWithoutTimersLeavesTheClock) {
  const DWORD t0 = GetTickCount();
  Application->ProcessMessages();
  EXPECT_EQ(GetTickCount(), t0);
}

TEST_F(PlatformLoop, HandleMessageWaitsForTheNextTimer) {
  // A wait loop of the kind "wait while stopping" ends as soon as the timer
  // has done its work, whatever the interval, and the clock stops there.
  bool stopping = true;
  const DWORD t0 = GetTickCount();
  TTimer stop(nullptr);
  stop.SetInterval(2000);
  stop.SetOnTimer([&](TObject*) { stopping = false; });
  int pumps = 0;
  while (stopping && pumps < 100) {
    Application->HandleMessage();
    ++pumps;
  }
  EXPECT_FALSE(stopping);
  EXPECT_LE(pumps, 5);
  EXPECT_EQ(GetTickCount() - t0, 2000u);
}

TEST_F(PlatformLoop, HandleMessageRunsDueTimersBeforeTheClockMoves) {
  TTimer a(nullptr), b(nullptr);
  std::vector<char> order;
  const DWORD t0 = GetTickCount();
  a.SetInterval(300);
  a.SetOnTimer([&](TObject*) { order.push_back('a'); });
  b.SetInterval(200);
  b.SetOnTimer([&](TObject*) { order.push_back('b'); });
  std::vector<DWORD> clock;
  for (int i = 0; i < 6; ++i) {
    Application->HandleMessage();
    clock.push_back(GetTickCount() - t0);
  }
  // Wait (to 200), run b, wait (to 300), run a, wait (to 400), run b.
  EXPECT_EQ(std::string(order.begin(), order.end()), "bab");
  EXPECT_EQ(clock, (std::vector<DWORD>{200, 200, 300, 300, 400, 400}));
}

// Each case: a 500 ms timer started at t0, something queued or due, then
// one WaitMessage: where the clock stands after it, and whether a pass then
// runs the post and fires the timer. A wait runs nothing itself.
TEST_F(PlatformLoop, WaitMessageReturnsAtOnceOrMovesOnlyWhenAsked) {
  struct Case {
    const char* name;
    bool post;
    uint64_t advance;  // the clock set forward before the wait
    bool clockMoves;
    uint64_t clockAfter;  // ms after t0
    bool posted, fired;
  };
  const Case cases[] = {
      {"a post is queued: the clock stays", true, 0, true, 0, true, false},
      {"the timer is due: the clock stays", false, 500, true, 500, false, true},
      {"a post and a due timer", true, 600, false, 600, true, true},
      {"nothing there: the clock moves to the timer", false, 0, true, 500, false, true},
      {"nothing there, another thread's post ends the wait", false, 100, false, 100, true, false},
  };
  for (const Case& c : cases) {
    orvix::MessageLoop loop(orvix::ClockMode::Virtual);
    const uint64_t t0 = loop.Now();
    int fired = 0;
    bool posted = false;
    loop.StartTimer(500, [&] { ++fired; }, nullptr);
    loop.SetVirtualNow(t0 + c.advance);
    std::thread poster;
    if (c.post) loop.Post([&] { posted = true; }, nullptr);
    else if (!c.clockMoves) poster = std::thread([&] { loop.Post([&] { posted = true; }, nullptr); });
    loop.WaitMessage(c.clockMoves);
    if (poster.joinable()) poster.join();
    EXPECT_EQ(loop.Now() - t0, c.clockAfter) << c.name;
    EXPECT_FALSE(posted) << c.name;
    EXPECT_EQ(fired, 0) << c.name;
    EXPECT_TRUE(loop.ProcessMessages()) << c.name;
    EXPECT_EQ(posted, c.posted) << c.name;
    EXPECT_EQ(fired, c.fired ? 1 : 0) << c.name;
    EXPECT_EQ(loop.Now() - t0, c.clockAfter) << c.name;
  }
}

TEST_F(PlatformLoop, WaitForPostLeavesTheClockToTheWorkersThread) {
  TTimer timer(nullptr);
  Firings f;
  timer.SetInterval(10);
  timer.SetOnTimer(f.Handler());
  const DWORD t0 = GetTickCount();
  std::atomic<bool> done{false};
  HWND window = AllocateHWnd([&](TMessage&) { done = true; });
  std::thread worker([&] { PostMessage(window, 0x400, 0, 0); });
  while (!done) {
    Application->ProcessMessages();
    if (!done && !Application->WaitForPost()) break;
  }
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(GetTickCount(), t0);
  EXPECT_TRUE(f.ticks.empty());
  DeallocateHWnd(window);
}

TEST_F(PlatformLoop, SameDueTimeFiresInStartOrder) {
  TTimer a(nullptr), b(nullptr), c(nullptr);
  std::string order;
  c.SetInterval(100);
  c.SetOnTimer([&](TObject*) { order += 'c'; });
  a.SetInterval(100);
  a.SetOnTimer([&](TObject*) { order += 'a'; });
  b.SetInterval(100);
  b.SetOnTimer([&](TObject*) { order += 'b'; });
  devices.RunFor(200);
  EXPECT_EQ(order, "cabcab");
}

TEST_F(PlatformLoop, HandlerThatPumpsDoesNotReenterItself) {
  TTimer timer(nullptr);
  int depth = 0, maxDepth = 0, fired = 0;
  timer.SetInterval(100);
  timer.SetOnTimer([&](TObject*) {
    ++fired;
    maxDepth = std::max(maxDepth, ++depth);
    if (fired == 1) {
      EXPECT_FALSE(devices.ProcessMessages());  // this period is taken: nothing due
      while (fired == 1) Application->HandleMessage();  // waits for the next firing
    }
    --depth;
  });
  devices.RunFor(100);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(maxDepth, 2);  // the nested firing is the next period, not the same one
}

LRESULT CountingProc(void* context, UINT message, WPARAM, LPARAM lParam) {
  auto* seen = static_cast<std::vector<std::pair<UINT, LPARAM>>*>(context);
  seen->emplace_back(message, lParam);
  return 0;
}

TEST_F(PlatformLoop, PostsFromOtherThreadsRunOnTheLoopsThread) {
  std::atomic<int> ran{0};
  std::thread::id where;
  const std::thread::id self = std::this_thread::get_id();
  HWND window = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == 0x400) {
      ++ran;
      where = std::this_thread::get_id();
      EXPECT_EQ(m.LParam, 42);
    }
  });
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(PostMessage(window, 0x400, 0, 42));
  });
  worker.join();
  EXPECT_EQ(ran.load(), 0);  // nothing runs before the loop does
  Application->ProcessMessages();
  EXPECT_EQ(ran.load(), 5);
  EXPECT_EQ(where, self);
  DeallocateHWnd(window);
}

TEST_F(PlatformLoop, MessageToAWindowThatIsGoneIsDropped) {
  std::vector<std::pair<UINT, LPARAM>> seen;
  HWND window = CreateMessageWindow(&CountingProc, &seen);
  PostMessage(window, 0x401, 0, 1);
  DestroyMessageWindow(window);
  Application->ProcessMessages();
  EXPECT_TRUE(seen.empty());
  HWND other = CreateMessageWindow(&CountingProc, &seen);
  EXPECT_NE(other, window);  // a new window never takes an old one's messages
  SendMessage(other, 0x402, 0, 7);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, 0x402u);
  DestroyMessageWindow(other);
}

TEST_F(PlatformLoop, PostedDuringAPassRunsInTheNextPass) {
  int runs = 0;
  struct Ctx {
    orvix::Devices* d;
    int* runs;
  } ctx{&devices, &runs};
  auto again = [](void* p) {
    auto* c = static_cast<Ctx*>(p);
    ++*c->runs;
    c->d->Post(+[](void* q) { ++*static_cast<Ctx*>(q)->runs; }, p, nullptr);
  };
  devices.Post(again, &ctx, nullptr);
  devices.ProcessMessages();
  EXPECT_EQ(runs, 1);
  devices.ProcessMessages();
  EXPECT_EQ(runs, 2);
}

TEST_F(PlatformLoop, ForgetOwnerDropsTimersAndPosts) {
  int a = 0, b = 0;
  const char ownerA = 0, ownerB = 0;
  devices.StartTimer(10, [](void* p) { ++*static_cast<int*>(p); }, &a, &ownerA);
  devices.StartTimer(10, [](void* p) { ++*static_cast<int*>(p); }, &b, &ownerB);
  devices.Post([](void* p) { *static_cast<int*>(p) += 100; }, &a, &ownerA);
  devices.ForgetOwner(&ownerA);
  devices.RunFor(50);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 5);
}

TEST(PlatformWithoutDevices, NothingIsDueAndTheClockStillRuns) {
  SetPlatformDevices(nullptr);
  ASSERT_EQ(PlatformDevices(), nullptr);
  TTimer timer(nullptr);
  timer.SetInterval(1);
  timer.SetOnTimer([](TObject*) {});
  EXPECT_FALSE(timer.Armed());
  Application->ProcessMessages();  // returns at once
  Application->HandleMessage();    // nothing would ever come: returns at once
  EXPECT_FALSE(Application->WaitForPost());
  const DWORD t0 = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(GetTickCount() - t0, 4u);
  EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(1), 0x400, 0, 0));
}

TEST(RealClock, TimersFireWhileTheLoopSleeps) {
  orvix::Devices real(orvix::ClockMode::Real);
  SetPlatformDevices(&real);
  int fired = 0;
  {
    TTimer timer(nullptr);
    timer.SetInterval(10);
    timer.SetOnTimer([&](TObject*) { ++fired; });
    const uint64_t start = real.Loop().Now();
    real.RunFor(60);
    EXPECT_GE(real.Loop().Now() - start, 60u);
  }
  SetPlatformDevices(nullptr);
  EXPECT_GE(fired, 1);
}

TEST(RealClock, PostWakesTheSleepingLoop) {
  orvix::MessageLoop loop(orvix::ClockMode::Real);
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop.Post([&] { ran = true; }, nullptr);
  });
  loop.RunFor(40);
  worker.join();
  EXPECT_TRUE(ran.load());
}

TEST(RealClock, PumpsWithNothingDueNeverWait) {
  orvix::MessageLoop loop(orvix::ClockMode::Real);
  int fired = 0;
  loop.StartTimer(3600 * 1000, [&] { ++fired; }, nullptr);
  // Back to back, as an encoder pumps: none of them sleeps for the timer.
  for (int i = 0; i < 20000; ++i) ASSERT_FALSE(loop.ProcessMessages());
  EXPECT_EQ(fired, 0);
}

TEST(RealClock, WaitMessageBlocksUntilTheDueTimerOrAPost) {
  orvix::MessageLoop loop(orvix::ClockMode::Real);
  int fired = 0;
  const uint64_t due = loop.Now() + 20;
  loop.StartTimer(20, [&] { ++fired; }, nullptr);
  loop.WaitMessage(false);
  EXPECT_GE(loop.Now(), due);
  EXPECT_TRUE(loop.ProcessMessages());
  EXPECT_EQ(fired, 1);
  // With the next firing an hour away only the post ends the wait.
  orvix::MessageLoop far(orvix::ClockMode::Real);
  far.StartTimer(3600 * 1000, [&] { ++fired; }, nullptr);
  bool ran = false;
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    far.Post([&] { ran = true; }, nullptr);
  });
  far.WaitMessage(true);
  worker.join();
  EXPECT_TRUE(far.ProcessMessages());
  EXPECT_TRUE(ran);
  EXPECT_EQ(fired, 1);
}

}  // namespace
