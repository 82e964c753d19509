// Speed of money templates and free-format amounts beside the C library's "%11.2f".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/numbers.h"
#include "console/templates.h"

namespace {

// The same amounts for every benchmark: whole cents as typed, stored as the nearest float.
const std::vector<float>& amounts() {
  static const std::vector<float> values = [] {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cents(-100000000, 100000000);
    std::vector<float> v(4096);
    for (float& f : v) f = static_cast<float>(cents(random) / 100.0);
    return v;
  }();
  return values;
}

// An amount through the listing's balance template.
void BM_FormatTemplate(benchmark::State& state) {
  const auto& values = amounts();
  size_t i = 0;
  for (auto _ : state) {
    tw::TemplateResult result = tw::formatTemplate("$$######.##", values[i++ & 4095]);
    benchmark::DoNotOptimize(result.text.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatTemplate);

// An amount in free format.
void BM_FreeFormat(benchmark::State& state) {
  const auto& values = amounts();
  size_t i = 0;
  for (auto _ : state) {
    std::string text = tw::freeFormat(values[i++ & 4095]);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeFormat);

// The C library's fixed format of the same width, as the yardstick.
void BM_Snprintf(benchmark::State& state) {
  const auto& values = amounts();
  size_t i = 0;
  char buffer[64];
  for (auto _ : state) {
    int n = std::snprintf(buffer, sizeof buffer, "%11.2f", static_cast<double>(values[i++ & 4095]));
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buffer);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Snprintf);

// Keeps each benchmark's time per item so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  // Prints each formatter's time as a multiple of snprintf's.
  void printRatios() const {
    auto base = nanoseconds_.find("BM_Snprintf");
    if (base == nanoseconds_.end() || base->second <= 0) return;
    for (const char* name : {"BM_FormatTemplate", "BM_FreeFormat"}) {
      auto it = nanoseconds_.find(name);
      if (it != nanoseconds_.end())
        std::printf("ratio %s / snprintf(\"%%11.2f\"): %.2f\n", name, it->second / base->second);
    }
  }

 private:
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

// Runs the benchmarks, then prints how each formatter compares with snprintf.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
