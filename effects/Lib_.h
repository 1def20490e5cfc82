// Small numeric helpers of the effects.
#pragma once

#include <cstdint>

inline double MaxFloat(double a, double b) { return a > b ? a : b; }
inline double MinFloat(double a, double b) { return a < b ? a : b; }
inline int32_t MinInt(int32_t a, int32_t b) { return b < a ? b : a; }
inline int32_t MaxInt(int32_t a, int32_t b) { return a < b ? b : a; }
