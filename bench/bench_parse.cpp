// How fast typed amounts are converted, beside the C library's strtod on the same lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "console/parse_value.h"

namespace {

// A host that does nothing: converting typical amounts never reaches it.
struct QuietHost : tw::TerminalService,
                   tw::KeyboardService,
                   tw::StandardHandles,
                   tw::ProgramControl,
                   tw::FileService,
                   tw::ProcessService {
  void present(const tw::ScreenImage&, const tw::ScreenChanges&) override {}
  void bell() override {}
  std::pair<int, int> startCursor() override { return {1, 1}; }
  tw::KeyWait peekKey() override { return {tw::WaitEnd::nothing, {}}; }
  tw::KeyWait readKey() override { return {}; }
  void flushKeys() override {}
  bool inputIsConsole() override { return false; }
  bool outputIsConsole() override { return false; }
  // End of input is reported on the first read, so code that reads bytes through this host is told
  // to stop instead of being left waiting.
  tw::ByteWait readInputByte() override { return {tw::WaitEnd::endOfInput, 0}; }
  tw::WaitEnd writeOutput(const uint8_t*, size_t) override { return tw::WaitEnd::ready; }
  tw::WaitEnd pause(int) override { return tw::WaitEnd::ready; }
  void acceptStopRequest() override {}
  char currentDrive() override { return 'C'; }
  std::optional<std::string> currentDirectory(char) override { return "\\"; }
  tw::OpenResult openFile(const std::string&, bool) override { return {}; }
  tw::OpenResult createFile(const std::string&) override { return {}; }
  tw::TransferResult readFile(int, uint8_t*, size_t) override { return {}; }
  tw::TransferResult writeFile(int, const uint8_t*, size_t) override { return {}; }
  tw::HostStatus closeFile(int) override { return {}; }
  bool isCharacterDevice(int) override { return false; }
  tw::HostStatus setRawMode(int) override { return {}; }
  std::optional<tw::FileIdentity> identify(int) override { return std::nullopt; }
  tw::HostStatus findFile(const std::string&) override { return {}; }
  tw::HostStatus removeFile(const std::string&) override { return {}; }
  tw::FileNames listFiles(const std::string&) override { return {}; }
  std::vector<std::string> environment() override { return {}; }
  Outcome runChild(const std::string&, const std::vector<std::string>&,
                   const std::function<void(const uint8_t*, size_t)>&) override {
    return Outcome::notStarted;
  }

  // One object fills all six service roles, passed in the order of the base classes. The services
  // are abstract, so the platform can only refer to them: a copy of this host would still refer to
  // the original, which has to outlive whatever is built on its platform.
  tw::Platform platform{*this, *this, *this, *this, *this, *this};
};

// Amounts as people type them at the transaction prompts.
const std::vector<std::string> amountLines = {
    "12.34",    "-5",   "1234.56", "-99.99",  "0.07",  "100",       "250000.00",
    "-17.5",    "3.14", "-1200",   "45.5",    "-0.01", "999999.99", "60",
    "-2500.75", "8.25", "1e3",     "-33.333", "7",     "12345.67",
};

// The host, the error state and the string space are built once, in order of dependence and
// outside the timed loop, so only conversion is measured. One iteration converts the whole list of
// 20 lines.
void BM_ParseValue(benchmark::State& state) {
  QuietHost host;
  tw::Errors errors(host.platform);
  tw::StringSpace strings(errors);
  for (auto _ : state) {
    for (const std::string& line : amountLines) {
      tw::ParsedItem item = tw::parseValue(line, 0, tw::TypeCode::single, strings, errors);
      // Asking for a single makes float the alternative to read; std::get would throw if the item
      // held another type. Handing the value to DoNotOptimize keeps the conversion from being
      // dropped as unused.
      benchmark::DoNotOptimize(std::get<float>(item.value));
    }
  }
  // Items are lines, not passes: 1000 iterations count as 20000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(amountLines.size()));
}
BENCHMARK(BM_ParseValue);

void BM_Strtod(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& line : amountLines) {
      char* end = nullptr;
      // Narrowed to float so that both benchmarks end with a value of the same precision.
      auto value = static_cast<float>(std::strtod(line.c_str(), &end));
      benchmark::DoNotOptimize(value);
      benchmark::DoNotOptimize(end);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(amountLines.size()));
}
BENCHMARK(BM_Strtod);

// The usual console table, plus the time per line of each benchmark kept for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The base class prints the table first. Aggregate rows, such as the mean over repetitions, are
  // left out, and a repeated benchmark keeps the time of its last run.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
  }
  // Gives 0 for a benchmark that did not run, for instance one excluded by --benchmark_filter.
  double time(const std::string& name) const {
    auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second;
  }

 private:
  // CPU time of one iteration, a full pass over the list, by benchmark name.
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These names must match the registered functions, or the lookup gives 0 and no ratio is
  // printed.
  double parse = reporter.time("BM_ParseValue");
  double strtod = reporter.time("BM_Strtod");
  // Both passes cover the same 20 lines, so the count cancels: 3000 against 2000 per pass prints
  // 1.50, meaning parseValue takes half as long again.
  if (parse > 0 && strtod > 0)
    std::printf("parseValue / strtod time per line: %.2f\n", parse / strtod);
  benchmark::Shutdown();
  return 0;
}
