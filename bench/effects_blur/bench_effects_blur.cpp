// Blur with radius 1 (the fast path of an opaque picture) and radius 5
// (the general path, which leaves the transparent colour out) on a
// 12-megapixel picture, beside Pillow's BoxBlur and ImageMagick's -blur of
// the same radius on the same picture. Pillow runs in one /usr/bin/python3
// process that times the filter alone; ImageMagick gets the picture as its
// own memory-mapped cache, and the time of reading it and writing nothing
// is taken off. At the end every pair is printed as a ratio.
#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "effects/Bmp_.h"

namespace {

constexpr int kW = 4000, kH = 3000;

// A photo-like picture: smooth gradients with noise in the low bits.
void Paint(TBmp& b) {
  b.SetWidth(kW);
  b.SetHeight(kH);
  uint32_t seed = 12345;
  for (int y = 0; y < kH; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(b.ScanLine(y));
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t n = (seed >> 27) & 15;
      const uint32_t r = ((x >> 4) + n) & 0xFF, g = ((y >> 4) + n) & 0xFF,
                     bl = (((x + y) >> 5) + n) & 0xFF;
      row[x] = 0xFF000000u | r << 16 | g << 8 | bl;
    }
  }
}

TBmp& Source() {
  static std::unique_ptr<TBmp> image = [] {
    auto b = std::make_unique<TBmp>(false);
    Paint(*b);
    return b;
  }();
  return *image;
}

TBmp& Target() {
  static std::unique_ptr<TBmp> image = [] {
    auto b = std::make_unique<TBmp>(false);
    b->SetWidth(kW);
    b->SetHeight(kH);
    return b;
  }();
  return *image;
}

void BM_Blur(benchmark::State& state) {
  const int radius = int(state.range(0));
  TBmp& s = Source();
  TBmp& d = Target();
  for (auto _ : state) {
    s.Blur(0, 0, &d, radius);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_Blur)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();


// The picture as an RGB PPM (Pillow's BoxBlur and ImageMagick get three
// channels, ours works on four).
std::string WritePicture(const std::filesystem::path& dir) {
  const std::string path = (dir / "picture.ppm").string();
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << kW << " " << kH << "\n255\n";
  std::string row(size_t(kW) * 3, '\0');
  for (int y = 0; y < kH; ++y) {
    const uint8_t* p = Source().ScanLine(y);
    for (int x = 0; x < kW; ++x) {
      row[size_t(x) * 3] = char(p[4 * x + 2]);
      row[size_t(x) * 3 + 1] = char(p[4 * x + 1]);
      row[size_t(x) * 3 + 2] = char(p[4 * x]);
    }
    f.write(row.data(), std::streamsize(row.size()));
  }
  return path;
}

double ReadSeconds(const std::string& command) {
  double v = -1;
  if (FILE* p = popen(command.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &v) != 1) v = -1;
    pclose(p);
  }
  return v;
}

// Best of five BoxBlur calls, single-threaded as Pillow is.
double TimePillow(const std::string& picture, int radius) {
  const std::string script =
      "import sys, time\nfrom PIL import Image, ImageFilter\n"
      "im = Image.open(sys.argv[1]).convert('RGBA'); im.load()\n"
      "f = ImageFilter.BoxBlur(int(sys.argv[2]))\nbest = 1e9\n"
      "for _ in range(5):\n t = time.perf_counter(); im.filter(f); best = min(best, "
      "time.perf_counter() - t)\n"
      "print(best)\n";
  const std::filesystem::path file = std::filesystem::path(picture).parent_path() / "pillow.py";
  std::ofstream(file) << script;
  return ReadSeconds("/usr/bin/python3 " + file.string() + " " + picture + " " +
                     std::to_string(radius) + " 2>/dev/null");
}

// Best of three runs of -blur RxR on one thread, less the best of three
// runs that only read the cache.
double TimeMagick(const std::string& picture, int radius) {
  const std::string mpc = picture + ".mpc";
  if (std::system(("convert " + picture + " " + mpc + " 2>/dev/null").c_str()) != 0) return -1;
  auto best = [&](const std::string& ops) {
    double b = -1;
    for (int i = 0; i < 3; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      const std::string cmd = "MAGICK_THREAD_LIMIT=1 convert " + mpc + " " + ops + " null: 2>/dev/null";
      if (std::system(cmd.c_str()) != 0) return -1.0;
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (b < 0 || s < b) b = s;
    }
    return b;
  };
  const double base = best("");
  const std::string r = std::to_string(radius);
  const double blur = best("-blur " + r + "x" + r);
  return blur < 0 || base < 0 ? -1 : std::max(1e-6, blur - base);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::error_code ec;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orvix-bench-blur-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir, ec);
  const std::string picture = WritePicture(dir);
  char heading[128];
  std::snprintf(heading, sizeof heading, "Blur of a %dx%d picture, ours beside the anchors:", kW, kH);
  TRatioReporter::PrintHeading(heading);
  for (int radius : {1, 5}) {
    const double ours = reporter.Seconds("BM_Blur/" + std::to_string(radius));
    if (ours <= 0) continue;
    const std::string r = "radius " + std::to_string(radius);
    TRatioReporter::PrintRatio(r + " / Pillow BoxBlur", ours, TimePillow(picture, radius));
    TRatioReporter::PrintRatio(r + " / ImageMagick -blur", ours, TimeMagick(picture, radius));
  }
  std::filesystem::remove_all(dir, ec);
  benchmark::Shutdown();
  return 0;
}
