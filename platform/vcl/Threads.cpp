// The platform thread over std::thread.
#include <exception>

#include "Classes.h"

TThread::TThread(bool CreateSuspended) {
  if (!CreateSuspended) Resume();
}

TThread::~TThread() { WaitFor(); }

void TThread::Resume() {
  if (!FThread) FThread = std::make_unique<std::thread>([this] { Run(); });
}

void TThread::WaitFor() {
  if (FThread && FThread->joinable() && FThread->get_id() != std::this_thread::get_id())
    FThread->join();
}

std::string TThread::FatalException() const {
  std::lock_guard<std::mutex> g(FLock);
  return FFatal;
}

void TThread::Run() {
  // Nothing may escape a thread's body: it would end the process.
  try {
    Execute();
  } catch (const std::exception& e) {
    std::lock_guard<std::mutex> g(FLock);
    FFatal = e.what();
  } catch (...) {
    std::lock_guard<std::mutex> g(FLock);
    FFatal = "Unknown exception";
  }
  FFinished.store(true);
}
