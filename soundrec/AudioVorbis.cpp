#include "AudioVorbis.h"

namespace {

TVorbisLibraries gLibs;

void Load(const char* name, HMODULE& module, bool& loaded) {
  module = LoadLibrary(name);
  loaded = module != nullptr;
}

void Free(HMODULE& module, bool& loaded) {
  if (module) FreeLibrary(module);
  module = nullptr;
  loaded = false;
}

}  // namespace

const TVorbisLibraries& VorbisLibraries() { return gLibs; }

void AudioVorbisInitialize() {
  Load("ogg.dll", gLibs.Ogg, gLibs.OggLoaded);
  Load("vorbis.dll", gLibs.Vorbis, gLibs.VorbisLoaded);
  Load("vorbisenc.dll", gLibs.VorbisEnc, gLibs.VorbisEncLoaded);
  Load("vorbisfile.dll", gLibs.VorbisFile, gLibs.VorbisFileLoaded);
}

void AudioVorbisFinalize() {
  Free(gLibs.VorbisFile, gLibs.VorbisFileLoaded);
  Free(gLibs.VorbisEnc, gLibs.VorbisEncLoaded);
  Free(gLibs.Vorbis, gLibs.VorbisLoaded);
  Free(gLibs.Ogg, gLibs.OggLoaded);
}
