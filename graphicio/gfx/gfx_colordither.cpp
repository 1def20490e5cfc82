#include "graphicio/gfx/gfx_colordither.h"

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int RowWidth, TColorLookup* Lookup)
    : TDitherEngine(RowWidth, Lookup) {
  const size_t cells = size_t(RowWidth > 0 ? RowWidth : 0) + 2;
  for (int c = 0; c < 3; ++c) {
    FErrRow[c].assign(cells, 0);
    FErrCursor[c] = FErrRow[c].data() + 1;
  }
}

void TFloydSteinbergDitherer::StartNextRow() {
  // The last pixel's cell has been read but not yet given its sum.
  for (int c = 0; c < 3; ++c) {
    FErrCursor[c][-FScanStep] = FErrPending[c];
    FErrCarry[c] = FErrPart[c] = FErrPending[c] = 0;
  }
  TDitherEngine::StartNextRow();
  for (int c = 0; c < 3; ++c)
    FErrCursor[c] = FErrRow[c].data() + (FScanStep > 0 ? 1 : FRowWidth);
}
