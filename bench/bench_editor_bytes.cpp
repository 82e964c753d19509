// Figures of the line editor on a real terminal: the bytes the program writes per typed
// character (one at a time at the end of the line, and in a typed-ahead burst of 200); the
// key-to-echo latency through a pseudo-terminal beside `cat` in raw mode on one of its own, the
// keys typed into the two by turns; the user-space instructions each typed key costs, counted by
// the processor for that process alone (perf_event_open; "not counted" where the kernel does not
// allow it); and the system calls each typed key costs, counted by `strace -c -f` attached to the
// process ("not counted" where strace is not installed or may not attach). Each count is taken
// for cat too, and each after the latency, so that no counter makes the keys timed dearer.
//
// The program under test is $TALLYWISE_BINARY, or `tallywise` in the directory above this
// benchmark's own. It is driven to its first prompt, the starting balance, and typed at there.
#include <fcntl.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/instruction_counter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int latencyKeys = 200;
constexpr int burstLength = 200;
constexpr int singleKeys = 30;  // the prompt leaves room for these on its row
// Instructions are counted over this many keys; system calls over this many and over twice as
// many, and the difference taken, so that the calls of strace's own attach and detach cancel out.
constexpr int countedKeys = 40;
// The goals: the latency as a ratio to cat's, and the counts per typed key.
constexpr double latencyRatioTarget = 1.15;
constexpr int instructionsTarget = 10000;
constexpr int systemCallsTarget = 3;

// A pseudo-terminal of 25 rows and 80 columns and the program running on it.
struct Terminal {
  int master = -1;
  int slave = -1;
  pid_t child = -1;
};

std::string programPath() {
  if (const char* given = std::getenv("TALLYWISE_BINARY")) return given;
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tallywise").string();
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Reads what the terminal receives until it has been quiet for `quietMs`, waiting at most
// `firstMs` for the first byte; returns the bytes.
std::string drain(int master, int firstMs, int quietMs) {
  std::string received;
  int timeout = firstMs;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, timeout) <= 0) return received;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return received;
    received.append(buffer, static_cast<size_t>(n));
    timeout = quietMs;
  }
}

// Starts `argv` on the terminal's slave side as its controlling terminal.
pid_t startChild(Terminal& t, const std::vector<std::string>& argv, const fs::path& directory) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::ioctl(t.slave, TIOCSCTTY, 0);
    ::dup2(t.slave, 0);
    ::dup2(t.slave, 1);
    ::dup2(t.slave, 2);
    ::close(t.master);
    if (t.slave > 2) ::close(t.slave);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("COMSPEC");
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

void stopChild(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Time from writing `key` to the first byte of the answer, in milliseconds; the rest of the
// answer is read away afterwards.
double echoLatency(int master, std::string_view key) {
  auto start = Clock::now();
  writeAll(master, key);
  pollfd p{master, POLLIN, 0};
  if (::poll(&p, 1, 2000) <= 0) return 2000.0;
  auto arrived = Clock::now();
  drain(master, 0, 5);
  return std::chrono::duration<double, std::milli>(arrived - start).count();
}

// The count so far, and the counter closed.
long long takeCount(int counter) {
  long long count = -1;
  if (counter < 0) return count;
  if (::read(counter, &count, sizeof count) != sizeof count) count = -1;
  ::close(counter);
  return count;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// A program on its terminal, and the key that erases the character before the cursor there.
struct Typist {
  int master = -1;
  std::string_view erase;
};

// Median key-to-echo latencies of printable keys typed into `program` and `reference` by turns,
// so that both meet the same moments of a shared machine; each key is followed by an unmeasured
// erase, so that the line stays short. No counter is attached meanwhile: one makes every wake-up
// of the process dearer.
std::pair<double, double> medianLatencies(const Typist& program, const Typist& reference) {
  std::vector<double> programSamples;
  std::vector<double> referenceSamples;
  for (int i = 0; i < latencyKeys; ++i) {
    for (const Typist* typist : {&program, &reference}) {
      double latency = echoLatency(typist->master, "7");
      (typist == &program ? programSamples : referenceSamples).push_back(latency);
      writeAll(typist->master, typist->erase);
      drain(typist->master, 200, 5);
    }
  }
  return {median(programSamples), median(referenceSamples)};
}

// Types `keys` keys one at a time, each waiting for its echo: a "7", then the erase, and so on,
// so that the line stays short.
void typeKeys(const Typist& typist, int keys) {
  for (int i = 0; i < keys; ++i) {
    writeAll(typist.master, i % 2 == 0 ? std::string_view("7") : typist.erase);
    drain(typist.master, 1000, 5);
  }
}

// User-space instructions per key of process `pid` over `countedKeys` keys; -1 when the kernel
// allows no counter.
double instructionsPerKey(const Typist& typist, pid_t pid) {
  int counter = countInstructions(pid);
  if (counter < 0) return -1;
  typeKeys(typist, countedKeys);
  long long count = takeCount(counter);
  return count < 0 ? -1 : static_cast<double>(count) / countedKeys;
}

// The tracer of process `pid`, from its /proc status; -1 when it cannot be read.
pid_t tracerOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return static_cast<pid_t>(std::atoi(line.c_str() + 10));
  }
  return -1;
}

// The system calls process `pid` makes while `keys` keys are typed into it, as `strace -c -f`
// attached to it counts them (its attach and detach included); -1 when strace could not run or
// attach. `record` is strace's summary file.
long long countedSystemCalls(const Typist& typist, pid_t pid, int keys, const fs::path& record) {
  pid_t tracer = ::fork();
  if (tracer < 0) return -1;
  if (tracer == 0) {
    int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    std::string target = std::to_string(pid);
    ::execlp("strace", "strace", "-c", "-f", "-q", "-o", record.c_str(), "-p", target.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  /* attached? */
  bool attached = false;
  for (int i = 0; i < 500 && !attached; ++i) {
    if (::waitpid(tracer, nullptr, WNOHANG) == tracer) return -1;
    attached = tracerOf(pid) == tracer;
    if (!attached) ::usleep(2000);
  }
  if (attached) typeKeys(typist, keys);
  // Interrupted, strace detaches, writes its summary and ends with the interrupt's status.
  ::kill(tracer, SIGINT);
  ::waitpid(tracer, nullptr, 0);
  if (!attached) return -1;
  // The summary's last row: "100.00 seconds usecs/call calls [errors] total".
  std::ifstream summary(record);
  std::string line;
  while (std::getline(summary, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() >= 5 && words.back() == "total") return std::atoll(words[3].c_str());
  }
  return -1;
}

// System calls per typed key of process `pid`: the calls over twice countedKeys less those over
// countedKeys, per key; -1 when they could not be counted.
double systemCallsPerKey(const Typist& typist, pid_t pid, const fs::path& directory) {
  fs::path record = directory / "strace-summary";
  long long once = countedSystemCalls(typist, pid, countedKeys, record);
  long long twice = countedSystemCalls(typist, pid, 2 * countedKeys, record);
  std::error_code ignored;
  fs::remove(record, ignored);
  if (once < 0 || twice < 0) return -1;
  return static_cast<double>(twice - once) / countedKeys;
}

}  // namespace

int main() {
  std::string program = programPath();
  if (::access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "tallywise not found at %s (set TALLYWISE_BINARY)\n", program.c_str());
    return 2;
  }
  fs::path directory =
      fs::temp_directory_path() / ("tw-bench-editor-" + std::to_string(::getpid()));
  fs::create_directories(directory);

  // Two terminals alike: the program's, and the reference's, cat in raw mode, so that its echo
  // is its own write.
  Terminal t;
  Terminal c;
  winsize size{25, 80, 0, 0};
  if (::openpty(&t.master, &t.slave, nullptr, nullptr, &size) != 0 ||
      ::openpty(&c.master, &c.slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 2;
  }
  termios raw{};
  ::tcgetattr(c.slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(c.slave, TCSANOW, &raw);
  c.child = startChild(c, {"/bin/cat"}, {});
  drain(c.master, 100, 20);
  Typist cat{c.master, "\b"};

  // The program, at its first prompt.
  t.child = startChild(t, {program}, directory);
  drain(t.master, 3000, 200);  // the title screen
  writeAll(t.master, " ");
  std::string shown = drain(t.master, 3000, 200);
  if (shown.find("STARTING BALANCE") == std::string::npos)
    std::fprintf(stderr, "note: the starting-balance prompt was not seen; figures may be off\n");
  Typist tallywise{t.master, "\x7f"};

  size_t singleBytes = 0;
  for (int i = 0; i < singleKeys; ++i) {
    writeAll(t.master, "1");
    singleBytes += drain(t.master, 1000, 30).size();
  }
  writeAll(t.master, "\x1b");  // Esc: a fresh, empty line
  drain(t.master, 1000, 50);

  writeAll(t.master, std::string(burstLength, '2'));
  size_t burstBytes = drain(t.master, 1000, 100).size();
  writeAll(t.master, "\x1b");
  drain(t.master, 1000, 50);

  auto [programLatency, catLatency] = medianLatencies(tallywise, cat);
  double programInstructions = instructionsPerKey(tallywise, t.child);
  double catInstructions = instructionsPerKey(cat, c.child);
  double programCalls = systemCallsPerKey(tallywise, t.child, directory);
  double catCalls = systemCallsPerKey(cat, c.child, directory);
  for (Terminal* terminal : {&t, &c}) {
    stopChild(terminal->child);
    ::close(terminal->master);
    ::close(terminal->slave);
  }
  std::error_code ignored;
  fs::remove_all(directory, ignored);

  double perSingle = static_cast<double>(singleBytes) / singleKeys;
  double perBurst = static_cast<double>(burstBytes) / burstLength;
  double ratio = programLatency / catLatency;
  auto verdict = [](bool ok) { return ok ? "ok" : "OVER TARGET"; };
  std::printf("bytes per character typed at the end of a line: %.2f (target <= 4) %s\n", perSingle,
              verdict(perSingle <= 4));
  std::printf("bytes per character of a %d-character burst:     %.2f (target <= 2) %s\n",
              burstLength, perBurst, verdict(perBurst <= 2));
  std::printf(
      "key-to-echo latency, median of %d keys each, typed by turns: tallywise %.3f ms, "
      "cat %.3f ms, ratio %.2f (target <= %.2f) %s\n",
      latencyKeys, programLatency, catLatency, ratio, latencyRatioTarget,
      verdict(ratio <= latencyRatioTarget));
  if (programInstructions >= 0 && catInstructions > 0) {
    std::printf(
        "instructions per typed key (a count): tallywise %.0f, cat %.0f, ratio %.0f "
        "(target <= %d) %s\n",
        programInstructions, catInstructions, programInstructions / catInstructions,
        instructionsTarget, verdict(programInstructions <= instructionsTarget));
  } else {
    std::printf("instructions per typed key: not counted (perf_event_open refused)\n");
  }
  if (programCalls >= 0 && catCalls >= 0) {
    std::printf(
        "system calls per typed key (a count, strace -c): tallywise %.2f, cat %.2f "
        "(target <= %d) %s\n",
        programCalls, catCalls, systemCallsTarget, verdict(programCalls <= systemCallsTarget));
  } else {
    std::printf("system calls per typed key: not counted (strace missing or refused)\n");
  }
  return 0;
}
