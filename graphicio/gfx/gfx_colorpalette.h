// Palettes for the colour reduction (optimised from an image, or fixed) and
// the lookup that answers the palette entry for a 24-bit colour.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vcl/Graphics.h"
#include "platform/win/Windows.h"

class TDIBReader;

class TColorLookup {
 public:
  // Modes 4, 5 and 6 compute the index from the colour (two greys, 256
  // greys, the 6x6x6 cube) and read no palette; every other mode searches
  // the entries of Palette (none: EntryCount 0).
  TColorLookup(HPALETTE Palette, uint8_t Mode);
  virtual ~TColorLookup();
  TColorLookup(const TColorLookup&) = delete;
  TColorLookup& operator=(const TColorLookup&) = delete;

  // The index for (R, G, B); R2, G2, B2 receive that entry's colour.
  uint8_t NearestIndex(uint8_t R, uint8_t G, uint8_t B, uint8_t& R2, uint8_t& G2, uint8_t& B2);

  uint8_t LookupMode() const { return FLookupMode; }
  int EntryCount() const { return FEntryCount; }

  static int CellOf(uint8_t R, uint8_t G, uint8_t B) {
    return (B >> 3) << 10 | (G >> 3) << 5 | (R >> 3);
  }
  // Level of one channel in the 6x6x6 cube: the nearest of 0, 51, ..., 255.
  static int CubeLevel(uint8_t V) { return (V + 25) / 51; }

 private:
  uint8_t SearchPalette(uint8_t R, uint8_t G, uint8_t B);

  uint8_t FLookupMode;
  int FEntryCount = 0;
  std::unique_ptr<PALETTEENTRY[]> FPaletteEntries;
  std::unique_ptr<int16_t[]> FCellCache;
};

inline uint8_t TColorLookup::NearestIndex(uint8_t R, uint8_t G, uint8_t B, uint8_t& R2,
                                          uint8_t& G2, uint8_t& B2) {
  switch (FLookupMode) {
    case 4: {
      const uint8_t index = 77 * R + 150 * G + 29 * B > 32512 ? 1 : 0;
      R2 = G2 = B2 = index ? 255 : 0;
      return index;
    }
    case 5: {
      const uint8_t index = uint8_t((77 * R + 150 * G + 29 * B) >> 8);
      R2 = G2 = B2 = index;
      return index;
    }
    case 6: {
      const int r = CubeLevel(R), g = CubeLevel(G), b = CubeLevel(B);
      R2 = uint8_t(51 * r);
      G2 = uint8_t(51 * g);
      B2 = uint8_t(51 * b);
      return uint8_t(36 * r + 6 * g + b);
    }
    default: {
      const int cell = CellOf(R, G, B);
      const int16_t cached = FCellCache[cell];
      const uint8_t index = cached >= 0 ? uint8_t(cached) : SearchPalette(R, G, B);
      const PALETTEENTRY& e = FPaletteEntries[index];
      R2 = e.peRed;
      G2 = e.peGreen;
      B2 = e.peBlue;
      return index;
    }
  }
}

// ColorCount 1 to 256, TreeDepth 0 to 8. With ReserveStatic the 20 static
// colours take entries 0-9 and 246-255 and 236 colours are optimised.
HPALETTE BuildOptimizedPalette(TDIBReader& Reader, int ColorCount, int TreeDepth,
                               bool ReserveStatic);
// The same over a 24-bit reader of its own, which converts Bitmap to 24 bits.
HPALETTE BuildOptimizedPaletteFromBitmap(TBitmap* Bitmap, int ColorCount, int TreeDepth,
                                         bool ReserveStatic);
// Kind taken modulo 128; 0 for a kind without a palette.
HPALETTE BuildFixedPalette(int Kind);
