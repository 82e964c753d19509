// The user-space instructions the program spends on what a user types, counted by valgrind's
// callgrind on a pseudo-terminal of 25x80, where the processor's own counter is not to be had
// (perf_event_open refused, as on virtual machines). Each figure is the difference between two
// sessions that differ only in how often one thing is typed, divided by how many more times it
// was typed, so that start-up and the end cancel out; the end is SIGTERM, at the same place in
// both. Every key waits for its echo, as keys typed one at a time do.
//
//   a typed digit or Backspace: "7" and Backspace by turns at the starting-balance prompt;
//   an Enter in the scrolling zone: "1" and Enter at the entry prompts 23 to 39, less the digit;
//   a typed amount: "12.34" and Enter at those prompts, and its line in the listing;
//   `cat` in raw mode, the anchor: "7" and Backspace by turns, each echoed by cat itself.
//
// Usage: bench_key_instructions [path/to/tallywise]; the program is otherwise $TALLYWISE_BINARY,
// or `tallywise` in the directory above this benchmark's own. About a minute. With
// $TW_CALLGRIND_RECORDS naming a directory, each session's callgrind record is kept there
// (keys-10.out, entries-39.out, ...), for callgrind_annotate to say where the instructions go.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/pty_run.h"

namespace {

namespace fs = std::filesystem;
using tw::bench::PtyRun;

// The goals, in instructions.
constexpr long long keyTarget = 2000;
constexpr long long enterTarget = 10000;
constexpr long long amountTarget = 20000;
// The entry prompts between the header before prompt 21 and the one before prompt 41, where
// every Enter scrolls the screen by one line; and the amounts of the two sessions, whose
// listings both pause once, after line 20.
constexpr int fewerEntries = 22;
constexpr int moreEntries = 39;
// The digit and Backspace pairs of the two key sessions.
constexpr int fewerPairs = 10;
constexpr int morePairs = 60;
const std::string typedAmount = "12.34";
const std::string backspace = "\x7f";
const std::string enter = "\r";

// How a command is started: as it is, or on a terminal put in raw mode first.
const std::vector<std::string> asItIs = {};
const std::vector<std::string> inRawMode = {"sh", "-c", "stty raw -echo && exec \"$@\"", "sh"};

// The instructions callgrind counted for a run of `command`, started through `launcher`, driven
// by `drive`; -1 when the run could not be driven or counted.
long long countedRun(const std::vector<std::string>& launcher,
                     const std::vector<std::string>& command, const fs::path& directory,
                     const std::string& session, const std::function<bool(PtyRun&)>& drive) {
  const char* kept = std::getenv("TW_CALLGRIND_RECORDS");
  fs::path record = (kept != nullptr ? fs::path(kept) : directory) / (session + ".out");
  std::error_code ignored;
  fs::remove(record, ignored);
  std::vector<std::string> argv = launcher;
  for (const std::string& arg : {std::string("valgrind"), std::string("--tool=callgrind"),
                                 std::string("--quiet"),
                                 "--callgrind-out-file=" + record.string()})
    argv.push_back(arg);
  argv.insert(argv.end(), command.begin(), command.end());
  bool driven = false;
  {
    PtyRun run(argv, directory);
    driven = run.started() && drive(run);
    if (driven) run.terminate();
  }
  if (!driven) return -1;
  std::ifstream counts(record);
  std::string line;
  while (std::getline(counts, line)) {
    if (line.rfind("summary:", 0) == 0) return std::atoll(line.c_str() + 8);
  }
  return -1;
}

// From the title to the starting-balance prompt.
bool toBalancePrompt(PtyRun& run) {
  return run.readUntil("Press any key to continue...") && run.typeAndWait("x") &&
         run.readUntil("Type STARTING BALANCE");
}

// From the title to the first entry prompt, with a starting balance of 0.
bool toFirstEntry(PtyRun& run) {
  return toBalancePrompt(run) && run.typeAndWait("0") && run.typeAndWait(enter) &&
         run.readUntil("1 ) Enter Transaction Amount:");
}

// Types each character of `text` on its own.
bool typeSlowly(PtyRun& run, const std::string& text) {
  for (char c : text)
    if (!run.typeAndWait(std::string(1, c))) return false;
  return true;
}

// Per unit: the difference of two counts over the difference of their units; -1 without both.
double perUnit(long long fewer, long long more, int units) {
  if (fewer < 0 || more < 0) return -1;
  return static_cast<double>(more - fewer) / units;
}

void report(const char* what, double count, long long target) {
  if (count < 0) {
    std::printf("%s: not counted (valgrind missing or the session failed)\n", what);
    return;
  }
  std::printf("%s: %.0f (target <= %lld) %s\n", what, count, target,
              count <= static_cast<double>(target) ? "ok" : "OVER TARGET");
}

}  // namespace

int main(int argc, char** argv) {
  std::string tallywise = tw::bench::programUnderTest(argc, argv);
  char pattern[] = "/tmp/tallywise-bench-keys-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::path directory = pattern;

  std::function<std::function<bool(PtyRun&)>(int)> keys = [](int pairs) {
    return [pairs](PtyRun& run) {
      if (!toBalancePrompt(run)) return false;
      for (int i = 0; i < pairs; ++i)
        if (!run.typeAndWait("7") || !run.typeAndWait(backspace)) return false;
      return true;
    };
  };
  std::function<std::function<bool(PtyRun&)>(int)> entries = [](int count) {
    return [count](PtyRun& run) {
      if (!toFirstEntry(run)) return false;
      for (int i = 0; i < count; ++i)
        if (!run.typeAndWait("1") || !run.typeAndWait(enter)) return false;
      return true;
    };
  };
  std::function<std::function<bool(PtyRun&)>(int)> amounts = [](int count) {
    return [count](PtyRun& run) {
      if (!toFirstEntry(run)) return false;
      for (int i = 0; i < count; ++i)
        if (!typeSlowly(run, typedAmount) || !run.typeAndWait(enter)) return false;
      // The empty entry, then a key at each pause of the listing until the hard-copy question.
      size_t from = run.output().size();
      run.typeAndWait(enter);
      for (int pause = 0; pause < 4; ++pause) {
        if (run.output().find("Print HardCopy?", from) != std::string::npos) return true;
        from = run.output().size();
        run.typeAndWait("x");
      }
      return run.output().find("Print HardCopy?", from) != std::string::npos;
    };
  };
  std::function<std::function<bool(PtyRun&)>(int)> catKeys = [](int pairs) {
    return [pairs](PtyRun& run) {
      // cat's own start: nothing is shown, so the first key's echo says it is running.
      if (!run.typeAndWait("7", 20, 30000)) return false;
      for (int i = 0; i < pairs; ++i)
        if (!run.typeAndWait("7") || !run.typeAndWait("\b")) return false;
      return true;
    };
  };
  const std::vector<std::string> program = {tallywise};
  const std::vector<std::string> cat = {"cat"};
  // Per thing typed: the counts of the sessions with fewer and with more of it.
  using Driver = std::function<bool(PtyRun&)>;
  auto counted = [&directory](const std::vector<std::string>& launcher,
                              const std::vector<std::string>& command, const std::string& name,
                              const std::function<Driver(int)>& session, int fewer, int more,
                              int typedPerStep) {
    long long few = countedRun(launcher, command, directory, name + "-" + std::to_string(fewer),
                               session(fewer));
    long long many = countedRun(launcher, command, directory, name + "-" + std::to_string(more),
                                session(more));
    return perUnit(few, many, typedPerStep * (more - fewer));
  };
  double catPerKey = counted(inRawMode, cat, "cat", catKeys, fewerPairs, morePairs, 2);
  double perKey = counted(asItIs, program, "keys", keys, fewerPairs, morePairs, 2);
  double perEntry = counted(asItIs, program, "entries", entries, fewerEntries, moreEntries, 1);
  double perAmount = counted(asItIs, program, "amounts", amounts, fewerEntries, moreEntries, 1);
  fs::remove_all(directory);

  if (catPerKey >= 0) std::printf("instructions per key echoed by cat in raw mode: %.0f\n", catPerKey);
  report("instructions per typed digit or Backspace", perKey, keyTarget);
  report("instructions per Enter in the scrolling zone (the digit before it taken off)",
         perEntry < 0 || perKey < 0 ? -1 : perEntry - perKey, enterTarget);
  report("instructions per typed amount (\"12.34\", Enter and its line in the listing)", perAmount,
         amountTarget);
  return 0;
}
