// A sorted set of distinct 32-bit values, as the colour census keeps it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/Classes.h"

// Each item points to a cell of its own holding one value; the list owns
// the cells. Values are kept in ascending order, compared as signed.
class TListEnt : public TList {
 public:
  TListEnt() = default;
  ~TListEnt() override;
  TListEnt(const TListEnt&) = delete;
  TListEnt& operator=(const TListEnt&) = delete;

  // Binary search: answers whether the value is there; index is where it
  // is, or where it would be inserted.
  bool Find(int32_t value, int& index) const;
  int IndexOf(int32_t value) const;
  // Nothing changes when the value is already there.
  void Add(int32_t value);
  void Clear() override;

  int32_t Value(int index) const { return *static_cast<const int32_t*>(Get(index)); }
};

class TBmpFast;

// The colour census: every whole pixel value of the image (bytes B, G, R, A
// read as one 32-bit number, alpha included) into the set.
void ColorCensus(TBmpFast& bitmap, TListEnt& set);
// "[[#R:r,#G:g,#B:b],...]" in the set's order; alpha is not shown.
std::string ColorListText(const TListEnt& set);
