// Dithering engines: each maps the pixels of a 24-bit image, one at a time
// in serpentine order, to palette indexes through a TColorLookup. The pixel
// loop must visit a row starting at ScanColumn(), stepping by ScanStep()
// while ScanColumn() lies in 0 .. RowWidth() - 1, then call StartNextRow().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphicio/gfx/gfx_colorpalette.h"

class TDitherEngine {
 public:
  TDitherEngine(int RowWidth, TColorLookup* Lookup)
      : FIndexLookup(Lookup), FRowWidth(RowWidth) {}
  virtual ~TDitherEngine() = default;
  TDitherEngine(const TDitherEngine&) = delete;
  TDitherEngine& operator=(const TDitherEngine&) = delete;

  // Nearest entry of the colour as it is; R2, G2, B2 receive its colour.
  virtual uint8_t MapPixel(uint8_t R, uint8_t G, uint8_t B, uint8_t& R2, uint8_t& G2,
                           uint8_t& B2) {
    const uint8_t index = FIndexLookup->NearestIndex(R, G, B, R2, G2, B2);
    AdvanceColumn();
    return index;
  }
  virtual void StartNextRow() {
    FScanStep = -FScanStep;
    FScanColumn = FScanStep > 0 ? 0 : FRowWidth - 1;
  }
  void AdvanceColumn() { FScanColumn += FScanStep; }

  int ScanStep() const { return FScanStep; }
  int ScanColumn() const { return FScanColumn; }
  int RowWidth() const { return FRowWidth; }

 protected:
  static uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

  int FScanStep = 1;
  int FScanColumn = 0;
  TColorLookup* FIndexLookup;
  int FRowWidth;
};

// Floyd-Steinberg: 7/16 of a pixel's error to the next pixel of the row,
// 3/16, 5/16 and 1/16 to the pixels below-behind, below and below-ahead, all
// in the scan direction. One error row per channel serves both rows: column
// x is cell x + 1, and the cell of the pixel one step behind, already read,
// takes the finished sum for the next row.
class TFloydSteinbergDitherer final : public TDitherEngine {
 public:
  TFloydSteinbergDitherer(int RowWidth, TColorLookup* Lookup);

  uint8_t MapPixel(uint8_t R, uint8_t G, uint8_t B, uint8_t& R2, uint8_t& G2,
                   uint8_t& B2) override {
    const uint8_t in[3] = {R, G, B};
    for (int c = 0; c < 3; ++c)
      FErrCarry[c] = Clamp(in[c] + (*FErrCursor[c] + FErrCarry[c] + 8) / 16);
    const uint8_t index = TDitherEngine::MapPixel(uint8_t(FErrCarry[0]), uint8_t(FErrCarry[1]),
                                                  uint8_t(FErrCarry[2]), R2, G2, B2);
    const uint8_t chosen[3] = {R2, G2, B2};
    const int behind = -FScanStep;
    for (int c = 0; c < 3; ++c) {
      const int32_t e = FErrCarry[c] - chosen[c];
      FErrCursor[c][behind] = FErrPending[c] + 3 * e;
      FErrPending[c] = FErrPart[c] + 5 * e;
      FErrPart[c] = e;
      FErrCarry[c] = 7 * e;
      FErrCursor[c] += FScanStep;
    }
    return index;
  }
  void StartNextRow() override;

 private:
  std::vector<int32_t> FErrRow[3];
  int32_t* FErrCursor[3];
  int32_t FErrCarry[3] = {};
  int32_t FErrPart[3] = {};
  int32_t FErrPending[3] = {};
};

// One tap of an error-diffusion kernel: Row 0 is the current row, Offset is
// counted in the scan direction (+1 is the pixel visited next).
struct TKernelTap {
  int Row;
  int Offset;
  int Weight;
};

// The larger kernels: Rows error rows per channel (the current one and those
// below), each RowWidth + 2 x Margin cells, rotated as rows are finished.
// K gives Rows, Margin, Divisor and Taps.
template <class K>
class TKernelDitherer : public TDitherEngine {
 public:
  TKernelDitherer(int RowWidth, TColorLookup* Lookup) : TDitherEngine(RowWidth, Lookup) {
    const size_t cells = size_t(RowWidth > 0 ? RowWidth : 0) + 2 * K::Margin;
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < K::Rows; ++r) {
        FStore[c][r].assign(cells, 0);
        FRows[c][r] = FStore[c][r].data();
      }
  }

  uint8_t MapPixel(uint8_t R, uint8_t G, uint8_t B, uint8_t& R2, uint8_t& G2,
                   uint8_t& B2) override {
    const uint8_t in[3] = {R, G, B};
    int v[3];
    for (int c = 0; c < 3; ++c)
      v[c] = Clamp(in[c] + (FRows[c][0][FCell] + K::Divisor / 2) / K::Divisor);
    const uint8_t index =
        TDitherEngine::MapPixel(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), R2, G2, B2);
    const uint8_t chosen[3] = {R2, G2, B2};
    for (int c = 0; c < 3; ++c) {
      const int32_t e = v[c] - chosen[c];
      if (e == 0) continue;
      for (const TKernelTap& t : K::Taps)
        FRows[c][t.Row][FCell + t.Offset * FScanStep] += e * t.Weight;
    }
    FCell += FScanStep;
    return index;
  }

  void StartNextRow() override {
    for (int c = 0; c < 3; ++c) {
      int32_t* done = FRows[c][0];
      std::fill(done, done + FRowWidth + 2 * K::Margin, 0);
      for (int r = 0; r + 1 < K::Rows; ++r) FRows[c][r] = FRows[c][r + 1];
      FRows[c][K::Rows - 1] = done;
    }
    TDitherEngine::StartNextRow();
    FCell = FScanStep > 0 ? K::Margin : K::Margin + FRowWidth - 1;
  }

 private:
  std::vector<int32_t> FStore[3][K::Rows];
  int32_t* FRows[3][K::Rows];
  int FCell = K::Margin;
};

struct TStuckiKernel {
  static constexpr int Rows = 3, Margin = 2, Divisor = 42;
  static constexpr std::array<TKernelTap, 12> Taps{{
      {0, 1, 8}, {0, 2, 4},
      {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
      {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}};
};
struct TSierraKernel {
  static constexpr int Rows = 3, Margin = 2, Divisor = 32;
  static constexpr std::array<TKernelTap, 10> Taps{{
      {0, 1, 5}, {0, 2, 3},
      {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
      {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}};
};
struct TJaJuNiKernel {
  static constexpr int Rows = 3, Margin = 2, Divisor = 48;
  static constexpr std::array<TKernelTap, 12> Taps{{
      {0, 1, 7}, {0, 2, 5},
      {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
      {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}};
};
struct TBurkesKernel {
  static constexpr int Rows = 2, Margin = 2, Divisor = 32;
  static constexpr std::array<TKernelTap, 7> Taps{{
      {0, 1, 8}, {0, 2, 4},
      {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}};
};
struct TSteveArcheKernel {
  static constexpr int Rows = 4, Margin = 3, Divisor = 200;
  static constexpr std::array<TKernelTap, 12> Taps{{
      {0, 2, 32},
      {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
      {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
      {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}};
};

class TStuckiDitherer final : public TKernelDitherer<TStuckiKernel> {
  using TKernelDitherer::TKernelDitherer;
};
class TSierraDitherer final : public TKernelDitherer<TSierraKernel> {
  using TKernelDitherer::TKernelDitherer;
};
class TJaJuNiDitherer final : public TKernelDitherer<TJaJuNiKernel> {
  using TKernelDitherer::TKernelDitherer;
};
class TBurkesDitherer final : public TKernelDitherer<TBurkesKernel> {
  using TKernelDitherer::TKernelDitherer;
};
class TSteveArcheDitherer final : public TKernelDitherer<TSteveArcheKernel> {
  using TKernelDitherer::TKernelDitherer;
};
