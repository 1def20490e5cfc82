// The OrvixSoundRec library's load and unload routines: the modules'
// initialisations in their order, then the kit's registration class.
#include "AudioVorbis.h"
#include "OrvixSoundRec.h"
#include "platform/dxlib/DXLib.h"
#include "platform/win/Kernel.h"

void DXLibraryLoad() {
  AudioVorbisInitialize();
  OrvixSoundRecInitialize();
  DXRegisterClass(TDXRegister::Record(), "{636485D6-F2BA-422E-801C-E59518440770}");
}

void DXLibraryUnload() {
  OrvixSoundRecFinalize();
  AudioVorbisFinalize();
  ReleaseTempPath();
}
