// The OrvixGraphicEffect library's load and unload routines: the modules
// start in the order they build on each other and stop in reverse.
#include "effects/Bmp_.h"
#include "effects/OrvixGraphicEffectUnit.h"
#include "platform/dxlib/DXLib.h"

void DXLibraryLoad() {
  BmpInitialization();
  OrvixGraphicEffectUnitInitialization();
  DXRegisterClass(TDXRegister::Record(), "{7D617DE3-627A-4623-9335-C97D1AF3AB14}");
}

void DXLibraryUnload() {
  OrvixGraphicEffectUnitFinalization();
}
