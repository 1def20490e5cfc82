// The WAV-to-Ogg procedure of the Ogg export: a WAV reader feeding an Ogg
// Vorbis writer, run on the writer's worker while this thread keeps the
// host's messages going.
#pragma once

#include <string>

#include "AudioClasses.h"

// Encodes WavFileName into OggFileName. Handler is the writer's OnProgress:
// it is called on the worker thread. Returns once the writer is idle and its
// worker has ended; raises EAudioException with the failure's text when the
// writer cannot be made (a missing library) or the run failed, in which case
// OggFileName is as it was.
void ConvertWaveToOgg(const std::string& WavFileName, const std::string& OggFileName,
                      const TAudioNotifyEvent& Handler);
