#include "platform/linux/linux_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/child_processes.h"
#include "platform/linux/signals.h"
#include "platform/linux/system_calls.h"

extern char** environ;

namespace tw {

namespace {

constexpr const char* builtinInterpreterFile = "tallywise-command";

// The built-in interpreter's host file: beside the running program in a build tree, or in
// ../libexec/tallywise/ from an installed program's bin/ directory.
std::string builtinInterpreter() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  std::string path(self, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  std::string directory = path.substr(0, slash + 1);
  std::string beside = directory + builtinInterpreterFile;
  if (access(beside.c_str(), X_OK) == 0) return beside;
  std::string installed = directory + "../libexec/tallywise/" + builtinInterpreterFile;
  if (access(installed.c_str(), X_OK) == 0) return installed;
  // Neither is there: the start fails on the first place, as it always did.
  return beside;
}

// How a failed start (the spawn or the exec behind it) is told to the caller.
ProcessService::Outcome outcomeFor(int error) {
  if (error == ENOMEM || error == EAGAIN) return ProcessService::Outcome::notEnoughMemory;
  return ProcessService::Outcome::notStarted;
}

// A pseudo-terminal for a child's standard output and error, [0] the side the program reads, [1]
// the child's: the child writes on a terminal as it would on the user's (so its questions are
// not held in a pipe's buffer), with the user's modes and size but no output processing, so that
// the program reads exactly what it wrote. False when the system has none to give.
bool openOutputTerminal(int userTerminal, int ends[2]) {
  int reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (reader < 0) return false;
  char name[128];
  int writer = -1;
  if (grantpt(reader) == 0 && unlockpt(reader) == 0 && ptsname_r(reader, name, sizeof name) == 0)
    writer = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (writer < 0) {
    close(reader);
    return false;
  }
  termios modes{};
  if (tcgetattr(userTerminal, &modes) == 0) {
    modes.c_oflag &= ~OPOST;
    tcsetattr(writer, TCSANOW, &modes);
  }
  winsize size{};
  if (ioctl(userTerminal, TIOCGWINSZ, &size) == 0) ioctl(writer, TIOCSWINSZ, &size);
  ends[0] = reader;
  ends[1] = writer;
  return true;
}

// Starts `program` with `arguments` in a process group of its own, its standard output and
// error on a pipe, and passes what it prints to `output` until it ends. `terminal` is the
// terminal whose foreground the child's group takes, or -1. With a `liveTerminal` the child
// writes on a pseudo-terminal instead and `console` shows what it writes there at once as well.
ProcessService::Outcome runAndCollect(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      ConsoleHandover& console, int terminal, int liveTerminal,
                                      const std::function<void(const uint8_t*, size_t)>& output,
                                      const std::function<void()>& beforeChildStart,
                                      int& startError) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int printed[2];  // the child's standard output and error
  bool onTerminal = liveTerminal >= 0 && openOutputTerminal(liveTerminal, printed);
  if (!onTerminal && pipe2(printed, O_CLOEXEC) != 0) return outcomeFor(startError = errno);
  watchChildren();
  // While the child runs the screen is its own: its output is on the terminal as it comes, and
  // the console's screen takes it too, so it still shows it once the program has it back.
  auto deliver = [&](const uint8_t* bytes, size_t count) {
    if (liveTerminal >= 0) console.showChildOutput(bytes, count);
    if (output) output(bytes, count);
  };

  if (beforeChildStart) beforeChildStart();
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with the signal handling the program itself was given: handlers go back
  // to the default at exec anyway, and a broken pipe, which the program ignores for its
  // printers, kills the child as usual, as does a write past the file size limit. No signal is
  // blocked.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = -1;
  int error = 0;
  {
    // Signals wait until the child's group is on the list a crash kills: the child may already
    // be running its program when the spawn returns.
    SignalsHeldForFork held;
    // The first try hands the terminal to the child's group as a shell does, from inside the
    // child before it runs, so that it never reads the terminal from the background. A terminal
    // that refuses (it has just hung up) does not keep the command from running.
    for (bool handOver : {true, false}) {
      if (handOver && terminal < 0) continue;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, printed[1], 1);
      posix_spawn_file_actions_adddup2(&actions, printed[1], 2);
      if (handOver) posix_spawn_file_actions_addtcsetpgrp_np(&actions, terminal);
      error = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (error == 0 || error == ENOMEM || error == EAGAIN) break;
    }
    if (error == 0) rememberChildGroup(child);
  }
  posix_spawnattr_destroy(&attributes);
  close(printed[1]);
  if (error != 0) {
    close(printed[0]);
    startError = error;
    return outcomeFor(error);
  }
  ChildEnd end = awaitChild(child, printed[0], deliver);
  forgetChildGroup(child);
  close(printed[0]);
  if (end.end == WaitEnd::stopRequested) return ProcessService::Outcome::stopRequested;
  if (end.end == WaitEnd::breakRequested) return ProcessService::Outcome::breakRequested;
  return ProcessService::Outcome::ran;
}

}  // namespace

LinuxProcess::LinuxProcess(ConsoleHandover& console, std::function<void()> beforeChildStart,
                           std::function<void(std::string)> tellAtEnd)
    : console_(console),
      beforeChildStart_(std::move(beforeChildStart)),
      tellAtEnd_(std::move(tellAtEnd)) {}

// The environment entries as the program received them.
std::vector<std::string> LinuxProcess::environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

// The C library looks the name up where the entries are, as environmentValue would among them.
std::optional<std::string> LinuxProcess::environmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Runs the interpreter `path` with the console handed over, and takes the console back.
ProcessService::Outcome LinuxProcess::runChild(
    const std::string& path, const std::vector<std::string>& arguments,
    const std::function<void(const uint8_t*, size_t)>& output) {
  std::string program = path == defaultInterpreterPath ? builtinInterpreter() : path;
  console_.releaseConsole();
  int startError = ENOENT;
  Outcome outcome =
      program.empty()
          ? Outcome::notStarted
          : runAndCollect(program, arguments, console_, console_.foregroundTerminal(),
                          console_.liveOutputTerminal(), output, beforeChildStart_, startError);
  console_.retakeConsole();
  // The error number alone does not say which program is missing: the user learns it at the end.
  if (outcome != Outcome::ran && tellAtEnd_)
    tellAtEnd_("cannot run the command interpreter '" + (program.empty() ? path : program) +
               "' (COMSPEC): " + std::strerror(startError));
  return outcome;
}

}  // namespace tw
