// The OrvixGraphicIO script class and the saved bit depth it owns.
#pragma once

#include <cstdint>

#include "platform/dxlib/DXLib.h"

extern int32_t SaveBitDepth;

class TOrvixGraphicIO : public TDXScript {
 public:
  static const TDXClassRecord* Record();
  static void GetScriptInfo(TDXScriptInfo& info);

 protected:
  void CallMethod(int MethodIndex, IDXArgList& Args, IDXValue& Result) override;

 private:
  // The script methods in message-table order, each with its argument count
  // (OrvixGrapichIOUnit.cpp).
  struct TMethods;

  void Save(IDXArgList& Args, IDXValue& Result) { SaveMember(0, Args, Result); }
  void SaveAndGetBinData(IDXArgList& Args, IDXValue& Result) { SaveMember(6, Args, Result); }
  void SaveMember(int MethodIndex, IDXArgList& Args, IDXValue& Result);
  void LoadMember(IDXArgList& Args, IDXValue& Result);
  void SetJpeg(IDXArgList& Args, IDXValue& Result);
  void SetPng(IDXArgList& Args, IDXValue& Result);
  void SetBitDepth(IDXArgList& Args, IDXValue& Result);
  void ChangeImageFormat(IDXArgList& Args, IDXValue& Result);
};

// Module start-up: registers the class, then sets SaveBitDepth to 32.
void OrvixGrapichIOUnitInitialization();
void OrvixGrapichIOUnitFinalization();
