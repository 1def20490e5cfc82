// The MP3 export of a 60-second 44.1 kHz 16-bit stereo recording at
// 128 kbit/s (stereo, CRC on, the encoder's normal quality), through the
// member's command and our Lame_enc.dll, beside the lame command line with
// the same settings (-b 128 -m s -p -o, no LAME tag and no ReplayGain analysis,
// which the stream interface does not do either) on the same WAV file. At
// the end the ratio of the medians is printed, and whether both files are
// the same bytes. Both sides are timed in CPU seconds (ours of this process,
// lame's of the child), since a machine shared with builds makes wall time
// swing by a third from run to run; the runs are interleaved.
#include <benchmark/benchmark.h>

#include "bench/support/BenchWav.h"
#include "bench/support/CpuTime.h"
#include "bench/support/RatioReporter.h"
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/devices/Devices.h"
#include "platform/win/MMSystem.h"
#include "soundrec/OrvixSoundRec.h"

namespace {

constexpr uint32_t kRate = 44100, kSeconds = 60;

class BenchHost final : public moa::IHost {
 public:
  explicit BenchHost(moa::IHostDevices* d) : D(d) {}
  moa::IMovie* ActiveMovie() override { return nullptr; }
  bool IsAuthoring() override { return false; }
  void PrintMessage(const std::string&) override {}
  moa::IHostDevices* Devices() override { return D; }
  moa::IHostDevices* D;
};

std::filesystem::path Dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("orvix-bench-mp3-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Music-like input: two chords of partials and a little noise, so the
// encoder works as hard as on a real recording.
std::string Input() {
  static const std::string path = [] {
    const std::string p = (Dir() / "input.wav").string();
    uint32_t seed = 1;
    WriteStereoWav16(p, kRate, kRate * kSeconds, [&seed](uint32_t i, int c) {
      const double t = double(i) / kRate;
      const double base = c == 0 ? 220.0 : 277.2;
      double v = 0;
      for (int k = 1; k <= 6; ++k) v += std::sin(2 * M_PI * base * k * t + k) / k;
      seed = seed * 1664525u + 1013904223u;
      v = v * 6000 + (double(seed >> 16) - 32768.0) / 64.0;
      return int16_t(std::clamp(v, -32768.0, 32767.0));
    });
    return p;
  }();
  return path;
}

moa::Value Text(const std::string& s) {
  moa::Value v;
  v.kind = moa::kString;
  v.text = s;
  return v;
}
moa::Value Int(int64_t i) {
  moa::Value v;
  v.kind = moa::kInteger;
  v.integer = i;
  return v;
}

const std::string kOurs = (Dir() / "ours.mp3").string();
const std::string kTheirs = (Dir() / "lame.mp3").string();

void BM_Export(benchmark::State& state) {
  orvix::Devices devices(orvix::ClockMode::Virtual);
  BenchHost host(&devices);
  SetPlatformDevices(&devices);
  DXSetHost(&host, ORVIX_XTRAS_DIR "/OrvixSoundRec.x32");
  {
    TOrvixSoundRec rec;
    moa::Value r;
    rec.CallAssetFunction("LoadFromFile", {Text(Input())}, r);
    for (auto _ : state) {
      const double t0 = ProcessCpuSeconds();
      rec.CallAssetFunction("SaveRecordToMp3", {Text(kOurs), Int(128), Text("NORMAL")}, r);
      state.SetIterationTime(ProcessCpuSeconds() - t0);
      if (r.integer != 1) state.SkipWithError("the export failed");
    }
  }
  DXSetHost(nullptr, "");
  SetPlatformDevices(nullptr);
}

void BM_LameCommandLine(benchmark::State& state) {
  const std::string cmd = "lame --quiet -b 128 -m s -p -o -t --noreplaygain '" + Input() + "' '" + kTheirs + "'";
  for (auto _ : state) {
    const double t0 = ChildrenCpuSeconds();
    const int rc = std::system(cmd.c_str());
    state.SetIterationTime(ChildrenCpuSeconds() - t0);
    if (rc != 0) state.SkipWithError("lame failed or is not installed");
  }
}

BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_LameCommandLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7);


std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

int main(int argc, char** argv) {
  // Interleaved unless the command line says otherwise: load that comes and
  // goes then falls on both sides alike.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = int(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Input();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  char heading[128];
  std::snprintf(heading, sizeof heading,
                "MP3 export of %u s of 44.1 kHz stereo at 128 kbit/s, CPU time (target 1.05):", kSeconds);
  TRatioReporter::PrintHeading(heading);
  if (reporter.PrintRatio("export / lame command line", "BM_Export", "BM_LameCommandLine") > 0)
    std::printf("same bytes as lame: %s\n", Slurp(kOurs) == Slurp(kTheirs) ? "yes" : "no");
  std::error_code ec;
  std::filesystem::remove_all(Dir(), ec);
  benchmark::Shutdown();
  return 0;
}
