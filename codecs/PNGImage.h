// The PNG image class. (Placeholder until the PNG module lands: loading and
// saving raise "not supported yet".)
#pragma once

#include "platform/vcl/Graphics.h"

class TPNGImage : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TPNGImage)
 public:
  bool Interlaced() const { return FInterlaced; }
  void SetInterlaced(bool value) { FInterlaced = value; }
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

 private:
  bool FInterlaced = false;
};

// Module start-up and shut-down (registers "PNG" with TPicture).
void PNGImageInitialization();
void PNGImageFinalization();
