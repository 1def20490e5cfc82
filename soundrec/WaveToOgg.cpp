#include "WaveToOgg.h"

#include <memory>
#include <optional>

#include "AudioVorbis.h"
#include "AudioWave.h"
#include "platform/vcl/Forms.h"

namespace {
constexpr UINT kWakeMessage = 0x0400;  // WM_USER
}

void ConvertWaveToOgg(const std::string& WavFileName, const std::string& OggFileName,
                      const TAudioNotifyEvent& Handler) {
  auto reader = std::make_unique<TWaveIn>(nullptr);
  reader->FileName = WavFileName;
  // Written by the worker, or by this thread for a failed start; read only
  // once the worker has ended.
  std::optional<std::string> failure;
  // The worker's last word, once the writer is idle, is a message to this
  // window: it ends the wait below. Gone after the writer, whose worker may
  // post until it is joined.
  struct WakeWindow {
    HWND H = AllocateHWnd([](TMessage&) {});
    ~WakeWindow() { DeallocateHWnd(H); }
  } wake;
  {
    auto writer = std::make_unique<TVorbisOut>(nullptr);
    writer->FileName = OggFileName;
    writer->SetInput(reader.get());
    writer->OnProgress = Handler;
    const HWND window = wake.H;
    writer->OnDone = [window](TAudioOutput*) { PostMessage(window, kWakeMessage, 0, 0); };
    writer->OnThreadException = [&failure, window](TAudioOutput*, const Exception& E) {
      failure = E.Message();
      PostMessage(window, kWakeMessage, 0, 0);
    };
    writer->Run();
    // The host's messages keep coming while the worker encodes. Between
    // pumps this thread sleeps until something is posted (a progress, the
    // worker's last word) or a timer is due; the virtual clock stays, as the
    // encoding takes no time on it. The last pump comes after the writer is
    // seen idle, so that everything the worker posted during the run has
    // been handed to the host's thread.
    for (;;) {
      const bool idle = writer->GetStatus() == 2;
      Application->ProcessMessages();
      if (idle) break;
      // A writer that went idle during the pump may have had its last word
      // run there: look again before waiting for it. Without a message loop
      // nothing is posted: wait for the writer alone.
      if (writer->GetStatus() != 2 && !Application->WaitForPost()) writer->WaitForIdle(UINT32_MAX);
    }
  }
  if (failure) throw EAudioException(*failure);
}
