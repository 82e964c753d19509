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
  std::string errors;     // what it wrote to its standard error
};

// Runs `argv` (searched on PATH) with the C locale and its standard input on /dev/null, and
// collects its standard output and error (the first few KiB of each). A run still going at `limit`
// is killed with its whole process group, so a spooler client waiting on a hung scheduler never
// holds the program up.
BoundedRun runBounded(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// Whether `program` names an executable file in one of PATH's directories.
bool programOnPath(std::string_view program);

// The queue named by `lpstat -d`'s answer in the C locale, or empty when it names none.
std::string defaultQueueFromAnswer(std::string_view answer);

// The system's default print queue, as the spooler names it when a hard copy starts.
struct DefaultQueue {
  std::string queue;    // its name; empty when there is none to be had
  std::string command;  // what takes a hard copy on its standard input and queues it there
  std::string whyNot;   // without a queue: why, in the spooler's words where it has them
};

// Asks the spooler for its default queue. There is none when the spooler's clients are not
// installed, the spooler does not answer within `spoolerAnswerTime`, its scheduler is not
// running, or it names none (LPDEST naming a queue that does not exist, say).
DefaultQueue defaultQueue();

// What the spooler says of a queue that holds its jobs instead of printing them (one that is
// disabled), in its words and in one line; nullopt for a queue that prints, or when the spooler
// does not say.
std::optional<std::string> queueHoldingJobs(std::string_view queue);

// `text` in one line: control bytes made blanks, each line trimmed, the non-empty ones joined
// with `separator`, and no longer than `limit` (cut with "...").
std::string oneLine(std::string_view text, std::string_view separator, size_t limit);

// Whether the shell command `command` runs one of the spooler's queueing clients (lp, lpr) as
// its program, so that what it receives ends up on a print queue.
bool queuesOnASpooler(std::string_view command);

// The bytes of a hard copy as a print queue gets them: the line ends that follow the page's
// last form feed are held back, since a page printer would start one more, blank, sheet for
// them. They go on when something else follows, and are dropped when the job ends.
class QueuedPage {
 public:
  // What to send now, given the next `bytes`: the line ends held back, if `bytes` goes on
  // after them, then `bytes` up to any line ends after a form feed at its end.
  struct Sending {
    std::string bytes;   // to write now
    size_t earlier = 0;  // how many of them are bytes held back from earlier calls
  };
  Sending take(std::string_view bytes);

 private:
  std::string held_;            // line ends after the last form feed, not sent yet
  bool afterFormFeed_ = false;  // the last byte taken was a form feed or a line end after one
};

// The one line that reports a spooler command's failure on standard error, after the program's
// name that the end notices put before it: the printer, the command, and what the command said
// on its standard error (control bytes made blanks, its lines joined), or how it ended when it
// said nothing. `waitStatus` is waitpid's.
std::string spoolerFailureLine(std::string_view printer, std::string_view command,
                               std::string_view message, int waitStatus);

}  // namespace tw
