// One program on a pseudo-terminal of its own, 25x80 (no COMSPEC), answered as a terminal
// answers its question for the cursor's place; for the benchmarks that drive the program as a
// user types at it or watch what it draws.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::bench {

// The program under test: the first argument, else $TALLYWISE_BINARY, else `tallywise` in the
// directory above the benchmark's own.
inline std::string programUnderTest(int argc, char** argv) {
  if (argc > 1) return argv[1];
  if (const char* given = std::getenv("TALLYWISE_BINARY")) return given;
  std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return (here.parent_path() / "tallywise").string();
}

// Reads what the pseudo-terminal `master` has within `ms` into `output`, and answers each
// question for the cursor's place in it from `answered` on as a terminal with its cursor at
// the top-left would; false when nothing came.
inline bool readAnswering(int master, std::string& output, size_t& answered, int ms) {
  pollfd watch{master, POLLIN, 0};
  if (poll(&watch, 1, ms) <= 0) return false;
  char buffer[65536];
  ssize_t got = read(master, buffer, sizeof buffer);
  if (got <= 0) return false;
  output.append(buffer, static_cast<size_t>(got));
  for (size_t at; (at = output.find("\x1b[6n", answered)) != std::string::npos;) {
    answered = at + 4;
    ssize_t ignored = write(master, "\x1b[1;1R", 6);
    (void)ignored;
  }
  return true;
}

// How a run's environment is made: the same on every machine, for the benchmarks that type at
// the program (TERM=xterm-256color, a UTF-8 locale); or the user's own, TERM kept where it is
// set and the locale left as it is, for the benchmarks that time what the user sees.
enum class RunEnvironment { fixed, inherited };

class PtyRun {
 public:
  // Starts `argv` (the program first) in `directory`; a `traced` run stops at its exec, before
  // the program's first instruction, for a tracer to take it from there.
  PtyRun(const std::vector<std::string>& argv, const std::filesystem::path& directory,
         RunEnvironment environment = RunEnvironment::fixed, bool traced = false) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      if (traced) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      if (environment == RunEnvironment::fixed) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
      } else if (getenv("TERM") == nullptr) {
        setenv("TERM", "xterm-256color", 1);
      }
      // The default run: the delete command carried out inside the program, with no child.
      unsetenv("COMSPEC");
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  void type(const std::string& bytes) {
    ssize_t ignored = write(master_, bytes.data(), bytes.size());
    (void)ignored;
  }

  // Reads until `text` has come after `from`, then until nothing more comes for `quietMs`;
  // false when it did not come within `idleLooks` looks of `quietMs` each.
  bool readUntil(const std::string& text, size_t from = 0, int quietMs = 30, int idleLooks = 500) {
    for (int idle = 0; output_.find(text, from) == std::string::npos;) {
      if (!readSome(quietMs) && ++idle > idleLooks) return false;
    }
    readUntilQuiet(quietMs);
    return true;
  }

  // Types `bytes` and reads until the program has answered them and then been quiet for
  // `quietMs`; false when no answer came within `firstMs`.
  bool typeAndWait(const std::string& bytes, int quietMs = 20, int firstMs = 10000) {
    size_t before = output_.size();
    type(bytes);
    for (int waited = 0; output_.size() == before; waited += quietMs) {
      if (waited > firstMs) return false;
      readSome(quietMs);
    }
    readUntilQuiet(quietMs);
    return true;
  }

  // Reads until the program has ended and nothing more comes.
  void readUntilEnd() {
    for (int idle = 0; waitpid(pid_, nullptr, WNOHANG) != pid_ && idle < 500;)
      if (!readSome(20)) ++idle;
    pid_ = -1;
    readUntilQuiet();
  }

  // Sends SIGTERM and reads until the program has ended, waiting as long as it takes.
  void terminate() {
    kill(pid_, SIGTERM);
    while (waitpid(pid_, nullptr, WNOHANG) != pid_) readSome(20);
    pid_ = -1;
  }

  // Reads until nothing has come for `quietMs`.
  void readUntilQuiet(int quietMs = 30) {
    while (readSome(quietMs)) {
    }
  }

 protected:
  // One read of what is there within `ms`; false when nothing came.
  bool readSome(int ms) { return readAnswering(master_, output_, answered_, ms); }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  size_t answered_ = 0;  // output already searched for cursor questions
};

}  // namespace tw::bench
