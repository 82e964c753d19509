// The system's print spooler (CUPS), reached through its own command-line clients: whether it
// has a default queue, and the command that sends a hard copy there.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// How long the spooler may take to name its default queue before it counts as unreachable.
inline constexpr std::chrono::milliseconds spoolerAnswerTime{2000};

// What a program run under a time bound printed and how it ended.
struct BoundedRun {
  bool finished = false;  // it ended by itself within the time; otherwise it was killed
  int exitCode = -1;      // its exit status when it exited normally, else -1
  std::string output;     // what it wrote to its standard output
};

// Runs `argv` (searched on PATH) with the C locale, its standard input and error on /dev/null,
// and collects its standard output. A run still going at `limit` is killed with its whole
// process group, so a spooler client waiting on a hung scheduler never holds the program up.
BoundedRun runBounded(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// Whether `program` names an executable file in one of PATH's directories.
bool programOnPath(std::string_view program);

// The queue named by `lpstat -d`'s answer in the C locale, or empty when it names none.
std::string defaultQueueFromAnswer(std::string_view answer);

// The command that takes a hard copy on its standard input and queues it on the system's
// default print queue; nullopt when the spooler's clients are not installed, the spooler does
// not answer within `spoolerAnswerTime`, or it has no default queue.
std::optional<std::string> defaultQueueCommand();

}  // namespace tw
