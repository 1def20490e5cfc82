// The runtime's pseudo-random generator: Random(n) and Randomize.
// Our own generator (a 64-bit SplitMix step with an exact, unbiased
// reduction to the range), written in fixed-width integer arithmetic so that
// a given seed draws the same numbers on every platform and compiler.
#pragma once

#include <cstdint>

// An integer drawn uniformly from 0 .. n - 1; 0 when n is 0 or negative.
int32_t Random(int32_t n);
// Seeds the generator from the clock: the UTC time of day in milliseconds.
void Randomize();
// The generator's state, for tests that need a known sequence.
void SetRandSeed(uint64_t seed);
uint64_t RandSeed();
