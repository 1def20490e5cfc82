// Raw DIB rows for the colour-reduction modules: a reader that keeps a
// 24-bit copy of a bitmap (or reads a bitmap lent to it where its rows lie),
// and a writer that builds an 8- or 24-bit DIB row by row and hands it to
// its bitmap as a packed DIB.
#pragma once

#include <cstdint>
#include <vector>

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
  int64_t FHeaderSize = 0;
  int64_t FBitsSize = 0;  // the rows' bytes
  HPALETTE FPalette = nullptr;
  int FHeight = 0;
  int FWidth = 0;
};

class TDIBReader : public TDIB {
 public:
  // Converts Bitmap to PixelFormat in place. The rows are read from a copy
  // of the reader's own, made at the first row asked for: drawing into the
  // bitmap afterwards changes nothing the reader answers.
  TDIBReader(TBitmap* Bitmap, TPixelFormat PixelFormat);
  // The same, reading the rows where they lie in Bitmap, with no copy: for
  // an owner that lends its bitmap for the reader's whole life and changes
  // nothing in it meanwhile (the quantizer over its source).
  struct TLent {};
  TDIBReader(TBitmap* Bitmap, TPixelFormat PixelFormat, TLent);
  ~TDIBReader() override;

  uint8_t* GetScanline(int Row) override;
  void LoadBits();
  void EnsureBits();
  TBitmap* Bitmap() const { return FBitmap; }
  // Lets go of the copy once its rows are read; a row asked for later makes
  // it anew. A lent bitmap is given back: a row asked for later raises.
  void FreeCopy();

 private:
  bool FLent = false;
  uint8_t* FCopyHeader = nullptr;
  uint8_t* FCopyBits = nullptr;
  int64_t FCopyHeaderSize = 0;
  int64_t FCopyBitsSize = 0;
};

// Rows of a new DIB start zeroed. The bitmap receives the DIB only through
// StoreToBitmap, which the owner calls once every row has been written, so a
// reduction cut short by an exception never leaves a half-written image. The
// rows are written where the packed DIB the bitmap reads holds them: no
// second copy of them is made to store them.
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

 private:
  std::vector<uint8_t> FPacked;  // FHeader's bytes, then the rows
  uint8_t* FRows = nullptr;      // the rows inside FPacked
};
