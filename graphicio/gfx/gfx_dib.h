// Raw DIB rows for the colour-reduction modules: a reader that keeps a
// 24-bit copy of a bitmap, and a writer that builds an 8- or 24-bit DIB row
// by row and hands it to its bitmap as BMP data.
#pragma once

#include <cstdint>

#include "platform/vcl/Graphics.h"
#include "platform/win/Windows.h"

// Bytes of one row: Width x BitCount bits rounded up to Alignment bits.
int64_t ScanlineSize(int64_t Width, int64_t BitCount, int64_t Alignment);

// Palette order (red, green, blue, flags) to colour-table order (blue,
// green, red, 0), Count entries.
void PaletteToColorTable(const PALETTEENTRY* Entries, RGBQUAD* Table, int Count);

class TDIB {
 public:
  TDIB(TBitmap* Bitmap, TPixelFormat PixelFormat);
  virtual ~TDIB();
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  // Address of a row, 0 = top row.
  virtual uint8_t* GetScanline(int Row) = 0;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }

 protected:
  void ReleaseBits();
  // The row address inside a block laid out as the header says.
  uint8_t* RowAddress(const BITMAPINFOHEADER* Info, uint8_t* Pixels, int Row);

  TBitmap* FBitmap;
  TPixelFormat FPixelFormat;
  uint8_t* FHeader = nullptr;  // heap memory
  uint8_t* FBits = nullptr;    // global memory, locked
  int64_t FHeaderSize = 0;
  int64_t FBitsSize = 0;
  HPALETTE FPalette = nullptr;
  int FHeight = 0;
  int FWidth = 0;
};

class TDIBReader : public TDIB {
 public:
  // Converts Bitmap to PixelFormat in place.
  TDIBReader(TBitmap* Bitmap, TPixelFormat PixelFormat);
  ~TDIBReader() override;

  uint8_t* GetScanline(int Row) override;
  void LoadBits();
  void EnsureBits();
  TBitmap* Bitmap() const { return FBitmap; }
  // Lets go of the copy once its rows are read; a row asked for later makes
  // it anew.
  void FreeCopy();

 private:
  uint8_t* FCopyHeader = nullptr;
  uint8_t* FCopyBits = nullptr;
  int64_t FCopyHeaderSize = 0;
  int64_t FCopyBitsSize = 0;
};

// Rows of a new DIB start zeroed. The bitmap receives the DIB only through
// StoreToBitmap, which the owner calls once every row has been written, so a
// reduction cut short by an exception never leaves a half-written image.
class TDIBWriter : public TDIB {
 public:
  // PixelFormat pf8bit or pf24bit; Width and Height above 0. Palette stays
  // the caller's.
  TDIBWriter(TBitmap* Bitmap, TPixelFormat PixelFormat, int Width, int Height, HPALETTE Palette);
  ~TDIBWriter() override;

  uint8_t* GetScanline(int Row) override;
  void AllocateBits();
  void EnsureBits();
  // Loads the DIB into the bitmap as BMP data; nothing when no row was ever
  // asked for.
  void StoreToBitmap();
};
