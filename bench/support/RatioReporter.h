// The console reporter every benchmark program prints its ratios with.
//
// A run is keyed by its function name and arguments alone ("BM_Blur/5"),
// whatever the options that name it further (min_time, repeats, real_time).
// Its time is the median: the "median" aggregate when repetitions made one,
// else the median of the runs seen. Ratios are always ours / reference, in
// lines of their own:  ratio <name> <ours ms> <reference ms> <ours/reference>
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || (r.run_type == Run::RT_Iteration && r.iterations <= 0)) continue;
      const std::string key = Key(r);
      const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") FMedians[key] = seconds;
      } else {
        FRuns[key].push_back(seconds);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median time of one iteration, in seconds; negative when the
  // benchmark did not run.
  double Seconds(const std::string& key) const {
    if (auto m = FMedians.find(key); m != FMedians.end()) return m->second;
    auto r = FRuns.find(key);
    if (r == FRuns.end() || r->second.empty()) return -1;
    std::vector<double> v = r->second;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  // Prints one ratio line when both times are there; answers the ratio
  // (negative when one is missing).
  static double PrintRatio(const std::string& name, double ours, double reference) {
    if (ours <= 0 || reference <= 0) return -1;
    std::printf("ratio %-36s %10.2f %10.2f %8.3f\n", name.c_str(), ours * 1e3, reference * 1e3,
                ours / reference);
    return ours / reference;
  }
  double PrintRatio(const std::string& name, const std::string& oursKey, const std::string& referenceKey) const {
    return PrintRatio(name, Seconds(oursKey), Seconds(referenceKey));
  }
  // Every benchmark that ran, by key.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [k, v] : FRuns) names.push_back(k);
    for (const auto& [k, v] : FMedians)
      if (!FRuns.count(k)) names.push_back(k);
    return names;
  }
  static void PrintHeading(const char* what) {
    std::printf("\n%s\n      %-36s %10s %10s %8s\n", what, "name", "ours ms", "ref ms", "ratio");
  }

 private:
  static std::string Key(const Run& r) {
    return r.run_name.args.empty() ? r.run_name.function_name
                                   : r.run_name.function_name + "/" + r.run_name.args;
  }
  std::map<std::string, double> FMedians;
  std::map<std::string, std::vector<double>> FRuns;
};
