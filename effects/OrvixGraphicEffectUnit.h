// The OrvixGraphicEffect script class: finds the member, copies its image
// into a 32-bit pixel buffer, runs one effect and stores the image back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dxlib/DXLib.h"

class TBmp;

class TOrvixGraphicEffect : public TDXScript {
 public:
  static const TDXClassRecord* Record();
  static void GetScriptInfo(TDXScriptInfo& info);

  // The rectangles where the colour occurs (MatchFlag true) or does not, as
  // the text "[rect(l,t,r,b),...]".
  static void TrackColorBounds(TBmp& B, uint32_t Color, int32_t Range, int32_t Padding,
                               bool MatchFlag, std::string& Text);
  // The largest channel difference, alpha aside, is at most Range.
  static bool ColorMatch(uint32_t Color, uint32_t Pixel, int32_t Range);

 protected:
  void CallMethod(int MethodIndex, IDXArgList& Args, IDXValue& Result) override;
};

// Registers the script class with the kit.
void OrvixGraphicEffectUnitInitialization();
void OrvixGraphicEffectUnitFinalization();
