// The image format classes of the codec module and the process-wide save
// options. Each class is a TBitmap descendant; a class without a reader or
// writer of its own reads or writes BMP data (TBitmap's).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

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

ORVIX_FORMAT_CLASS(TTIFFGraphic)
ORVIX_FORMAT_CLASS(TSGIGraphic)
ORVIX_FORMAT_CLASS(TPCXGraphic)
ORVIX_FORMAT_CLASS(TPCDGraphic)
ORVIX_FORMAT_CLASS(TPPMGraphic)
ORVIX_FORMAT_CLASS(TAutodeskGraphic)
ORVIX_FORMAT_CLASS(TGIFGraphic)
ORVIX_FORMAT_CLASS(TRLAGraphic)
#undef ORVIX_FORMAT_CLASS

// Truevision Targa: reads raw and run-length files of 8 to 32 bits, writes
// run-length files; keeps the file's image ID text.
class TTargaGraphic : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TTargaGraphic)
 public:
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  const std::string& ImageID() const { return FImageID; }
  void SetImageID(std::string value) { FImageID = std::move(value); }

 private:
  std::string FImageID;
};

// Dr. Halo CUT: the colours live in a companion ".pal" file, which only
// LoadFromFile knows the name of; a stream alone gets 256 greys.
class TCUTGraphic : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TCUTGraphic)
 public:
  void LoadFromFile(const std::string& fileName) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  const std::string& PaletteFileName() const { return FPaletteFileName; }

 private:
  void LoadPalette();
  std::string FPaletteFileName;
};

// Photoshop: the merged image. The indexed-colour table of the last file
// read stays with the object (256 reds, 256 greens, 256 blues).
class TPSDGraphic : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TPSDGraphic)
 public:
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

 private:
  void SetupPalette(int depth, int mode);
  uint8_t FColorTable[768] = {};
};

// Adds nothing to TBitmap: reads and writes BMP data.
class TRLEGraphic : public TBitmap {
  DECLARE_GRAPHIC_CLASS(TRLEGraphic)
};

// Whether a 32-bit (or device-format) bitmap's alpha bytes are all 0 (false for any other
// format and for an empty bitmap). The writers with an alpha channel (PNG,
// TIFF, Targa) then write alpha 255: a 24-bit image widened to 32 bits, and
// every effect result, carries alpha 0 without meaning "transparent".
bool AlphaAllZero(TBitmap& bitmap);

// --- sample converters -------------------------------------------------------
// Shared by the readers: byte-order reversal, row converters from decoded file
// samples to bitmap pixels (24-bit B, G, R or 32-bit B, G, R, A), and the
// undoing of the TIFF horizontal predictor. Samples are bytes or 16-bit
// values in machine order (readers of big-endian files swap them first);
// 16-bit samples are reduced to their high byte.
//
// The interleaved converters take the row's pixel count and the source
// stride in samples (SamplesPerPixel of the file), so that extra samples
// after the colour ones are stepped over and never make a converter write
// past the bitmap row: Dest receives exactly Pixels pixels. A converter that
// consults BitsPerSample and gets neither 8 nor 16 writes nothing.

// Reverse the bytes of Count 16-bit or 32-bit values in place.
void SwapShorts(void* Values, uint32_t Count);
void SwapLongs(void* Values, uint32_t Count);
uint32_t SwapLong(uint32_t Value);

// Source: Pixels pixels of SourceStride samples each; Dest: the bitmap row.
using TRowConverter = void (*)(const void* Source, void* Dest, uint8_t BitsPerSample, uint32_t Pixels,
                               uint32_t SourceStride);
// The first sample of each pixel, shr 8, one byte a pixel (always 16-bit
// samples: BitsPerSample is not consulted).
void Convert16To8(const void* Source, void* Dest, uint8_t BitsPerSample, uint32_t Pixels, uint32_t SourceStride);
// Pixels 8-bit R, G, B triples at Source as B, G, R at Dest (which does
// not overlap Source).
void SwapRedBlue24(const uint8_t* Source, uint8_t* Dest, size_t Pixels);
// R, G, B -> 24-bit.
void RGBToBGR(const void* Source, void* Dest, uint8_t BitsPerSample, uint32_t Pixels, uint32_t SourceStride);
// R, G, B, A -> 32-bit.
void RGBAToBGRA(const void* Source, void* Dest, uint8_t BitsPerSample, uint32_t Pixels, uint32_t SourceStride);
// C, M, Y, K -> 24-bit: 255 - (X - MulDiv(X, K, max) + K) per ink.
void CMYKToBGR(const void* Source, void* Dest, uint8_t BitsPerSample, uint32_t Pixels, uint32_t SourceStride);
// L* (unsigned), a*, b* (signed) -> 24-bit through the sRGB matrix and
// transfer curve; at 16 bits the high bytes.
void CIELabToBGR(const void* Source, void* Dest, uint8_t BitsPerSample, uint32_t Pixels, uint32_t SourceStride);

// Planar rows: one pointer per channel, each stepping one sample a pixel.
void RGBPlanarToBGR(const void* Red, const void* Green, const void* Blue, void* Dest, uint8_t BitsPerSample,
                    uint32_t Pixels);
void CMYKPlanarToBGR(const void* Cyan, const void* Magenta, const void* Yellow, const void* Black, void* Dest,
                     uint8_t BitsPerSample, uint32_t Pixels);
void CIELabPlanarToBGR(const void* Lightness, const void* A, const void* B, void* Dest, uint8_t BitsPerSample,
                       uint32_t Pixels);

// The TIFF horizontal predictor on bytes: Count is the number of pixels after
// the first (width - 1); each byte adds the restored byte one pixel left.
void UndoPredictor1(void* Row, uint32_t Count);
void UndoPredictor3(void* Row, uint32_t Count);
void UndoPredictor4(void* Row, uint32_t Count);
// The predictor per sample at the file's sample width (8 or 16 bits; 16-bit
// samples in machine order, so after the byte-order swap), each sample
// adding the one SamplesPerPixel samples before it. Count as above.
void UndoPredictor(void* Row, uint32_t Count, uint32_t SamplesPerPixel, uint8_t BitsPerSample);

// Module start-up: registers the file formats with TPicture, then sets the
// save options' start values. Shut-down withdraws the format classes.
void ImageFormatsInitialization();
void ImageFormatsFinalization();
