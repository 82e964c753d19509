#include "platform/linux/linux_process.h"

#include "platform/linux/child_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

extern char** environ;

namespace tw {

namespace {

// The name the program gives its own interpreter when no COMSPEC names another.
constexpr const char* builtinInterpreterPath = "\\COMMAND.COM";
constexpr const char* builtinInterpreterFile = "tallywise-command";

// The built-in interpreter's host file: beside the running program.
std::string builtinInterpreter() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  std::string path(self, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1) + builtinInterpreterFile;
}

// How a failed fork or exec is told to the caller.
ProcessService::Outcome outcomeFor(int error) {
  if (error == ENOMEM || error == EAGAIN) return ProcessService::Outcome::notEnoughMemory;
  return ProcessService::Outcome::notStarted;
}

// Reads exactly `count` bytes unless the other end closes first; gives the bytes read.
size_t readFully(int fd, void* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    ssize_t part = read(fd, static_cast<char*>(buffer) + got, count - got);
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) break;
    got += static_cast<size_t>(part);
  }
  return got;
}

// Keyboard signals belong to the child while it runs, as system() arranges it.
struct KeyboardSignalsIgnored {
  KeyboardSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInterrupt);
    sigaction(SIGQUIT, &ignore, &savedQuit);
  }
  ~KeyboardSignalsIgnored() { restore(); }
  void restore() {
    sigaction(SIGINT, &savedInterrupt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
  }
  struct sigaction savedInterrupt {};
  struct sigaction savedQuit {};
};

// Starts `program` with `arguments` and passes what it prints to `output` until it ends.
ProcessService::Outcome runAndCollect(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      const std::function<void(const uint8_t*, size_t)>& output) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int printed[2];  // the child's standard output and error
  if (pipe2(printed, O_CLOEXEC) != 0) return outcomeFor(errno);
  int failure[2];  // carries exec's errno; closed by a successful exec
  if (pipe2(failure, O_CLOEXEC) != 0) {
    int error = errno;
    close(printed[0]);
    close(printed[1]);
    return outcomeFor(error);
  }

  KeyboardSignalsIgnored keyboardSignals;
  prepareForChildStart();
  pid_t child = fork();
  if (child < 0) {
    int error = errno;
    for (int fd : {printed[0], printed[1], failure[0], failure[1]}) close(fd);
    return outcomeFor(error);
  }
  if (child == 0) {
    // The child starts with the signal handling the program itself was given.
    keyboardSignals.restore();
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(printed[1], 1);
    dup2(printed[1], 2);
    execve(program.c_str(), argv.data(), environ);
    int error = errno;
    ssize_t ignored = write(failure[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(printed[1]);
  close(failure[1]);

  int execError = 0;
  bool started = readFully(failure[0], &execError, sizeof execError) != sizeof execError;
  close(failure[0]);

  uint8_t buffer[4096];
  for (;;) {
    ssize_t part = read(printed[0], buffer, sizeof buffer);
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) break;
    output(buffer, static_cast<size_t>(part));
  }
  close(printed[0]);

  int result = 0;
  while (waitpid(child, &result, 0) < 0 && errno == EINTR) {
  }
  return started ? ProcessService::Outcome::ran : outcomeFor(execError);
}

}  // namespace

LinuxProcess::LinuxProcess(ConsoleHandover& console) : console_(console) {}

// The environment entries as the program received them.
std::vector<std::string> LinuxProcess::environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

// Runs the interpreter `path` with the console handed over, and takes the console back.
ProcessService::Outcome LinuxProcess::runChild(
    const std::string& path, const std::vector<std::string>& arguments,
    const std::function<void(const uint8_t*, size_t)>& output) {
  std::string program = path == builtinInterpreterPath ? builtinInterpreter() : path;
  console_.releaseConsole();
  Outcome outcome =
      program.empty() ? Outcome::notStarted : runAndCollect(program, arguments, output);
  console_.retakeConsole();
  return outcome;
}

}  // namespace tw
