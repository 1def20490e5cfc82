// OrvixGEReSample's resampler on a 12-megapixel picture (4000 x 3000, 32
// bits), down to 1/6 and up to twice the size with the triangle, Mitchell and
// Lanczos3 filters, beside Pillow's resize with BILINEAR, BICUBIC and LANCZOS
// on the same picture. Pillow runs once, in one /usr/bin/python3 process
// with its own timer (best of a few runs, one thread, "RGB" images as most
// programs hand them over); the ratios come at the end: below 1 means we
// are faster.
#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "effects/Bmp_.h"
#include "effects/Resample.h"

namespace {

constexpr int kW = 4000, kH = 3000;

// Smooth gradients with a little noise, as in a photo.
const std::vector<uint32_t>& Picture() {
  static const std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> p(size_t(kW) * kH);
    uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t n = (seed >> 28) & 7;
        const uint32_t r = ((x >> 4) + n) & 0xFF, g = ((y >> 4) + n) & 0xFF,
                       b = (((x + y) >> 5) + n) & 0xFF;
        p[size_t(y) * kW + size_t(x)] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    return p;
  }();
  return pixels;
}

void Load(TBmp& b) {
  b.SetSize(kW, kH);
  const std::vector<uint32_t>& p = Picture();
  for (int y = 0; y < kH; ++y) std::memcpy(b.ScanLine(y), p.data() + size_t(y) * kW, size_t(kW) * 4);
}

struct TCase {
  const char* Name;
  TResampleFilter Filter;
  const char* Pillow;
  int W, H;
};
const TCase kCases[] = {
    {"down6/triangle", TResampleFilter::Triangle, "BILINEAR", kW / 6, kH / 6},
    {"down6/mitchell", TResampleFilter::Mitchell, "BICUBIC", kW / 6, kH / 6},
    {"down6/lanczos3", TResampleFilter::Lanczos3, "LANCZOS", kW / 6, kH / 6},
    {"up2/triangle", TResampleFilter::Triangle, "BILINEAR", kW * 2, kH * 2},
    {"up2/mitchell", TResampleFilter::Mitchell, "BICUBIC", kW * 2, kH * 2},
    {"up2/lanczos3", TResampleFilter::Lanczos3, "LANCZOS", kW * 2, kH * 2},
};

void BM_ReSample(benchmark::State& state, const TCase& c) {
  TBmp b(false);
  for (auto _ : state) {
    state.PauseTiming();
    Load(b);
    state.ResumeTiming();
    ResampleBitmap(c.W, c.H, c.Filter, 0, b);
    benchmark::ClobberMemory();
  }
}

// Times of Pillow, in seconds per resize, by case name.
std::map<std::string, double> TimePillow() {
  std::map<std::string, double> times;
  char path[] = "/tmp/orvix-resample-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return times;
  {
    std::ofstream f(path, std::ios::binary);
    std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
    const std::vector<uint32_t>& p = Picture();
    for (size_t i = 0; i < p.size(); ++i) {
      rgb[3 * i] = uint8_t(p[i] >> 16);
      rgb[3 * i + 1] = uint8_t(p[i] >> 8);
      rgb[3 * i + 2] = uint8_t(p[i]);
    }
    f.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
  }
  std::string script =
      "import sys, time\n"
      "from PIL import Image\n"
      "im = Image.frombytes('RGB', (" + std::to_string(kW) + ", " + std::to_string(kH) +
      "), open(sys.argv[1], 'rb').read())\n"
      "for name, f, w, h in [";
  for (const TCase& c : kCases)
    script += "('" + std::string(c.Name) + "', Image.Resampling." + c.Pillow + ", " +
              std::to_string(c.W) + ", " + std::to_string(c.H) + "),";
  script +=
      "]:\n"
      "    best = 1e9\n"
      "    for _ in range(3):\n"
      "        t = time.perf_counter(); im.resize((w, h), f); best = min(best, time.perf_counter() - t)\n"
      "    print(name, best)\n";
  const std::string command = "/usr/bin/python3 -c \"$ORVIX_BENCH_SCRIPT\" " + std::string(path);
  setenv("ORVIX_BENCH_SCRIPT", script.c_str(), 1);
  if (FILE* p = popen(command.c_str(), "r")) {
    char name[64];
    double t;
    while (std::fscanf(p, "%63s %lf", name, &t) == 2) times[name] = t;
    pclose(p);
  }
  std::remove(path);
  close(fd);
  return times;
}


}  // namespace

int main(int argc, char** argv) {
  for (const TCase& c : kCases)
    benchmark::RegisterBenchmark((std::string("BM_ReSample/") + c.Name).c_str(), BM_ReSample, c)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1);
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::map<std::string, double> pillow = TimePillow();
  TRatioReporter::PrintHeading("Resampling beside Pillow's resize with the same filter:");
  for (const TCase& c : kCases) {
    auto p = pillow.find(c.Name);
    if (p == pillow.end()) continue;
    TRatioReporter::PrintRatio(std::string(c.Name) + " / Pillow " + c.Pillow,
                               reporter.Seconds(std::string("BM_ReSample/") + c.Name), p->second);
  }
  return 0;
}
