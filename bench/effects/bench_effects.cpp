// The per-pixel passes of the effects on a 4096 x 4096 32-bit image, each
// beside a plain memcpy of the same buffer in the same run: such a pass is
// bound by memory bandwidth, so the copy is the physical limit. At the end
// every effect is printed as a ratio to the copy.
#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/Bmp_.h"

namespace {

constexpr int kSide = 4096;

// A photo-like picture: smooth gradients with a little noise in the low bits,
// so neighbours repeat colours as they do in real images.
void Paint(TBmp& b) {
  b.SetWidth(kSide);
  b.SetHeight(kSide);
  uint32_t seed = 12345;
  for (int y = 0; y < kSide; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(b.ScanLine(y));
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t n = (seed >> 29) & 3;
      const uint32_t r = ((x >> 4) + n) & 0xFF, g = ((y >> 4) + n) & 0xFF,
                     bl = (((x + y) >> 5) + n) & 0xFF;
      row[x] = 0xFF000000u | r << 16 | g << 8 | bl;
    }
  }
}

// The host benchmark's picture: 256 colours a row, new ones on every row.
void PaintPattern(TBmp& b) {
  b.SetWidth(kSide);
  b.SetHeight(kSide);
  for (int y = 0; y < kSide; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(b.ScanLine(y));
    for (int x = 0; x < kSide; ++x)
      row[x] = uint32_t((x + y) & 0xFF) << 24 | uint32_t((x * 7 + y) & 0xFF) << 16 |
               uint32_t((x ^ y) & 0xFF) << 8 | uint32_t((y * 3) & 0xFF);
  }
}

// Noise: every pixel a colour of its own.
void PaintNoise(TBmp& b) {
  b.SetWidth(kSide);
  b.SetHeight(kSide);
  uint32_t seed = 777;
  for (int y = 0; y < kSide; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(b.ScanLine(y));
    for (int x = 0; x < kSide; ++x) row[x] = seed = seed * 1664525u + 1013904223u;
  }
}

TBmp& Image() {
  static std::unique_ptr<TBmp> image = [] {
    auto b = std::make_unique<TBmp>(false);
    Paint(*b);
    return b;
  }();
  return *image;
}

void Restore(TBmp& b, const std::vector<uint32_t>& saved) {
  for (int y = 0; y < kSide; ++y)
    std::memcpy(b.ScanLine(y), saved.data() + size_t(y) * kSide, size_t(kSide) * 4);
}

std::vector<uint32_t> Save(TBmp& b) {
  std::vector<uint32_t> saved(size_t(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    std::memcpy(saved.data() + size_t(y) * kSide, b.ScanLine(y), size_t(kSide) * 4);
  return saved;
}

void BM_Memcpy(benchmark::State& state) {
  TBmp& b = Image();
  std::vector<uint32_t> dst(size_t(kSide) * kSide);
  // The DIB's rows are contiguous (bottom-up); copy the whole block at once.
  const uint8_t* src = b.ScanLine(kSide - 1);
  for (auto _ : state) {
    std::memcpy(dst.data(), src, dst.size() * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size()) * 4);
}

// Effects that are their own inverse run as they are; the others get the
// picture back between runs, outside the timing.
template <typename Fn>
void Effect(benchmark::State& state, Fn fn, bool restore) {
  TBmp& b = Image();
  const std::vector<uint32_t> saved = restore ? Save(b) : std::vector<uint32_t>{};
  for (auto _ : state) {
    fn(b);
    benchmark::ClobberMemory();
    if (restore) {
      state.PauseTiming();
      Restore(b, saved);
      state.ResumeTiming();
    }
  }
  if (restore) Restore(b, saved);
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

void BM_Negative(benchmark::State& s) { Effect(s, [](TBmp& b) { b.Negative(0, 0, &b); }, false); }
void BM_MirrorV(benchmark::State& s) { Effect(s, [](TBmp& b) { b.MirrorV(); }, false); }
void BM_MirrorH(benchmark::State& s) { Effect(s, [](TBmp& b) { b.MirrorH(); }, false); }
void BM_BlackAndWhite(benchmark::State& s) {
  Effect(s, [](TBmp& b) { b.BlackAndWhite(0, 0, &b, 60); }, true);
}
void BM_AdjustLumCont(benchmark::State& s) {
  Effect(s, [](TBmp& b) { b.AdjustLumCont(0, 0, &b, 20, 30); }, true);
}
void BM_ColorLevel(benchmark::State& s) { Effect(s, [](TBmp& b) { b.ColorLevel(0xC08040); }, true); }
void BM_Colorize(benchmark::State& s) { Effect(s, [](TBmp& b) { b.Colorize(100, 200); }, true); }
void BM_HueShift(benchmark::State& s) { Effect(s, [](TBmp& b) { b.HueShift(77); }, true); }
// The hue shift's cost depends on how often colours repeat: the same
// effect on the host benchmark's pattern and on noise.
void HueShiftOn(benchmark::State& state, void (*paint)(TBmp&)) {
  TBmp b(false);
  paint(b);
  const std::vector<uint32_t> saved = Save(b);
  for (auto _ : state) {
    b.HueShift(77);
    benchmark::ClobberMemory();
    state.PauseTiming();
    Restore(b, saved);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
void BM_HueShiftPattern(benchmark::State& s) { HueShiftOn(s, PaintPattern); }
void BM_HueShiftNoise(benchmark::State& s) { HueShiftOn(s, PaintNoise); }

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MirrorV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MirrorH)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlackAndWhite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdjustLumCont)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorLevel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Colorize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HueShift)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HueShiftPattern)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HueShiftNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  char heading[128];
  std::snprintf(heading, sizeof heading, "Each pass beside memcpy of the same %dx%d 32-bit buffer:", kSide, kSide);
  TRatioReporter::PrintHeading(heading);
  for (const std::string& name : reporter.Names())
    if (name != "BM_Memcpy") reporter.PrintRatio(name, name, "BM_Memcpy");
  benchmark::Shutdown();
  return 0;
}
