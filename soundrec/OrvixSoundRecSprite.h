// The member's sprite on the stage and its property page: registered with
// the asset; the sprite passes script calls on to its asset and is where
// the asset's events go.
#pragma once

#include "platform/dxlib/DXAsset.h"

class TOrvixSoundRec;

class TOrvixSoundRecSprite : public TDXSprite {
 public:
  TOrvixSoundRecSprite();
  ~TOrvixSoundRecSprite() override;
  static const TDXClassRecord* Record();

  void CallFunction(TDXSymbol function, IDXArgList& args, bool& handled, IDXValue& result) override;
  TOrvixSoundRec* SoundRec() const;
};

class TDXSoundRecProperties : public TDXPropertyPage {
 public:
  static const TDXClassRecord* Record();
};
