// Colour reduction beside ImageMagick: the time of a 256-colour
// Floyd-Steinberg reduction of a 12-megapixel image, and the mean colour
// error of our output and of ImageMagick's on three 512x512 images.
// ImageMagick runs single-threaded ("-limit thread 1"); its time includes
// reading the PPM file, ours starts from a 24-bit bitmap in memory.
#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "gfx_test_util.h"
#include "graphicio/gfx/gfx_DIBProcessing.h"

using namespace gfxtest;
namespace fs = std::filesystem;

namespace {

fs::path WorkDir() {
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("orvix-bench-gfx-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

Image ReadPPM(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  Image img = Uniform(w, h, {0, 0, 0});
  if (magic != "P6" || max != 255) return Image{};
  std::vector<uint8_t> raw(size_t(w) * h * 3);
  in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
  for (size_t i = 0; i < size_t(w) * h; ++i) img.Pixels[i] = {raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
  return img;
}

// The reduced bitmap's colours, pixel by pixel.
Image Expand(TBitmap& reduced) {
  auto table = PaletteOf(reduced.Palette());
  auto idx = ReadIndexes(reduced);
  Image img = Uniform(reduced.Width(), reduced.Height(), {0, 0, 0});
  for (size_t i = 0; i < idx.size(); ++i) {
    const PALETTEENTRY& e = table[idx[i]];
    img.Pixels[i] = {e.peRed, e.peGreen, e.peBlue};
  }
  return img;
}

// Mean of |dR| + |dG| + |dB| per pixel.
double MeanError(const Image& a, const Image& b) {
  if (a.Pixels.size() != b.Pixels.size() || a.Pixels.empty()) return -1;
  double sum = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i)
    sum += std::abs(a.Pixels[i].R - b.Pixels[i].R) + std::abs(a.Pixels[i].G - b.Pixels[i].G) +
           std::abs(a.Pixels[i].B - b.Pixels[i].B);
  return sum / double(a.Pixels.size());
}

std::string ImageMagickReduce(const fs::path& in, const fs::path& out) {
  return "convert -limit thread 1 " + Quote(in) + " -dither FloydSteinberg -colors 256 " + Quote(out) +
         " >/dev/null 2>&1";
}

void Quality(benchmark::State& state, Image (*make)(int, int), const char* name) {
  const Image img = make(512, 512);
  const fs::path in = WorkDir() / (std::string(name) + ".ppm");
  const fs::path out = WorkDir() / (std::string(name) + "-im.ppm");
  WritePPM(in, img);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto src = MakeBitmap(img);
    TBitmap dest;
    QuantizeBitmap(src.get(), &dest, 7, 2, 8, nullptr);
    ours = MeanError(img, Expand(dest));
    theirs = std::system(ImageMagickReduce(in, out).c_str()) == 0 ? MeanError(img, ReadPPM(out)) : -1;
  }
  state.counters["ours"] = ours;
  state.counters["imagemagick"] = theirs;
  state.SetLabel("mean |dR|+|dG|+|dB| per pixel");
}

constexpr int kBigW = 4000, kBigH = 3000;

const Image& BigImage() {
  static Image img = PhotoLike(kBigW, kBigH);
  return img;
}

void OursFS12MP(benchmark::State& state) {
  auto src = MakeBitmap(BigImage());
  for (auto _ : state) {
    TBitmap dest;
    const auto t0 = std::chrono::steady_clock::now();
    QuantizeBitmap(src.get(), &dest, 7, 2, 8, nullptr);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(dest.Handle());
  }
}

void ImageMagickFS12MP(benchmark::State& state) {
  const fs::path in = WorkDir() / "big.ppm";
  const fs::path out = WorkDir() / "big-im.bmp";
  if (!fs::exists(in)) WritePPM(in, BigImage());
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(ImageMagickReduce(in, out).c_str()) != 0) {
      state.SkipWithError("ImageMagick failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

}  // namespace

BENCHMARK_CAPTURE(Quality, gradient, Gradient, "gradient")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quality, photo, PhotoLike, "photo")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quality, flat, FlatGraphic, "flat")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursFS12MP)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ImageMagickFS12MP)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  TRatioReporter::PrintHeading("256-colour Floyd-Steinberg of 12 megapixels, beside ImageMagick:");
  reporter.PrintRatio("reduction / ImageMagick", "OursFS12MP", "ImageMagickFS12MP");
  fs::remove_all(WorkDir());
  return 0;
}
