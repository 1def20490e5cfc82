// The OrvixGraphicIO library's load and unload routines: the modules start
// in the order they build on each other and stop in reverse.
#include "codecs/ImageFormats.h"
#include "codecs/PNGImage.h"
#include "graphicio/OrvixGrapichIOUnit.h"
#include "platform/dxlib/DXLib.h"

void DXLibraryLoad() {
  PNGImageInitialization();
  ImageFormatsInitialization();
  OrvixGrapichIOUnitInitialization();
  DXRegisterClass(TDXRegister::Record(), "{0FD26479-5803-415F-8310-F37C488A146F}");
}

void DXLibraryUnload() {
  OrvixGrapichIOUnitFinalization();
  ImageFormatsFinalization();
  PNGImageFinalization();
}
