// The Ogg export's encoding of a 60-second 44.1 kHz stereo WAV file (the
// WAV reader, the pipeline's worker and the Vorbis writer, through the
// WAV-to-Ogg procedure) beside oggenc at the same quality (-q 2, the
// writer's 0.2) on the same file. Both use the system's libvorbis, so the
// encoder's time dominates and the ratio shows what the pipeline adds.
// Every run writes its file; the medians of five runs are compared. The
// times are processor times (ours: the whole process, worker included;
// oggenc: the child's), so that a busy machine does not tilt the ratio.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/BenchWav.h"
#include "bench/support/CpuTime.h"
#include "bench/support/RatioReporter.h"
#include "soundrec/AudioVorbis.h"
#include "soundrec/WaveToOgg.h"

namespace {

constexpr int kRate = 44100, kSeconds = 60;

std::filesystem::path gDir;
std::string gWav;

// Music-like material: a few drifting tones per channel with a little noise,
// so that the encoder has real work in every band.
void WriteWav(const std::string& path) {
  uint32_t seed = 1;
  WriteStereoWav16(path, kRate, uint32_t(kRate) * kSeconds, [&seed](uint32_t i, int c) {
    const double t = double(i) / kRate;
    seed = seed * 1664525u + 1013904223u;
    const double noise = (double(seed >> 16) / 65536.0 - 0.5) * 0.02;
    const double base = c == 0 ? 220.0 : 330.0;
    const double v = 0.3 * std::sin(2 * M_PI * base * t * (1 + 0.05 * std::sin(t))) +
                     0.15 * std::sin(2 * M_PI * base * 3.01 * t) +
                     0.1 * std::sin(2 * M_PI * 2637.0 * t) * std::sin(M_PI * t) + noise;
    return int16_t(std::lround(v * 32767));
  });
}

void BM_OggExport(benchmark::State& state) {
  const std::string ogg = (gDir / "ours.ogg").string();
  for (auto _ : state) {
    const double t0 = ProcessCpuSeconds();
    ConvertWaveToOgg(gWav, ogg, nullptr);
    state.SetIterationTime(ProcessCpuSeconds() - t0);
  }
}
BENCHMARK(BM_OggExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

void BM_Oggenc(benchmark::State& state) {
  const std::string command = "oggenc -Q -q 2 -o '" + (gDir / "oggenc.ogg").string() + "' '" + gWav + "'";
  for (auto _ : state) {
    const double t0 = ChildrenCpuSeconds();
    if (std::system(command.c_str()) != 0) state.SkipWithError("oggenc failed");
    state.SetIterationTime(ChildrenCpuSeconds() - t0);
  }
}
BENCHMARK(BM_Oggenc)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::error_code ec;
  gDir = std::filesystem::temp_directory_path() / ("orvix-bench-ogg-" + std::to_string(getpid()));
  std::filesystem::create_directories(gDir, ec);
  gWav = (gDir / "music.wav").string();
  WriteWav(gWav);
  AudioVorbisInitialize();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  TRatioReporter::PrintHeading("Ogg Vorbis encoding of 60 s of 44.1 kHz stereo at quality 0.2 (medians):");
  if (reporter.PrintRatio("export/oggenc -q 2", "BM_OggExport", "BM_Oggenc") < 0)
    std::printf("no ratio: a run failed (is oggenc installed?)\n");
  AudioVorbisFinalize();
  std::filesystem::remove_all(gDir, ec);
  benchmark::Shutdown();
  return 0;
}
