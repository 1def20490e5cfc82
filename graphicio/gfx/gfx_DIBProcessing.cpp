#include "graphicio/gfx/gfx_DIBProcessing.h"

#include <memory>

#include "graphicio/gfx/gfx_basedef.h"
#include "graphicio/gfx/gfx_colordither.h"
#include "graphicio/gfx/gfx_colorpalette.h"
#include "graphicio/gfx/gfx_dib.h"
#include "graphicio/gfx/gfx_errors.h"
#include "graphicio/gfx/gfx_syswrapper.h"

namespace {

// Deletes the palette at the end of the reduction; the stock palette is the
// system's and stays.
struct PaletteOwner {
  HPALETTE Palette = nullptr;
  ~PaletteOwner() {
    if (Palette && Palette != static_cast<HPALETTE>(gfx::GetStockObject(DEFAULT_PALETTE)))
      gfx::DeleteObject(Palette);
  }
};

// The engine's type is known here, so MapPixel is called without a virtual
// dispatch per pixel.
template <class E>
void MapRows(E& Engine, TDIBReader& Reader, TDIBWriter& Writer, int Height) {
  const int width = Engine.RowWidth();
  for (int row = 0; row < Height; ++row) {
    const uint8_t* s = Reader.GetScanline(row);
    uint8_t* d = Writer.GetScanline(row);
    uint8_t r2, g2, b2;
    for (int x = Engine.ScanColumn(); x >= 0 && x < width; x = Engine.ScanColumn()) {
      const uint8_t* p = s + 3 * x;
      d[x] = Engine.E::MapPixel(p[2], p[1], p[0], r2, g2, b2);
    }
    Engine.E::StartNextRow();
  }
}

template <class E>
void Reduce(TBitmap* Source, TBitmap* Dest, TDIBReader& Reader, TColorLookup& Lookup,
            HPALETTE Palette) {
  E engine(Source->Width(), &Lookup);
  TDIBWriter writer(Dest, pf8bit, Source->Width(), Source->Height(), Palette);
  MapRows(engine, Reader, writer, Source->Height());
  // The source rows are done with before the result is made a bitmap.
  Reader.FreeCopy();
  writer.StoreToBitmap();
}

}  // namespace

void QuantizeBitmap(TBitmap* Source, TBitmap* Dest, TPaletteKind PaletteMode,
                    TDitherKind DitherMode, int32_t Bits, HPALETTE CustomPalette) {
  if (!Source || !Dest) RaiseGFXError("No DIB");
  if (PaletteMode == 0) {
    Dest->Assign(Source);
    Dest->SetPixelFormat(pf24bit);
    return;
  }
  CheckPixelFormat(Source, pf24bit);
  // Source is only read here, and Dest written only once its last row has
  // been read: the reader can take the rows where they lie, with no copy
  // of the whole image beside them.
  TDIBReader reader(Source, pf24bit, TDIBReader::TLent{});
  PaletteOwner palette;
  switch (PaletteMode) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 10: case 11:
      palette.Palette = BuildFixedPalette(PaletteMode);
      break;
    case 7:
      // The palette record has room for 256 entries: 8 bits at most.
      if (Bits < 1 || Bits > 8) RaiseGFXError("Invalid bit count");
      palette.Palette = BuildOptimizedPalette(reader, 1 << Bits, 8, false);
      break;
    case 8:
      // What a reader of its own over the 24-bit source would read.
      palette.Palette = BuildOptimizedPalette(reader, 256, 8, true);
      break;
    case 9:
      palette.Palette = gfx::CopyPalette(CustomPalette);
      break;
    default:
      break;
  }
  TColorLookup lookup(palette.Palette, PaletteMode);
  if (lookup.EntryCount() == 0) return;
  switch (DitherMode) {
    case 1: Reduce<TDitherEngine>(Source, Dest, reader, lookup, palette.Palette); break;
    case 2: Reduce<TFloydSteinbergDitherer>(Source, Dest, reader, lookup, palette.Palette); break;
    case 3: Reduce<TStuckiDitherer>(Source, Dest, reader, lookup, palette.Palette); break;
    case 4: Reduce<TSierraDitherer>(Source, Dest, reader, lookup, palette.Palette); break;
    case 5: Reduce<TJaJuNiDitherer>(Source, Dest, reader, lookup, palette.Palette); break;
    case 6: Reduce<TSteveArcheDitherer>(Source, Dest, reader, lookup, palette.Palette); break;
    case 7: Reduce<TBurkesDitherer>(Source, Dest, reader, lookup, palette.Palette); break;
    default: break;
  }
}
