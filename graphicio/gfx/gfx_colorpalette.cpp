#include "graphicio/gfx/gfx_colorpalette.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "graphicio/gfx/gfx_colorquantizer.h"
#include "graphicio/gfx/gfx_dib.h"
#include "graphicio/gfx/gfx_errors.h"
#include "graphicio/gfx/gfx_syswrapper.h"

namespace {

constexpr BYTE kFixedFlags = PC_NOCOLLAPSE;

// A palette record with room for 256 entries.
struct PaletteRecord {
  alignas(LOGPALETTE) uint8_t Bytes[sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY)] = {};
  PaletteRecord(int count) {
    Log()->palVersion = 0x300;
    Log()->palNumEntries = WORD(count);
  }
  LOGPALETTE* Log() { return reinterpret_cast<LOGPALETTE*>(Bytes); }
  PALETTEENTRY& operator[](int i) { return Log()->palPalEntry[i]; }
};

HPALETTE Greys(int count, const BYTE* levels) {
  PaletteRecord rec(count);
  for (int i = 0; i < count; ++i) rec[i] = PALETTEENTRY{levels[i], levels[i], levels[i], kFixedFlags};
  return gfx::CreatePalette(rec.Log());
}

HPALETTE ScreenHalftone() {
  HDC dc = gfx::GetDC(nullptr);
  HPALETTE pal = gfx::CreateHalftonePalette(dc);
  gfx::ReleaseDC(nullptr, dc);
  return pal;
}

int Brightness(const PALETTEENTRY& e) { return e.peRed + e.peGreen + e.peBlue; }

}  // namespace

// --- TColorLookup ----------------------------------------------------------

TColorLookup::TColorLookup(HPALETTE Palette, uint8_t Mode) : FLookupMode(Mode) {
  switch (Mode) {
    case 4: FEntryCount = 2; return;
    case 5: FEntryCount = 256; return;
    case 6: FEntryCount = 216; return;
    default: break;
  }
  FPaletteEntries = std::make_unique<PALETTEENTRY[]>(256);
  FEntryCount = 0;
  if (Palette) {
    WORD count = 0;
    if (gfx::GetObject(Palette, sizeof count, &count) > 0 && count > 0) {
      FEntryCount = int(gfx::GetPaletteEntries(Palette, 0, count > 256 ? 256 : count,
                                               FPaletteEntries.get()));
      if (FEntryCount > 256) FEntryCount = 256;
    }
  }
  FCellCache = std::make_unique<int16_t[]>(32768);
  std::fill_n(FCellCache.get(), 32768, int16_t(-1));
  for (int i = 0; i < FEntryCount; ++i) {
    const PALETTEENTRY& e = FPaletteEntries[i];
    int16_t& cell = FCellCache[CellOf(e.peRed, e.peGreen, e.peBlue)];
    if (cell == -1) cell = int16_t(i);
  }
}

TColorLookup::~TColorLookup() = default;

uint8_t TColorLookup::SearchPalette(uint8_t R, uint8_t G, uint8_t B) {
  int best = 0x30000, found = 0;
  for (int i = 0; i < FEntryCount; ++i) {
    const PALETTEENTRY& e = FPaletteEntries[i];
    const int d = std::abs(e.peRed - R) + std::abs(e.peGreen - G) + std::abs(e.peBlue - B);
    if (d < best) {
      best = d;
      found = i;
    }
  }
  FCellCache[CellOf(R, G, B)] = int16_t(found);
  return uint8_t(found);
}

// --- palette builders ------------------------------------------------------

HPALETTE BuildOptimizedPalette(TDIBReader& Reader, int ColorCount, int TreeDepth,
                               bool ReserveStatic) {
  if (ColorCount < 1 || ColorCount > 256) RaiseGFXError("Invalid colour count");
  PaletteRecord rec(ColorCount);
  int first = 0;
  if (ReserveStatic) {
    PALETTEENTRY statics[20] = {};
    gfx::GetPaletteEntries(static_cast<HPALETTE>(gfx::GetStockObject(DEFAULT_PALETTE)), 0, 20,
                           statics);
    for (int i = 0; i < 10; ++i) {
      rec[i] = statics[i];
      rec[246 + i] = statics[10 + i];
    }
    ColorCount = 236;
    first = 10;
    rec.Log()->palNumEntries = 256;
  }

  std::vector<RGBQUAD> table(static_cast<size_t>(ColorCount));
  int leaves;
  {
    TColorQuantizer quantizer(ColorCount, TreeDepth);
    quantizer.AddImage(Reader);
    quantizer.BuildColorTable(table);
    leaves = quantizer.LeafTotal();
  }
  // Entries the tree did not fill repeat its last colour, so the palette is
  // the same for the same image and those entries never win a search over
  // the colour they copy.
  RGBQUAD last{0, 0, 0, 0};
  if (leaves > 0) last = table[size_t(leaves - 1)];
  for (int i = leaves; i < ColorCount; ++i) table[size_t(i)] = last;
  for (int i = 0; i < ColorCount; ++i) {
    const RGBQUAD& q = table[size_t(i)];
    rec[first + i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved};
  }

  // Brightest first; a stable exchange sort keeps equal sums in tree order.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = first; i + 1 < first + ColorCount; ++i) {
      if (Brightness(rec[i]) < Brightness(rec[i + 1])) {
        std::swap(rec[i], rec[i + 1]);
        swapped = true;
      }
    }
  }
  return gfx::CreatePalette(rec.Log());
}

HPALETTE BuildOptimizedPaletteFromBitmap(TBitmap* Bitmap, int ColorCount, int TreeDepth,
                                         bool ReserveStatic) {
  TDIBReader reader(Bitmap, pf24bit);
  return BuildOptimizedPalette(reader, ColorCount, TreeDepth, ReserveStatic);
}

HPALETTE BuildFixedPalette(int Kind) {
  switch (Kind % 128) {
    case 1:
      return static_cast<HPALETTE>(gfx::GetStockObject(DEFAULT_PALETTE));
    case 2:
      return ScreenHalftone();
    case 3: {
      static constexpr BYTE levels[4] = {0, 128, 192, 255};
      return Greys(4, levels);
    }
    case 4: {
      static constexpr BYTE levels[2] = {0, 255};
      return Greys(2, levels);
    }
    case 5: {
      BYTE levels[256];
      for (int i = 0; i < 256; ++i) levels[i] = BYTE(i);
      return Greys(256, levels);
    }
    case 6: {
      // The cube the rule-based lookup of mode 6 answers indexes into.
      PaletteRecord rec(216);
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b)
            rec[36 * r + 6 * g + b] =
                PALETTEENTRY{BYTE(51 * r), BYTE(51 * g), BYTE(51 * b), kFixedFlags};
      return gfx::CreatePalette(rec.Log());
    }
    case 10: {
      // 3-3-2 levels spread over the whole 0..255 range.
      PaletteRecord rec(256);
      for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
          for (int b = 0; b < 4; ++b)
            rec[32 * r + 4 * g + b] = PALETTEENTRY{BYTE((r * 255 + 3) / 7), BYTE((g * 255 + 3) / 7),
                                                   BYTE((b * 255 + 1) / 3), kFixedFlags};
      return gfx::CreatePalette(rec.Log());
    }
    case 11:
      // Our screens are true-colour: what a palette device would have
      // realised for them is the halftone palette.
      return ScreenHalftone();
    default:
      return nullptr;
  }
}
