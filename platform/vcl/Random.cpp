#include "Random.h"

#include <chrono>

namespace {

uint64_t gState = 0;

uint64_t Next64() {
  gState += 0x9E3779B97F4A7C15ull;
  uint64_t z = gState;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

int32_t Random(int32_t n) {
  if (n <= 0) return 0;
  // Lemire's multiply-and-reject: the high half of a 32x32 product is
  // uniform over 0..n-1 once the few low values that would favour some
  // results are drawn again.
  const uint32_t range = uint32_t(n);
  const uint32_t threshold = uint32_t(-range) % range;
  for (;;) {
    const uint64_t m = uint64_t(uint32_t(Next64() >> 32)) * range;
    if (uint32_t(m) >= threshold) return int32_t(m >> 32);
  }
}

void Randomize() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  gState = uint64_t(ms % 86400000);
}

void SetRandSeed(uint64_t seed) { gState = seed; }

uint64_t RandSeed() { return gState; }
