// The audio pipeline with a fake input and output: the checks at the head of
// Run, statuses, progress values, the failure paths and the thread each
// callback runs on, the counted opening of file inputs, and a stress loop
// of outputs made, run and destroyed (also built with ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "soundrec/AudioClasses.h"

namespace {

using std::this_thread::get_id;
using ThreadId = std::thread::id;

// Hands out DataSize bytes, Block bytes per call.
class FakeInput : public TAudioInput {
 public:
  FakeInput(int64_t size, int64_t block) : TAudioInput(nullptr), Block(block) { FDataSize.store(size); }
  int64_t GetData(void* Buffer, int64_t Wanted) override {
    const int64_t left = FDataSize.load() - FDataPosition.load();
    const int64_t n = std::min({Block, Wanted, left});
    if (n <= 0) return 0;
    std::memset(Buffer, 0x55, size_t(n));
    FDataPosition.fetch_add(n);
    return n;
  }
  void SetPosition(int64_t p) { FDataPosition.store(p); }
  void SetSize(int64_t s) { FDataSize.store(s); }
  int64_t Block;
};

enum class Throw { None, Platform, Std, Other };

[[noreturn]] void Raise(Throw kind, const char* text) {
  switch (kind) {
    case Throw::Platform: throw EAudioException(text);
    case Throw::Std: throw std::runtime_error(text);
    default: throw 42;
  }
}

// Pulls the input dry, reporting progress before each block as the Ogg
// writer does, and records the thread of every callback.
struct Counts {
  std::atomic<int> Prepares{0}, Dones{0}, Blocks{0}, AbortCalls{0}, IdleCalls{0};
};

class FakeOutput : public TAudioOutput {
 public:
  // Counts kept outside outlive the output.
  explicit FakeOutput(Counts* counts = nullptr) : TAudioOutput(nullptr), C(counts ? *counts : Own) {}
  ~FakeOutput() override { StopWorker(); }

  Throw PrepareThrows = Throw::None;
  Throw DoneThrows = Throw::None;
  Throw BlockThrows = Throw::None;
  int ThrowAtBlock = -1;
  std::atomic<bool> Gate{true};  // DoOutput waits while it is false

  Counts Own;
  Counts& C;
  std::atomic<int>& Prepares = C.Prepares;
  std::atomic<int>& Dones = C.Dones;
  std::atomic<int>& Blocks = C.Blocks;
  std::atomic<int>& AbortCalls = C.AbortCalls;
  std::atomic<int>& IdleCalls = C.IdleCalls;
  ThreadId PrepareThread, DoneThread, BlockThread;

 protected:
  void Prepare() override {
    PrepareThread = get_id();
    ++Prepares;
    if (PrepareThrows != Throw::None) Raise(PrepareThrows, "prepare failed");
    Input()->Init();
  }
  bool DoOutput(bool Abort) override {
    if (!FCanOutput.load()) {
      ++IdleCalls;
      if (Abort) ++AbortCalls;
      return true;
    }
    while (!Gate.load()) std::this_thread::yield();
    const int32_t p = GetProgress();
    if (p != FLastProgress.load()) {
      FLastProgress.store(p);
      if (OnProgress) OnProgress(this);
    }
    if (Abort) {
      ++AbortCalls;
      return false;
    }
    BlockThread = get_id();
    if (Blocks++ == ThrowAtBlock) Raise(BlockThrows, "block failed");
    char buffer[64];
    return Input()->GetData(buffer, sizeof buffer) > 0;
  }
  void Done() override {
    DoneThread = get_id();
    ++Dones;
    Input()->Flush();
    if (DoneThrows != Throw::None) Raise(DoneThrows, "done failed");
  }
};

void WaitIdle(TAudioOutput& out) {
  while (!out.WaitForIdle(1000)) {
  }
}

std::string RaisedText(const std::function<void()>& f) {
  try {
    f();
  } catch (const EAudioException& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

TEST(AudioPipeline, RunAndInputChecks) {
  FakeOutput out;
  EXPECT_EQ(RaisedText([&] { out.Run(); }), "Input is not assigned");
  EXPECT_EQ(out.Prepares, 0);
  FakeInput in(1000, 10);
  out.SetInput(&in);
  out.Gate = false;
  out.Run();
  EXPECT_NE(out.GetStatus(), 2);
  EXPECT_EQ(RaisedText([&] { out.Run(); }), "Component is buisy");
  FakeInput other(10, 10);
  EXPECT_EQ(RaisedText([&] { out.SetInput(&other); }), "Component is buisy");
  EXPECT_EQ(out.Input(), &in);
  EXPECT_EQ(out.Prepares, 1) << "a refused Run prepares nothing";
  out.Gate = true;
  WaitIdle(out);
  EXPECT_EQ(out.GetStatus(), 2);
  out.SetInput(&other);
  EXPECT_EQ(out.Input(), &other);
}

TEST(AudioPipeline, RunCallbacksThreadsAndProgress) {
  FakeOutput out;
  FakeInput in(3, 1);
  out.SetInput(&in);
  std::mutex lock;
  std::vector<int32_t> progress;
  std::vector<ThreadId> progressThreads;
  ThreadId doneThread;
  std::atomic<int> doneEvents{0};
  out.OnProgress = [&](TAudioOutput* sender) {
    std::lock_guard<std::mutex> g(lock);
    progress.push_back(sender->LastProgress());
    progressThreads.push_back(get_id());
  };
  out.OnDone = [&](TAudioOutput* sender) {
    EXPECT_EQ(sender->GetStatus(), 2) << "idle only once Done has run";
    doneThread = get_id();
    ++doneEvents;
  };
  EXPECT_EQ(out.GetStatus(), 2);
  out.Gate = false;
  out.Run();
  const int32_t started = out.GetStatus();
  EXPECT_TRUE(started == 0 || started == 1) << "paused or busy once started, not " << started;
  out.Gate = true;
  WaitIdle(out);
  while (doneEvents.load() == 0) std::this_thread::yield();
  EXPECT_EQ(out.GetStatus(), 2);
  EXPECT_EQ(out.PrepareThread, get_id());
  EXPECT_NE(out.BlockThread, get_id());
  EXPECT_EQ(out.DoneThread, out.BlockThread);
  EXPECT_EQ(doneThread, out.BlockThread);
  EXPECT_EQ(out.Dones, 1);
  std::lock_guard<std::mutex> g(lock);
  EXPECT_EQ(progress, (std::vector<int32_t>{33, 67, 100}));
  for (ThreadId t : progressThreads) EXPECT_EQ(t, out.BlockThread);
  EXPECT_FALSE(in.Busy()) << "Done flushed the input";

  // A second run on the same output; LastProgress is not reset, so the 0
  // of the new run differs from the last 100 and is reported.
  in.SetPosition(0);
  progress.clear();
  lock.unlock();
  out.Run();
  WaitIdle(out);
  // OnDone comes after the output is idle: wait for it before the locals
  // it uses go.
  while (doneEvents.load() < 2) std::this_thread::yield();
  lock.lock();
  EXPECT_EQ(progress, (std::vector<int32_t>{0, 33, 67, 100}));
  EXPECT_EQ(out.Dones, 2);
}

TEST(AudioPipeline, ProgressRoundsHalfToEvenIn64Bits) {
  FakeOutput out;
  EXPECT_EQ(out.GetProgress(), 0) << "no input";
  FakeInput in(0, 1);
  out.SetInput(&in);
  EXPECT_EQ(out.GetProgress(), 0) << "empty input";
  struct Case {
    int64_t size, position;
    int32_t expected;
  };
  const Case cases[] = {
      {3, 1, 33},          {3, 2, 67},          {3, 3, 100},
      {200, 1, 0},         {200, 3, 2},         {200, 5, 2},  // 0.5, 1.5, 2.5
      {8, 7, 88},          {1000, 125, 12},     {1000, 135, 14},
      {4000000000, 2000000000, 50},  {4294967295, 4294967294, 100},
      {4294967295, 21474836, 0},     {4294967295, 21474837, 1},  // 0.49999..., 0.5000...1
  };
  for (const Case& c : cases) {
    in.SetSize(c.size);
    in.SetPosition(c.position);
    EXPECT_EQ(out.GetProgress(), c.expected) << c.position << " of " << c.size;
  }
}

TEST(AudioPipeline, FailedPrepareReachesHandlerOnCallerThread) {
  for (Throw kind : {Throw::Platform, Throw::Std, Throw::Other}) {
    SCOPED_TRACE(int(kind));
    FakeOutput out;
    FakeInput in(100, 10);
    out.SetInput(&in);
    out.PrepareThrows = kind;
    std::string text;
    ThreadId where;
    int calls = 0;
    out.OnThreadException = [&](TAudioOutput* sender, const Exception& E) {
      EXPECT_EQ(sender, &out);
      EXPECT_EQ(sender->GetStatus(), 2);
      text = E.Message();
      where = get_id();
      ++calls;
    };
    EXPECT_NO_THROW(out.Run());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(where, get_id());
    EXPECT_EQ(text, kind == Throw::Other ? "Unknown exception" : "prepare failed");
    EXPECT_EQ(out.GetStatus(), 2);
    EXPECT_EQ(out.Dones, 0) << "Done is not called for a failed Prepare";
    EXPECT_FALSE(in.Busy());
    // Without a handler the failure is dropped and the output stays idle.
    out.OnThreadException = nullptr;
    EXPECT_NO_THROW(out.Run());
    EXPECT_EQ(out.GetStatus(), 2);
  }
}

TEST(AudioPipeline, FailuresOnTheWorkerReachHandlerOnce) {
  struct Case {
    Throw block, done;
    const char* text;
  };
  const Case cases[] = {
      {Throw::Platform, Throw::None, "block failed"},
      {Throw::Std, Throw::None, "block failed"},
      {Throw::Other, Throw::None, "Unknown exception"},
      {Throw::None, Throw::Platform, "done failed"},
      {Throw::None, Throw::Other, "Unknown exception"},
      {Throw::Platform, Throw::Platform, "block failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FakeOutput out;
    FakeInput in(100, 10);
    out.SetInput(&in);
    out.BlockThrows = c.block;
    out.ThrowAtBlock = c.block == Throw::None ? -1 : 3;
    out.DoneThrows = c.done;
    std::atomic<int> calls{0}, doneEvents{0};
    std::string text;
    ThreadId where;
    out.OnThreadException = [&](TAudioOutput*, const Exception& E) {
      text = E.Message();
      where = get_id();
      ++calls;
    };
    out.OnDone = [&](TAudioOutput*) { ++doneEvents; };
    out.Run();
    WaitIdle(out);
    while (calls.load() == 0) std::this_thread::yield();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(where, out.BlockThread);
    EXPECT_EQ(out.Dones, 1) << "Done runs once, also when it raises";
    EXPECT_EQ(doneEvents.load(), 0);
    EXPECT_EQ(out.GetStatus(), 2);
    EXPECT_FALSE(in.Busy());
    // The output runs again after a failure.
    out.ThrowAtBlock = -1;
    out.DoneThrows = Throw::None;
    in.SetPosition(0);
    out.Run();
    WaitIdle(out);
    while (doneEvents.load() == 0) std::this_thread::yield();
    EXPECT_EQ(out.Dones, 2);
  }
}

TEST(AudioPipeline, DestroyingStopsTheWorker) {
  {
    // Never run: the released worker makes one call with Abort set, which
    // returns at once.
    Counts c;
    auto out = std::make_unique<FakeOutput>(&c);
    out.reset();
    EXPECT_EQ(c.AbortCalls.load(), 1);
    EXPECT_EQ(c.IdleCalls.load(), 1);
    EXPECT_EQ(c.Dones.load(), 0);
  }
  {
    // Destroyed in the middle of a run: the last call carries Abort and the
    // run is finished (Done, once), so its input is flushed.
    Counts c;
    FakeInput in(1000000, 1);
    auto out = std::make_unique<FakeOutput>(&c);
    out->SetInput(&in);
    out->Run();
    while (c.Blocks.load() < 10) std::this_thread::yield();
    out.reset();
    EXPECT_EQ(c.AbortCalls.load(), 1);
    EXPECT_EQ(c.Dones.load(), 1);
    EXPECT_FALSE(in.Busy());
    EXPECT_LT(in.DataPosition(), in.DataSize());
  }
  {
    // Destroyed after a finished run: nothing is done twice.
    Counts c;
    FakeInput in(100, 10);
    auto out = std::make_unique<FakeOutput>(&c);
    out->SetInput(&in);
    out->Run();
    WaitIdle(*out);
    out.reset();
    EXPECT_EQ(c.Dones.load(), 1);
    EXPECT_EQ(c.AbortCalls.load(), 1);
  }
}

TEST(AudioPipeline, IdleWorkerWaitsInsteadOfSpinning) {
  for (bool suspend : {true, false}) {
    FakeOutput out;
    out.SetSuspendWhenIdle(suspend);
    EXPECT_EQ(out.SuspendWhenIdle(), suspend);
    FakeInput in(50, 10);
    out.SetInput(&in);
    out.Run();
    WaitIdle(out);
    const int calls = out.IdleCalls.load() + out.Blocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(out.IdleCalls.load() + out.Blocks.load(), calls) << "suspend " << suspend;
  }
}

// ---- file inputs ------------------------------------------------------------------

class FakeFileIn : public TAudioFileIn {
 public:
  FakeFileIn() : TAudioFileIn(nullptr) {}
  int64_t GetData(void*, int64_t) override { return 0; }
  void OpenFile() override {
    if (FOpenCount > 0) {
      ++FOpenCount;
      return;
    }
    ++RealOpens;
    FChannels = 2;
    FSampleRate = 22050;
    FBitsPerSample = 16;
    FOpenCount = 1;
  }
  void CloseFile() override {
    if (FOpenCount == 1) ++RealCloses;
    if (FOpenCount > 0) --FOpenCount;
  }
  int RealOpens = 0, RealCloses = 0;
};

TEST(AudioPipeline, FileInputOpensCountedAndChecksInit) {
  FakeFileIn in;
  EXPECT_EQ(RaisedText([&] { in.Init(); }), "The file name is not assigned");
  EXPECT_FALSE(in.Busy());
  EXPECT_EQ(in.RealOpens, 0);

  EXPECT_EQ(in.Channels(), 2);
  EXPECT_EQ(in.Channels(), 2);
  EXPECT_EQ(in.SampleRate(), 22050);
  EXPECT_EQ(in.BitsPerSample(), 16);
  EXPECT_EQ(in.RealOpens, 4) << "each getter on a closed input opens it";
  EXPECT_EQ(in.RealCloses, 4);
  EXPECT_EQ(in.OpenCount(), 0);

  in.FileName = "x.wav";
  in.Init();
  EXPECT_TRUE(in.Busy());
  EXPECT_EQ(in.DataPosition(), 0);
  EXPECT_EQ(RaisedText([&] { in.Init(); }), "The component is buisy");
  EXPECT_EQ(in.Channels(), 2);
  EXPECT_EQ(in.RealOpens, 5) << "a getter during a run only counts";
  EXPECT_EQ(in.OpenCount(), 1);
  in.Flush();
  EXPECT_FALSE(in.Busy());
  EXPECT_EQ(in.RealCloses, 5);
  EXPECT_EQ(in.OpenCount(), 0);

  TMemoryStream stream;
  FakeFileIn streamed;
  streamed.SetStream(&stream);
  EXPECT_NO_THROW(streamed.Init()) << "a stream handed in needs no file name";
  streamed.Flush();
}

// Outputs made, run and destroyed in every order the threads allow.
TEST(AudioPipeline, CreateRunDestroyStress) {
  for (int i = 0; i < 300; ++i) {
    FakeInput in(64 * (i % 7), 64);
    std::atomic<int> progress{0};
    {
      FakeOutput out;
      out.SetSuspendWhenIdle(i % 2 == 0);
      out.SetInput(&in);
      out.OnProgress = [&](TAudioOutput*) { ++progress; };
      if (i % 5 == 0) continue;  // never run
      out.Run();
      if (i % 3 == 0) {
        WaitIdle(out);
        EXPECT_EQ(out.Dones.load(), 1);
        if (i % 4 == 0) {
          in.SetPosition(0);
          out.Run();
        }
      }
      (void)out.GetStatus();
      (void)out.GetProgress();
    }
    EXPECT_FALSE(in.Busy()) << i;
  }
}

}  // namespace
