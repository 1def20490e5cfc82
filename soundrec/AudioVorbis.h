// The Ogg and Vorbis libraries the Ogg Vorbis writer encodes with, loaded
// by name when the library loads and freed when it unloads.
#pragma once

#include "platform/win/Kernel.h"

struct TVorbisLibraries {
  HMODULE Ogg = nullptr;
  HMODULE Vorbis = nullptr;
  HMODULE VorbisEnc = nullptr;
  HMODULE VorbisFile = nullptr;
  bool OggLoaded = false;
  bool VorbisLoaded = false;
  bool VorbisEncLoaded = false;
  bool VorbisFileLoaded = false;
};

const TVorbisLibraries& VorbisLibraries();

// "ogg.dll", "vorbis.dll", "vorbisenc.dll", "vorbisfile.dll", in that order.
void AudioVorbisInitialize();
void AudioVorbisFinalize();
