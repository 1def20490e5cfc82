// TJPEGImage: the platform's JPEG class over libjpeg.
#pragma once

#include <memory>

#include "Graphics.h"

class TJPEGImage : public TGraphic {
  DECLARE_GRAPHIC_CLASS(TJPEGImage)
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  int Width() const override;
  int Height() const override;
  void SetWidth(int) override;   // a JPEG's size comes from its data: raises
  void SetHeight(int) override;  // EInvalidGraphicOperation
  bool Empty() const override;

  // Quality byte handed to libjpeg (which limits it to 1..100); 90 at start.
  uint8_t CompressionQuality() const { return FQuality; }
  void SetCompressionQuality(uint8_t q) { FQuality = q; }
  bool ProgressiveEncoding() const { return FProgressive; }
  void SetProgressiveEncoding(bool p) { FProgressive = p; }

  // Takes a bitmap (a 24-bit copy of it is what gets encoded) or another JPEG.
  void Assign(const TPersistent* source) override;
  // Decodes at full size with block smoothing and the float DCT into a
  // 24-bit bitmap (236 colours when the screen has 8 bits or fewer).
  void LoadFromStream(TStream& stream) override;
  // Encodes the bitmap with the float DCT, baseline tables forced, simple
  // progression when ProgressiveEncoding. libjpeg errors become
  // EInvalidGraphic with libjpeg's own text.
  void SaveToStream(TStream& stream) override;
  // The decoded picture (decoded on first use).
  TBitmap* Bitmap();

 protected:
  bool AssignTo(TPersistent* dest) const override;

 private:
  std::unique_ptr<TBitmap> FBitmap;
  uint8_t FQuality = 90;
  bool FProgressive = false;
};
