#include "platform/linux/print_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/child_processes.h"
#include "platform/linux/signals.h"

extern char** environ;

namespace tw {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The settings that choose the language of a program's messages; the spooler's answers are
// read in the C locale's words, so these are replaced for the clients the program asks.
constexpr std::string_view messageLocaleSettings[] = {
    "LC_ALL=", "LC_MESSAGES=", "LANG=", "LANGUAGE="};

// More than any answer of lpstat -d; the rest of a runaway output is read and dropped.
constexpr size_t answerLimit = 4096;

// The spooler client's words before the name of the default queue, for a scheduler that runs,
// and before a queue's state.
constexpr std::string_view defaultQueueLead = "system default destination: ";
constexpr std::string_view schedulerRunning = "scheduler is running";
constexpr std::string_view queueLead = "printer ";
constexpr std::string_view disabledWord = " disabled";

// The spooler client that queues standard input on the default queue, and the one that names it.
constexpr std::string_view queueingClient = "lp";
constexpr std::string_view listingClient = "lpstat";
// Every client that queues its standard input: System V's and Berkeley's.
constexpr std::string_view queueingClients[] = {queueingClient, "lpr"};

// The page's end, and what may follow it without anything more being printed.
constexpr char formFeed = '\f';
constexpr std::string_view lineEnds = "\r\n";

// The most of a spooler's message that the failure line carries.
constexpr size_t messageLimit = 400;

// The program's environment with messages in the C locale.
std::vector<std::string> environmentInCLocale() {
  std::vector<std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view variable(*entry);
    bool chooseLanguage = false;
    for (std::string_view setting : messageLocaleSettings)
      chooseLanguage = chooseLanguage || variable.rfind(setting, 0) == 0;
    if (!chooseLanguage) variables.emplace_back(variable);
  }
  variables.emplace_back("LC_ALL=C");
  return variables;
}

// Pointers to `strings` ending in a null pointer, as exec wants them.
std::vector<char*> nullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Whole milliseconds until `deadline`, never below zero.
int millisecondsLeft(steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits a moment without spinning.
void napBriefly() {
  timespec moment{0, 2 * 1000 * 1000};
  nanosleep(&moment, nullptr);
}

// Kills `child` with everything it started and reaps it.
void killAndReap(pid_t child) {
  if (kill(-child, SIGKILL) != 0) kill(child, SIGKILL);
  int result = 0;
  while (waitpid(child, &result, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// Runs `argv` with its standard output collected, killed when it outlasts `limit`.
BoundedRun runBounded(const std::vector<std::string>& argv, milliseconds limit) {
  BoundedRun run;
  if (argv.empty()) return run;
  std::vector<std::string> words = argv;
  std::vector<std::string> variables = environmentInCLocale();
  std::vector<char*> wordPointers = nullTerminated(words);
  std::vector<char*> variablePointers = nullTerminated(variables);

  // Its standard output and its standard error, each on a pipe of its own.
  int answer[2];
  int complaint[2];
  if (pipe2(answer, O_CLOEXEC) != 0) return run;
  if (pipe2(complaint, O_CLOEXEC) != 0) {
    close(answer[0]);
    close(answer[1]);
    return run;
  }
  pid_t child;
  {
    // Signals wait until the client's group is on the list a crash kills.
    SignalsHeldForFork held;
    child = fork();
    if (child == 0) {
      // A group of its own, so that a kill reaches whatever the client started.
      startOwnGroupWithPlainSignals();
      int quiet = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (quiet >= 0) dup2(quiet, 0);
      dup2(answer[1], 1);
      dup2(complaint[1], 2);
      execvpe(wordPointers[0], wordPointers.data(), variablePointers.data());
      _exit(127);
    }
    if (child > 0) {
      // Set from both sides, so the group exists whichever runs first.
      setpgid(child, child);
      rememberChildGroup(child);
    }
  }
  close(answer[1]);
  close(complaint[1]);
  if (child < 0) {
    close(answer[0]);
    close(complaint[0]);
    return run;
  }

  // Both are read to their ends, each kept up to the limit, within the time.
  steady_clock::time_point deadline = steady_clock::now() + limit;
  struct Stream {
    int fd;
    std::string& kept;
    bool ended = false;
  } streams[2] = {{answer[0], run.output}, {complaint[0], run.errors}};
  bool outputEnded = false;
  char buffer[512];
  while (!outputEnded) {
    pollfd readable[2] = {{streams[0].ended ? -1 : streams[0].fd, POLLIN, 0},
                          {streams[1].ended ? -1 : streams[1].fd, POLLIN, 0}};
    int ready = poll(readable, 2, millisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (!readable[i].revents) continue;
      ssize_t part = read(streams[i].fd, buffer, sizeof buffer);
      if (part < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (part <= 0)
        streams[i].ended = true;
      else if (streams[i].kept.size() < answerLimit)
        streams[i].kept.append(buffer, static_cast<size_t>(part));
    }
    outputEnded = streams[0].ended && streams[1].ended;
  }
  close(answer[0]);
  close(complaint[0]);

  // Closing its output usually means the client is ending; it still gets only the time left.
  int result = 0;
  pid_t waited = 0;
  while (outputEnded) {
    waited = waitpid(child, &result, WNOHANG);
    if (waited == child || (waited < 0 && errno != EINTR)) break;
    if (millisecondsLeft(deadline) == 0) break;
    napBriefly();
  }
  if (waited != child) killAndReap(child);
  forgetChildGroup(child);
  if (waited != child) return run;
  run.finished = true;
  if (WIFEXITED(result)) run.exitCode = WEXITSTATUS(result);
  return run;
}

// Looks for `program` in each directory of PATH, as the shell would.
bool programOnPath(std::string_view program) {
  if (program.empty()) return false;
  const char* setting = std::getenv("PATH");
  std::string_view path = setting ? setting : "/bin:/usr/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    std::string directory(path.substr(start, end - start));
    std::string candidate = (directory.empty() ? "." : directory) + "/" + std::string(program);
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// Finds the line that names the default queue and gives the name.
std::string defaultQueueFromAnswer(std::string_view answer) {
  size_t start = 0;
  while (start < answer.size()) {
    size_t end = answer.find('\n', start);
    if (end == std::string_view::npos) end = answer.size();
    std::string_view line = answer.substr(start, end - start);
    if (line.rfind(defaultQueueLead, 0) == 0) {
      std::string_view name = line.substr(defaultQueueLead.size());
      while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.remove_suffix(1);
      return std::string(name);
    }
    start = end + 1;
  }
  return {};
}

// Asks the spooler for its default queue; with one, its own client takes the hard copy.
DefaultQueue defaultQueue() {
  DefaultQueue found;
  if (!programOnPath(queueingClient) || !programOnPath(listingClient)) {
    found.whyNot = "the print spooler's clients (" + std::string(queueingClient) + ", " +
                   std::string(listingClient) + ") are not installed";
    return found;
  }
  BoundedRun answer = runBounded({std::string(listingClient), "-d"}, spoolerAnswerTime);
  if (!answer.finished) {
    found.whyNot = "the print spooler did not answer within " +
                   std::to_string(spoolerAnswerTime.count() / 1000) + " s";
    return found;
  }
  found.queue = defaultQueueFromAnswer(answer.output);
  if (answer.exitCode == 0 && !found.queue.empty()) {
    found.command = std::string(queueingClient) + " -s";
    return found;
  }
  found.queue.clear();
  // Why not: what the client complained of (a setting that names no queue), else whether the
  // scheduler runs at all, else what it answered.
  found.whyNot = oneLine(answer.errors, "; ", messageLimit);
  if (found.whyNot.empty()) {
    BoundedRun scheduler = runBounded({std::string(listingClient), "-r"}, spoolerAnswerTime);
    std::string said = oneLine(scheduler.output, "; ", messageLimit);
    if (scheduler.finished && said != schedulerRunning) found.whyNot = said;
  }
  if (found.whyNot.empty()) found.whyNot = oneLine(answer.output, "; ", messageLimit);
  if (found.whyNot.empty()) found.whyNot = "the print spooler names no default queue";
  return found;
}

std::optional<std::string> queueHoldingJobs(std::string_view queue) {
  if (queue.empty() || !programOnPath(listingClient)) return std::nullopt;
  BoundedRun answer =
      runBounded({std::string(listingClient), "-p", std::string(queue)}, spoolerAnswerTime);
  if (!answer.finished || answer.exitCode != 0) return std::nullopt;
  // "printer NAME disabled since DATE -" and the reason on the line below.
  std::string said = oneLine(answer.output, " ", messageLimit);
  std::string lead = std::string(queueLead) + std::string(queue) + std::string(disabledWord);
  if (said.rfind(lead, 0) != 0) return std::nullopt;
  return said;
}

// The command's first word, after any leading blanks, names its program; a path counts by its
// last part.
bool queuesOnASpooler(std::string_view command) {
  constexpr std::string_view blanks = " \t";
  size_t start = command.find_first_not_of(blanks);
  if (start == std::string_view::npos) return false;
  std::string_view program = command.substr(start);
  program = program.substr(0, program.find_first_of(" \t;|&<>"));
  if (size_t slash = program.rfind('/'); slash != std::string_view::npos)
    program.remove_prefix(slash + 1);
  for (std::string_view client : queueingClients)
    if (program == client) return true;
  return false;
}

QueuedPage::Sending QueuedPage::take(std::string_view bytes) {
  // Where the run of line ends that follows a form feed at the end of `bytes` starts; its size
  // when `bytes` does not end in one.
  size_t held = bytes.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    bool lineEnd = lineEnds.find(bytes[i]) != std::string_view::npos;
    if (afterFormFeed_ && lineEnd) {
      if (held == bytes.size()) held = i;
    } else {
      afterFormFeed_ = bytes[i] == formFeed;
      held = bytes.size();
    }
  }
  Sending sending;
  // Something to send before that run: what waited from earlier goes first.
  if (held > 0) {
    sending.bytes = std::move(held_);
    sending.earlier = sending.bytes.size();
    held_.clear();
  }
  sending.bytes.append(bytes.substr(0, held));
  held_.append(bytes.substr(held));
  return sending;
}

std::string oneLine(std::string_view text, std::string_view separator, size_t limit) {
  std::string said;
  size_t start = 0;
  while (start < text.size() && said.size() < limit) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line;
    for (char byte : text.substr(start, end - start)) {
      unsigned char code = static_cast<unsigned char>(byte);
      line += code < 0x20 || code == 0x7f ? ' ' : byte;
    }
    size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) {
      line = line.substr(first, line.find_last_not_of(' ') - first + 1);
      if (!said.empty()) said += separator;
      said += line;
    }
    start = end + 1;
  }
  if (said.size() > limit) said = said.substr(0, limit) + "...";
  return said;
}

std::string spoolerFailureLine(std::string_view printer, std::string_view command,
                               std::string_view message, int waitStatus) {
  std::string said = oneLine(message, "; ", messageLimit);
  if (said.empty()) {
    if (WIFEXITED(waitStatus))
      said = "the command ended with status " + std::to_string(WEXITSTATUS(waitStatus));
    else if (WIFSIGNALED(waitStatus))
      said = "the command was ended by signal " + std::to_string(WTERMSIG(waitStatus));
    else
      said = "the command failed";
  }
  std::string line(printer);
  line += " (";
  line.append(command);
  line += "): ";
  line += said;
  return line;
}

}  // namespace tw
