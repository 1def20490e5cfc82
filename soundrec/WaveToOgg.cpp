#include "WaveToOgg.h"

#include <memory>
#include <optional>

#include "AudioVorbis.h"
#include "AudioWave.h"
#include "platform/vcl/Forms.h"

void ConvertWaveToOgg(const std::string& WavFileName, const std::string& OggFileName,
                      const TAudioNotifyEvent& Handler) {
  auto reader = std::make_unique<TWaveIn>(nullptr);
  reader->FileName = WavFileName;
  // Written by the worker, or by this thread for a failed start; read only
  // once the worker has ended.
  std::optional<std::string> failure;
  {
    auto writer = std::make_unique<TVorbisOut>(nullptr);
    writer->FileName = OggFileName;
    writer->SetInput(reader.get());
    writer->OnProgress = Handler;
    writer->OnThreadException = [&failure](TAudioOutput*, const Exception& E) {
      failure = E.Message();
    };
    writer->Run();
    // The host's messages keep coming while the worker encodes; between
    // pumps this thread sleeps until the writer is idle, a millisecond at
    // most, so that a waiting host does not spin. The last pump comes after
    // the writer is seen idle, so that everything the worker posted during
    // the run has been handed to the host's thread.
    for (;;) {
      const bool idle = writer->GetStatus() == 2;
      Application->ProcessMessages();
      if (idle) break;
      writer->WaitForIdle(1);
    }
  }
  if (failure) throw EAudioException(*failure);
}
