#include "OrvixSoundRecSprite.h"

#include "OrvixSoundRec.h"

TOrvixSoundRecSprite::TOrvixSoundRecSprite() {
  if (TOrvixSoundRec* rec = SoundRec()) rec->Sprite = this;
}

TOrvixSoundRecSprite::~TOrvixSoundRecSprite() {
  // Events go only to a sprite that still exists.
  if (TOrvixSoundRec* rec = SoundRec(); rec && rec->Sprite == this) rec->Sprite = nullptr;
}

TOrvixSoundRec* TOrvixSoundRecSprite::SoundRec() const {
  return dynamic_cast<TOrvixSoundRec*>(Asset());
}

const TDXClassRecord* TOrvixSoundRecSprite::Record() {
  static const TDXClassRecord record{"TOrvixSoundRecSprite", "sprite",
                                     []() -> TDXClass* { return new TOrvixSoundRecSprite(); },
                                     nullptr};
  return &record;
}

void TOrvixSoundRecSprite::CallFunction(TDXSymbol function, IDXArgList& args, bool& handled,
                                        IDXValue& result) {
  TDXSprite::CallFunction(function, args, handled, result);
  if (TOrvixSoundRec* rec = SoundRec()) rec->CallFunction(function, args, handled, result);
}

const TDXClassRecord* TDXSoundRecProperties::Record() {
  static const TDXClassRecord record{"TDXSoundRecProperties", "propertypage",
                                     []() -> TDXClass* { return new TDXSoundRecProperties(); },
                                     nullptr};
  return &record;
}
