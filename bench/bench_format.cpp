// Speed of decimal forms, money templates and free-format amounts beside the C library's
// "%11.2f".
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/numbers.h"
#include "console/print.h"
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

// Any finite float at all, from the smallest subnormal to the largest.
const std::vector<float>& anyFloats() {
  static const std::vector<float> values = [] {
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> bits;
    std::vector<float> v;
    while (v.size() < 4096) {
      float f = std::bit_cast<float>(bits(random));
      if (std::isfinite(f)) v.push_back(f);
    }
    return v;
  }();
  return values;
}

// Any finite double at all: most have hundreds of digits in their exact expansion.
const std::vector<double>& anyDoubles() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(13);
    std::uniform_int_distribution<uint64_t> bits;
    std::vector<double> v;
    while (v.size() < 4096) {
      double d = std::bit_cast<double>(bits(random));
      if (std::isfinite(d)) v.push_back(d);
    }
    return v;
  }();
  return values;
}

// The 16-digit decimal form of each value in turn.
template <typename Number>
void measureDecimalForm(benchmark::State& state, const std::vector<Number>& values) {
  size_t i = 0;
  for (auto _ : state) {
    tw::DecimalForm form = tw::decimalForm(static_cast<double>(values[i++ & 4095]));
    benchmark::DoNotOptimize(form);
  }
  state.SetItemsProcessed(state.iterations());
}

// An amount's decimal form, the part that templates and free format share.
void BM_DecimalForm(benchmark::State& state) {
  measureDecimalForm(state, amounts());
}
BENCHMARK(BM_DecimalForm);

// The decimal form of floats of every size.
void BM_DecimalFormAnyFloat(benchmark::State& state) {
  measureDecimalForm(state, anyFloats());
}
BENCHMARK(BM_DecimalFormAnyFloat);

// The decimal form of doubles of every size, far beyond what an amount can be.
void BM_DecimalFormAnyDouble(benchmark::State& state) {
  measureDecimalForm(state, anyDoubles());
}
BENCHMARK(BM_DecimalFormAnyDouble);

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

// An amount through the final balance line, whose literal text leads the field.
void BM_FormatTemplateLine(benchmark::State& state) {
  const auto& values = amounts();
  const std::string pattern = std::string(51, ' ') + "Final Balance: $$######.##";
  size_t i = 0;
  for (auto _ : state) {
    tw::TemplateResult result = tw::formatTemplate(pattern, values[i++ & 4095]);
    benchmark::DoNotOptimize(result.text.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatTemplateLine);

// The same line through the template compiled once and put together in a line, as the program
// prints it, filled in with typed amounts (laid into the field in whole cents) one after
// another.
void BM_CompiledTemplateLine(benchmark::State& state) {
  const auto& values = amounts();
  const tw::CompiledTemplate compiled(std::string(51, ' ') + "Final Balance: $$######.##");
  tw::PrintLine line;
  size_t i = 0;
  for (auto _ : state) {
    line.clear();
    line.addFormatted(compiled, values[i++ & 4095]);
    benchmark::DoNotOptimize(line.text().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompiledTemplateLine);

// The compiled line filled in with running balances of quarters.
void BM_CompiledTemplateLineQuarters(benchmark::State& state) {
  const tw::CompiledTemplate compiled(std::string(51, ' ') + "Final Balance: $$######.##");
  tw::PrintLine line;
  float balance = 100;
  for (auto _ : state) {
    balance = balance < 1e6f ? balance + 1.25f : 100;
    line.clear();
    line.addFormatted(compiled, balance);
    benchmark::DoNotOptimize(line.text().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompiledTemplateLineQuarters);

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

// An entry number in free format.
void BM_FreeFormatCount(benchmark::State& state) {
  int16_t count = 0;
  for (auto _ : state) {
    std::string text = tw::freeFormat(static_cast<int16_t>(++count & 63));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeFormatCount);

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
    for (const char* name :
         {"BM_DecimalForm", "BM_DecimalFormAnyFloat", "BM_DecimalFormAnyDouble",
          "BM_FormatTemplate", "BM_FormatTemplateLine", "BM_CompiledTemplateLine",
          "BM_CompiledTemplateLineQuarters", "BM_FreeFormat", "BM_FreeFormatCount"}) {
      auto it = nanoseconds_.find(name);
      if (it != nanoseconds_.end())
        std::printf("ratio %-32s / snprintf(\"%%11.2f\"): %.2f\n", name, it->second / base->second);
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
