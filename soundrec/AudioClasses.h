// The audio pipeline: an input that hands out raw sample bytes, an output
// that pulls blocks from it and writes them in its own format, and the
// worker thread each output runs on. The caller's thread makes the parts,
// assigns the input and calls Run; the output's Prepare runs there, its
// DoOutput and Done on the worker. The flags both threads look at are
// atomic; a held worker waits on a condition, never in a loop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

class EAudioException : public Exception {
  using Exception::Exception;
};

class TAudioOutput;
using TAudioNotifyEvent = std::function<void(TAudioOutput* Sender)>;
using TAudioExceptionEvent = std::function<void(TAudioOutput* Sender, const Exception& E)>;

// The worker of one output. It starts held; each Run releases it for one
// run, after which it holds itself again. A release that comes while the
// worker is on its way to hold itself is kept, not lost.
class TAudioThread : public TThread {
 public:
  explicit TAudioThread(TAudioOutput* Output);

  std::atomic<bool> SuspendWhenIdle{true};
  std::atomic<bool> StopRequest{false};
  std::atomic<bool> Abort{false};

  void Release();
  bool Held() const { return FHeld.load(); }
  // Asks the worker to end, lets it go if it is held and waits until it has
  // ended. With finalCall the worker makes its last DoOutput call with
  // Abort set; without it (the output's derived part is gone) it makes none.
  void Stop(bool finalCall);

 protected:
  void Execute() override;

 private:
  void Hold();
  void Fail(std::exception_ptr error);

  TAudioOutput* FOutput;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FReleased = false;           // guarded by FLock
  std::atomic<bool> FHeld{true};
  std::atomic<bool> FFinalCall{true};
};

// A source of raw sample bytes.
class TAudioInput : public TComponent {
 public:
  explicit TAudioInput(TComponent* AOwner) : TComponent(AOwner) {}
  const char* ClassName() const override { return "TAudioInput"; }

  virtual int32_t BitsPerSample() { return 0; }
  virtual int32_t Channels() { return 0; }
  virtual int32_t SampleRate() { return 0; }
  // Copies at most Wanted bytes into Buffer; 0 at the end of the data.
  virtual int64_t GetData(void* Buffer, int64_t Wanted) = 0;
  virtual void Init();
  virtual void Flush();

  // Bytes delivered since Init, and bytes of audio the source holds. Both
  // are 64-bit: a WAV data chunk may hold up to 4 GiB.
  int64_t DataPosition() const { return FDataPosition.load(); }
  int64_t DataSize() const { return FDataSize.load(); }
  bool Busy() const { return FBusy.load(); }

 protected:
  std::atomic<int64_t> FDataPosition{0};
  std::atomic<int64_t> FDataSize{0};
  std::atomic<bool> FBusy{false};
  // The unread window of the block buffer, 1-based and inclusive.
  int64_t FBufStart = 1;
  int64_t FBufEnd = 0;
};

class TAudioStreamedInput : public TAudioInput {
 public:
  using TAudioInput::TAudioInput;
  // A stream handed in from outside; the input neither makes nor frees it.
  void SetStream(TStream* stream) {
    FStream = stream;
    FStreamAssigned = stream != nullptr;
  }

 protected:
  TStream* FStream = nullptr;
  bool FStreamAssigned = false;
};

// A file-based input. OpenFile and CloseFile are counted: only the first
// opening opens the source and only the last closing releases it, so the
// format getters may be called at any time.
class TAudioFileIn : public TAudioStreamedInput {
 public:
  using TAudioStreamedInput::TAudioStreamedInput;
  const char* ClassName() const override { return "TAudioFileIn"; }

  std::string FileName;

  int32_t BitsPerSample() override;
  int32_t Channels() override;
  int32_t SampleRate() override;
  void Init() override;
  void Flush() override;

  virtual void OpenFile() = 0;
  virtual void CloseFile() = 0;
  int32_t OpenCount() const { return FOpenCount; }

 protected:
  int32_t FOpenCount = 0;
  int32_t FBitsPerSample = 0;
  int32_t FSampleRate = 0;
  int32_t FChannels = 0;

 private:
  int32_t Stored(const int32_t& field);
};

// A sink that runs on its worker thread. Events are set before Run; OnDone
// and OnProgress are called on the worker, OnThreadException on the worker
// for failures during a run and on the caller's thread for a failed Prepare.
class TAudioOutput : public TComponent {
 public:
  explicit TAudioOutput(TComponent* AOwner);
  ~TAudioOutput() override;
  const char* ClassName() const override { return "TAudioOutput"; }

  TAudioInput* Input() const { return FInput; }
  void SetInput(TAudioInput* input);
  bool SuspendWhenIdle() const { return FThread->SuspendWhenIdle.load(); }
  void SetSuspendWhenIdle(bool value) { FThread->SuspendWhenIdle.store(value); }

  void Run();
  // 2 idle, 1 paused (a run started while the worker is still held), 0 busy.
  int32_t GetStatus() const;
  // The input consumed, in percent, rounded half to even.
  int32_t GetProgress() const;
  int32_t LastProgress() const { return FLastProgress.load(); }
  bool Busy() const { return FBusy.load(); }
  // Waits at most ms milliseconds for the output to be idle; true when it is.
  bool WaitForIdle(uint32_t ms);

  TAudioNotifyEvent OnDone;
  TAudioNotifyEvent OnProgress;
  TAudioExceptionEvent OnThreadException;

 protected:
  // Produce and write one block; false when the run is finished.
  virtual bool DoOutput(bool Abort) = 0;
  // Finish the output and release what Prepare took; called once per run.
  virtual void Done() = 0;
  // Open the target and start the input; on failure it leaves nothing open.
  virtual void Prepare() = 0;

  // Every concrete output calls this first in its destructor, while its
  // DoOutput and Done can still be called: it stops and joins the worker and
  // finishes a run that was still going.
  void StopWorker();

  std::atomic<bool> FCanOutput{false};
  std::atomic<int32_t> FLastProgress{0};

 private:
  friend class TAudioThread;
  void WhenDone();
  void HandleThreadException(const Exception& E);
  void SetIdle();

  std::unique_ptr<TAudioThread> FThread;
  TAudioInput* FInput = nullptr;
  std::atomic<bool> FBusy{false};
  bool FDoneCalled = false;  // worker during a run, caller otherwise
  bool FStopped = false;
  std::mutex FIdleLock;
  std::condition_variable FIdle;
};

class TAudioStreamedOutput : public TAudioOutput {
 public:
  using TAudioOutput::TAudioOutput;

 protected:
  TStream* FStream = nullptr;
  bool FStreamAssigned = false;
};
