// The OrvixGraphicEffect script class: finds the member, copies its image
// into a 32-bit pixel buffer, runs one effect and stores the image back.
#pragma once

#include "platform/dxlib/DXLib.h"

class TOrvixGraphicEffect : public TDXScript {
 public:
  static const TDXClassRecord* Record();
  static void GetScriptInfo(TDXScriptInfo& info);

 protected:
  void CallMethod(int MethodIndex, IDXArgList& Args, IDXValue& Result) override;
};

// Registers the script class with the kit.
void OrvixGraphicEffectUnitInitialization();
void OrvixGraphicEffectUnitFinalization();
