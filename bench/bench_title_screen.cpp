// Figures for the title screen on a pseudo-terminal: the CPU the program uses while it waits
// there, the bytes it writes to draw it and to flush an unchanged screen, and its start-up
// against a statically linked C program that only prints the title text: the time, and the
// counts from the program's start to the title's last byte (user-space instructions, system
// calls).
//
// Usage: bench_title_screen [path/to/tallywise [path/to/title_text_baseline]]; the program is
// otherwise $TALLYWISE_BINARY, or `tallywise` in the directory above this benchmark's own.
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/instruction_counter.h"
#include "bench/pty_run.h"

namespace {

constexpr char kLastTitleText[] = "Press any key to continue...";
// Start-ups timed of each program, taken in turns so that the machine's load falls on both.
constexpr int kStartUpRuns = 101;
// The start-up goal: at most this many times the static C program's.
constexpr double kStartUpGoal = 1.3;

double nowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The program on its own pseudo-terminal of 25x80, in the user's environment, read against the
// clock.
class TimedRun : public tw::bench::PtyRun {
 public:
  TimedRun(const std::string& program, const std::filesystem::path& directory, bool traced = false)
      : PtyRun({program}, directory, tw::bench::RunEnvironment::inherited, traced) {}

  // Reads until `text` has appeared, or `seconds` have passed; false on timeout or end.
  bool readUntil(const std::string& text, double seconds) {
    double deadline = nowSeconds() + seconds;
    while (output_.find(text) == std::string::npos) {
      double left = deadline - nowSeconds();
      if (left <= 0 || !readSome(static_cast<int>(left * 1000) + 1)) return false;
    }
    return true;
  }

  // What has come so far, without waiting; the cursor questions in it answered.
  void readWaiting() {
    while (readSome(0)) {
    }
  }

  // Reads for exactly `seconds`, whatever comes.
  void readFor(double seconds) {
    double deadline = nowSeconds() + seconds;
    for (double left = seconds; left > 0; left = deadline - nowSeconds()) {
      readSome(static_cast<int>(left * 1000) + 1);
    }
  }

  // Asks the program to end and waits for it.
  void finish() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    double deadline = nowSeconds() + 2;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (nowSeconds() > deadline) kill(pid_, SIGKILL);
      readSome(10);
    }
    pid_ = -1;
  }

  // Waits for a program that ends by itself.
  void waitForEnd() {
    readUntilQuiet(20);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
};

// Nanoseconds the process has spent on a CPU so far.
long long cpuNanoseconds(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  if (schedstat >> ns) return ns;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return (utime + stime) * 1000000000LL / sysconf(_SC_CLK_TCK);
}

// The page faults a process has taken so far that needed no disk read (field 10 of its stat).
long long minorFaults(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t after = line.rfind(')');
  if (after == std::string::npos) return -1;
  std::istringstream fields(line.substr(after + 2));
  std::string field;
  for (int index = 3; fields >> field; ++index)
    if (index == 10) return std::stoll(field);
  return -1;
}

// What a program costs from its start to the title's last byte on its terminal.
struct StartCounts {
  long long instructions = -1;  // user-space instructions; -1: the kernel allows no counter
  long long systemCalls = -1;   // system calls made; -1: the program could not be traced
  long long pageFaults = -1;    // page faults taken (each maps or copies pages); -1: unread
};

// Runs `program` traced: it stops at every system call's entry and exit, and after each exit
// the terminal is read; once the title's last byte is there, the program is stopped where it
// wrote it, and the counts are taken there.
StartCounts countStartUp(const std::string& program, const std::filesystem::path& directory) {
  StartCounts counts;
  TimedRun run(program, directory, true);
  if (!run.started()) return counts;
  int status = 0;
  // The stop at the exec: the new program is loaded and has run nothing yet.
  if (waitpid(run.pid(), &status, 0) != run.pid() || !WIFSTOPPED(status)) return counts;
  ptrace(PTRACE_SETOPTIONS, run.pid(), nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int counter = countInstructions(run.pid());
  long long faultsAtStart = minorFaults(run.pid());
  long long calls = 0;
  bool inCall = false;
  int deliver = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, run.pid(), nullptr, deliver) != 0) break;
    deliver = 0;
    if (waitpid(run.pid(), &status, 0) != run.pid() || !WIFSTOPPED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(status);  // a signal for the program: it gets it
      continue;
    }
    inCall = !inCall;
    if (inCall) {
      ++calls;
      continue;
    }
    run.readWaiting();
    if (run.output().find(kLastTitleText) != std::string::npos) {
      counts.systemCalls = calls;
      long long faults = minorFaults(run.pid());
      if (faults >= 0 && faultsAtStart >= 0) counts.pageFaults = faults - faultsAtStart;
      if (counter >= 0) {
        long long count = 0;
        if (read(counter, &count, sizeof count) == sizeof count) counts.instructions = count;
      }
      break;
    }
  }
  if (counter >= 0) close(counter);
  return counts;
}

// The most instructions a start-up is stepped through before the count gives up.
constexpr long long kMostSteps = 50'000'000;

// The user-space instructions of `program` from its start to the title's last byte, counted by
// stepping it one instruction at a time, where the kernel gives no counter of its own: a
// repeated string instruction counts once for each element it moves, as under valgrind. The
// terminal is read after each system call; -1 when the program cannot be traced.
long long steppedInstructions(const std::string& program, const std::filesystem::path& directory) {
  TimedRun run(program, directory, true);
  if (!run.started()) return -1;
  int status = 0;
  if (waitpid(run.pid(), &status, 0) != run.pid() || !WIFSTOPPED(status)) return -1;
  ptrace(PTRACE_SETOPTIONS, run.pid(), nullptr, PTRACE_O_EXITKILL);
  int deliver = 0;
  for (long long steps = 0; steps < kMostSteps;) {
    if (ptrace(PTRACE_SINGLESTEP, run.pid(), nullptr, deliver) != 0) return -1;
    deliver = 0;
    if (waitpid(run.pid(), &status, 0) != run.pid() || !WIFSTOPPED(status)) return -1;
    if (WSTOPSIG(status) != SIGTRAP) {
      deliver = WSTOPSIG(status);  // a signal for the program: it gets it
      continue;
    }
    ++steps;
    // A step that made a system call leaves its number where an instruction's step leaves -1.
    user_regs_struct registers{};
    if (ptrace(PTRACE_GETREGS, run.pid(), nullptr, &registers) != 0) return -1;
    if (static_cast<long long>(registers.orig_rax) < 0) continue;
    run.readWaiting();
    if (run.output().find(kLastTitleText) != std::string::npos) return steps;
  }
  return -1;
}

// "N (ratio R)" of a count against its anchor, or "not counted".
std::string countAgainst(long long count, long long anchor) {
  if (count < 0 || anchor <= 0) return "not counted";
  char text[64];
  std::snprintf(text, sizeof text, "%lld (%.2fx)", count,
                static_cast<double>(count) / static_cast<double>(anchor));
  return text;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds from the start of `program` to the title text on its terminal, or -1.
double startUpSeconds(const std::string& program, const std::filesystem::path& directory,
                      bool endsByItself) {
  double start = nowSeconds();
  TimedRun run(program, directory);
  if (!run.started() || !run.readUntil(kLastTitleText, 10)) return -1;
  double seconds = nowSeconds() - start;
  if (endsByItself) {
    run.waitForEnd();
  } else {
    run.finish();
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const char* fromEnvironment = std::getenv("TALLYWISE_BINARY");
  std::string tallywise = argc > 1 ? argv[1]
                          : fromEnvironment != nullptr
                              ? fromEnvironment
                              : (here.parent_path() / "tallywise").string();
  std::string baseline = argc > 2 ? argv[2] : (here / "title_text_baseline").string();
  char pattern[] = "/tmp/tallywise-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::filesystem::path directory = pattern;

  /* the title screen, then five seconds of waiting at it */
  {
    TimedRun run(tallywise, directory);
    if (!run.started() || !run.readUntil(kLastTitleText, 10)) {
      std::fprintf(stderr, "%s did not show its title screen\n", tallywise.c_str());
      std::filesystem::remove_all(directory);
      return 1;
    }
    run.readUntilQuiet(200);
    size_t titleBytes = run.output().size();
    size_t lastClear = run.output().rfind("\x1b[2J");
    size_t frameBytes = lastClear == std::string::npos ? titleBytes : titleBytes - lastClear;
    long long cpuBefore = cpuNanoseconds(run.pid());
    double waitStart = nowSeconds();
    run.readFor(5.0);
    double waited = nowSeconds() - waitStart;
    long long cpuUsed = cpuNanoseconds(run.pid()) - cpuBefore;
    size_t idleBytes = run.output().size() - titleBytes;
    run.finish();
    std::printf("CPU while waiting at the title screen: %.3f%% of one core (%.1f ms in %.1f s)\n",
                100.0 * static_cast<double>(cpuUsed) / 1e9 / waited,
                static_cast<double>(cpuUsed) / 1e6, waited);
    std::printf("Bytes to the terminal from start to the title screen: %zu\n", titleBytes);
    std::printf("Bytes of the frame that draws the title screen on a cleared terminal: %zu\n",
                frameBytes);
    std::printf("Bytes to the terminal while waiting (flushes with nothing changed): %zu\n",
                idleBytes);
  }

  /* start-up to the title screen, the median of many runs each */
  std::vector<double> program, yardstick, pairRatios;
  for (int i = 0; i < kStartUpRuns; ++i) {
    // Each pair in turn starts with the other program, so that neither always runs just after
    // the other has ended.
    double seconds = -1, baselineSeconds = -1;
    if (i % 2 == 0) seconds = startUpSeconds(tallywise, directory, false);
    baselineSeconds = startUpSeconds(baseline, directory, true);
    if (i % 2 == 1) seconds = startUpSeconds(tallywise, directory, false);
    if (seconds < 0 || baselineSeconds < 0) {
      std::fprintf(stderr, "a start-up run failed\n");
      std::filesystem::remove_all(directory);
      return 1;
    }
    program.push_back(seconds);
    yardstick.push_back(baselineSeconds);
    pairRatios.push_back(seconds / baselineSeconds);
  }
  /* the counts from start to the title, each program once */
  StartCounts programCounts = countStartUp(tallywise, directory);
  StartCounts yardstickCounts = countStartUp(baseline, directory);
  const char* instructionsCounted = "";
  if (programCounts.instructions < 0 || yardstickCounts.instructions < 0) {
    programCounts.instructions = steppedInstructions(tallywise, directory);
    yardstickCounts.instructions = steppedInstructions(baseline, directory);
    instructionsCounted = " (stepped one at a time)";
  }
  std::printf(
      "Start-up to the title screen, counts: user-space instructions%s %s against %lld, system "
      "calls %s against %lld, page faults %s against %lld (the C program printing the title)\n",
      instructionsCounted,
      countAgainst(programCounts.instructions, yardstickCounts.instructions).c_str(),
      yardstickCounts.instructions,
      countAgainst(programCounts.systemCalls, yardstickCounts.systemCalls).c_str(),
      yardstickCounts.systemCalls,
      countAgainst(programCounts.pageFaults, yardstickCounts.pageFaults).c_str(),
      yardstickCounts.pageFaults);
  double programMedian = median(program), yardstickMedian = median(yardstick);
  std::printf(
      "Start-up to the title screen, median of %d: %.2f ms (the static C program printing the "
      "title: %.2f ms), ratio %.2f (goal: at most %.1f)\n",
      kStartUpRuns, programMedian * 1e3, yardstickMedian * 1e3, programMedian / yardstickMedian,
      kStartUpGoal);
  // The ratio within each pair, run one just after the other, is the least moved by the
  // machine's load changing between pairs.
  std::sort(pairRatios.begin(), pairRatios.end());
  std::printf(
      "Start-up to the title screen, the ratio within each of the %d pairs: median %.2f, middle "
      "half %.2f to %.2f\n",
      kStartUpRuns, median(pairRatios), pairRatios[pairRatios.size() / 4],
      pairRatios[pairRatios.size() * 3 / 4]);
  std::filesystem::remove_all(directory);
  return 0;
}
