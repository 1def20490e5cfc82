#include "AudioClasses.h"

namespace {

// Anything a run throws reaches OnThreadException as a platform exception.
EAudioException AsAudioException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return EAudioException(e.Message());
  } catch (const std::exception& e) {
    return EAudioException(e.what());
  } catch (...) {
    return EAudioException("Unknown exception");
  }
}

// Hands the exception on as it is when it is a platform exception, so that a
// handler sees its own class and text.
template <typename F>
void WithException(std::exception_ptr error, F&& handle) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    handle(e);
  } catch (...) {
    handle(AsAudioException(std::current_exception()));
  }
}

}  // namespace

// ---- the worker -------------------------------------------------------------

TAudioThread::TAudioThread(TAudioOutput* Output) : TThread(true), FOutput(Output) {}

void TAudioThread::Release() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FReleased = true;
  }
  FWake.notify_all();
}

void TAudioThread::Hold() {
  std::unique_lock<std::mutex> l(FLock);
  FHeld.store(true);
  FWake.wait(l, [this] { return FReleased || StopRequest.load(); });
  FReleased = false;
  FHeld.store(false);
}

void TAudioThread::Stop(bool finalCall) {
  FFinalCall.store(finalCall);
  {
    std::lock_guard<std::mutex> g(FLock);
    StopRequest.store(true);
  }
  FWake.notify_all();
  Resume();  // a worker that never started still makes its last call
  WaitFor();
}

void TAudioThread::Fail(std::exception_ptr error) {
  Abort.store(false);
  WithException(error, [this](const Exception& e) { FOutput->HandleThreadException(e); });
}

void TAudioThread::Execute() {
  Hold();
  while (!StopRequest.load()) {
    // An output with no run in progress waits to be released.
    if (!FOutput->FCanOutput.load()) {
      Hold();
      continue;
    }
    bool more = true;
    try {
      more = FOutput->DoOutput(Abort.load());
    } catch (...) {
      Fail(std::current_exception());
      if (SuspendWhenIdle.load()) Hold();
      continue;
    }
    if (more) continue;
    Abort.store(false);
    try {
      FOutput->WhenDone();
    } catch (...) {
      Fail(std::current_exception());
    }
    if (SuspendWhenIdle.load()) Hold();
  }
  if (FFinalCall.load()) {
    try {
      FOutput->DoOutput(true);
    } catch (...) {
    }
  }
  StopRequest.store(false);
}

// ---- inputs -----------------------------------------------------------------

void TAudioInput::Init() {
  FBusy.store(true);
  FBufStart = 1;
  FBufEnd = 0;
  FDataPosition.store(0);
}

void TAudioInput::Flush() { FBusy.store(false); }

int32_t TAudioFileIn::Stored(const int32_t& field) {
  OpenFile();
  struct Closer {
    TAudioFileIn* In;
    ~Closer() { In->CloseFile(); }
  } closer{this};
  return field;
}

int32_t TAudioFileIn::BitsPerSample() { return Stored(FBitsPerSample); }
int32_t TAudioFileIn::Channels() { return Stored(FChannels); }
int32_t TAudioFileIn::SampleRate() { return Stored(FSampleRate); }

void TAudioFileIn::Init() {
  if (FBusy.load()) throw EAudioException("The component is buisy");
  if (!FStreamAssigned && FileName.empty()) throw EAudioException("The file name is not assigned");
  OpenFile();
  TAudioInput::Init();
}

void TAudioFileIn::Flush() {
  CloseFile();
  FBusy.store(false);
}

// ---- outputs ----------------------------------------------------------------

TAudioOutput::TAudioOutput(TComponent* AOwner)
    : TComponent(AOwner), FThread(std::make_unique<TAudioThread>(this)) {
  FThread->SuspendWhenIdle.store(true);
  FThread->Resume();
}

TAudioOutput::~TAudioOutput() {
  // A derived output that did not stop its worker is gone by now: the worker
  // may no longer call into it.
  if (!FStopped) FThread->Stop(false);
}

void TAudioOutput::StopWorker() {
  if (FStopped) return;
  FStopped = true;
  FThread->Stop(true);
  // A run cut short by the stop still releases what Prepare took.
  if (FBusy.load()) {
    FCanOutput.store(false);
    if (!FDoneCalled) {
      FDoneCalled = true;
      try {
        Done();
      } catch (...) {
      }
    }
    SetIdle();
  }
}

void TAudioOutput::SetInput(TAudioInput* input) {
  if (FBusy.load()) throw EAudioException("Component is buisy");
  FInput = input;
}

void TAudioOutput::Run() {
  if (FBusy.load()) throw EAudioException("Component is buisy");
  if (!FInput) throw EAudioException("Input is not assigned");
  try {
    Prepare();
  } catch (...) {
    WithException(std::current_exception(), [this](const Exception& e) { HandleThreadException(e); });
    return;
  }
  FDoneCalled = false;
  FBusy.store(true);
  FThread->Abort.store(false);
  FCanOutput.store(true);
  FThread->Release();
}

int32_t TAudioOutput::GetStatus() const {
  if (!FBusy.load()) return 2;
  return FThread->Held() ? 1 : 0;
}

int32_t TAudioOutput::GetProgress() const {
  const TAudioInput* in = FInput;
  if (!in) return 0;
  const int64_t size = in->DataSize();
  if (size <= 0) return 0;
  const int64_t scaled = in->DataPosition() * 100;
  int64_t q = scaled / size;
  const int64_t twice = 2 * (scaled % size);
  if (twice > size || (twice == size && (q & 1) != 0)) ++q;
  return int32_t(q);
}

bool TAudioOutput::WaitForIdle(uint32_t ms) {
  std::unique_lock<std::mutex> l(FIdleLock);
  return FIdle.wait_for(l, std::chrono::milliseconds(ms), [this] { return !FBusy.load(); });
}

void TAudioOutput::SetIdle() {
  {
    std::lock_guard<std::mutex> g(FIdleLock);
    FBusy.store(false);
  }
  FIdle.notify_all();
}

void TAudioOutput::WhenDone() {
  if (!FBusy.load()) return;
  FCanOutput.store(false);
  // Marked first: a Done that raises is not run a second time by the
  // failure path.
  FDoneCalled = true;
  Done();
  SetIdle();
  if (OnDone) OnDone(this);
}

void TAudioOutput::HandleThreadException(const Exception& E) {
  if (GetStatus() != 2 && !FDoneCalled) {
    FDoneCalled = true;
    try {
      Done();
    } catch (...) {
    }
  }
  FCanOutput.store(false);
  SetIdle();
  if (OnThreadException) OnThreadException(this, E);
}
