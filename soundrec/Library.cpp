// The OrvixSoundRec library's load and unload routines: the modules'
// initialisations in their order, then the kit's registration class.
#include "AudioVorbis.h"
#include "OrvixSoundRec.h"
#include "SoundRecResources.h"
#include "platform/dxlib/DXLib.h"
#include "platform/win/Kernel.h"

void DXLibraryLoad() {
  // The module's resources first, as the platform's loader binds them
  // before any code of the module runs.
  size_t resources = 0;
  const RESOURCEENTRY* table = SoundRecResources(resources);
  SetModuleResources(table, resources);
  AudioVorbisInitialize();
  OrvixSoundRecInitialize();
  DXRegisterClass(TDXRegister::Record(), "{636485D6-F2BA-422E-801C-E59518440770}");
}

void DXLibraryUnload() {
  OrvixSoundRecFinalize();
  AudioVorbisFinalize();
  ReleaseTempPath();
  SetModuleResources(nullptr, 0);
}
