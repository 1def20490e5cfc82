// The image format classes of the codec module and the process-wide save
// options. Each class is a TBitmap descendant; a class without a reader or
// writer of its own reads or writes BMP data (TBitmap's).
#pragma once

#include <cstdint>

#include "platform/vcl/Graphics.h"

// Process-wide save options, set at start-up and by the script methods.
extern int32_t SaveJPEGQuality;
extern bool SaveJPEGProgressive;
extern bool SavePNGInterlaced;

// Declares a format class with its own stream reader and, when HasWriter,
// its own stream writer.
#define ORVIX_FORMAT_CLASS(T)                      \
  class T : public TBitmap {                       \
    DECLARE_GRAPHIC_CLASS(T)                       \
   public:                                         \
    void LoadFromStream(TStream& stream) override; \
    void SaveToStream(TStream& stream) override;   \
  };

ORVIX_FORMAT_CLASS(TTargaGraphic)
ORVIX_FORMAT_CLASS(TTIFFGraphic)
ORVIX_FORMAT_CLASS(TSGIGraphic)
ORVIX_FORMAT_CLASS(TPCXGraphic)
ORVIX_FORMAT_CLASS(TPCDGraphic)
ORVIX_FORMAT_CLASS(TPPMGraphic)
ORVIX_FORMAT_CLASS(TAutodeskGraphic)
ORVIX_FORMAT_CLASS(TGIFGraphic)
ORVIX_FORMAT_CLASS(TCUTGraphic)
ORVIX_FORMAT_CLASS(TRLAGraphic)
ORVIX_FORMAT_CLASS(TPSDGraphic)
#undef ORVIX_FORMAT_CLASS

// Adds nothing to TBitmap: reads and writes BMP data.
class TRLEGraphic : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TRLEGraphic)
};

// Whether a 32-bit bitmap's alpha bytes are all 0 (false for any other
// format and for an empty bitmap). The writers with an alpha channel (PNG,
// TIFF, Targa) then write alpha 255: a 24-bit image widened to 32 bits, and
// every effect result, carries alpha 0 without meaning "transparent".
bool AlphaAllZero(TBitmap& bitmap);

// Module start-up: registers the file formats with TPicture, then sets the
// save options' start values. Shut-down withdraws the format classes.
void ImageFormatsInitialization();
void ImageFormatsFinalization();
