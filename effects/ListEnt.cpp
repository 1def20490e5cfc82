#include "effects/ListEnt.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "effects/Bmp_.h"

TListEnt::~TListEnt() { Clear(); }

bool TListEnt::Find(int32_t value, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = int(unsigned(lo + hi) >> 1);
    const int32_t v = Value(mid);
    if (v < value) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (v == value) {
        found = true;
        lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

int TListEnt::IndexOf(int32_t value) const {
  int index = 0;
  return Find(value, index) ? index : -1;
}

void TListEnt::Add(int32_t value) {
  int index = 0;
  if (Find(value, index)) return;
  int32_t* cell = new int32_t(value);
  try {
    Insert(index, cell);
  } catch (...) {
    delete cell;
    throw;
  }
}

void TListEnt::Clear() {
  for (int i = 0; i < Count(); ++i) delete static_cast<int32_t*>(Get(i));
  TList::Clear();
}

void ColorCensus(TBmpFast& bitmap, TListEnt& set) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w < 1 || h < 1 || bitmap.PixelFormat() != pf32bit) return;
  // The values are sorted first, so that each new one lands at the end of
  // the set: an image of many colours would otherwise move the whole set
  // for every insertion. The set and its order are the same.
  std::vector<int32_t> values(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) std::memcpy(values.data() + size_t(y) * size_t(w), bitmap.ScanLine(y), size_t(w) * 4);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  for (int32_t v : values)
    if (set.IndexOf(v) == -1) set.Add(v);
}

std::string ColorListText(const TListEnt& set) {
  std::string text = "[";
  for (int i = 0; i < set.Count(); ++i) {
    const uint32_t v = uint32_t(set.Value(i));
    text += "[#R:" + std::to_string((v >> 16) & 0xFF) + ",#G:" + std::to_string((v >> 8) & 0xFF) +
            ",#B:" + std::to_string(v & 0xFF) + "],";
  }
  if (set.Count() > 0) text.pop_back();
  return text + "]";
}
