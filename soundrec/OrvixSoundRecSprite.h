// The member's sprite on the stage, its cast thumbnail and its property
// page. The sprite draws the recorder's three buttons from the asset's
// strip, turns clicks on them into recorder operations, passes script calls
// on to its asset and is where the asset's events go.
#pragma once

#include "platform/dxlib/DXAsset.h"

class TOrvixSoundRec;

class TOrvixSoundRecSprite : public TDXSprite {
 public:
  TOrvixSoundRecSprite();
  ~TOrvixSoundRecSprite() override;
  static const TDXSpriteClassRecord* Record();
  static void GetCaps(uint8_t& caps);

  void CallFunction(TDXSymbol function, IDXArgList& args, bool& handled, IDXValue& result) override;
  void Draw(HDC dc, const RECT& r) override;
  void MouseUp(bool right, int x, int y, bool& handled) override;
  TOrvixSoundRec* SoundRec() const;
};

class TDXSoundRecProperties : public TDXPropertyPage {
 public:
  TDXSoundRecProperties();
  static const TDXPropertyPageClassRecord* Record();
  static void GetPageInfo(TDXPropertyPageInfo& info);
  void DescribeProperties() override;
};
