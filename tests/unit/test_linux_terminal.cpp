// The Linux terminal host on a real pseudo-terminal: a process that crashes after taking the
// terminal's modes puts them back before it dies, whatever kind of crash it is.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cstring>

#include "platform/linux/linux_terminal.h"

namespace tw {
namespace {

volatile int recursionSink = 0;

// Recurses until the stack is gone; the array keeps every frame large and the call not a loop.
[[gnu::noinline]] int exhaustStack(int depth) {
  if (depth < 0) return 0;  // never: the stack runs out first
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  recursionSink = frame[0];
  return exhaustStack(depth + 1) + frame[0];
}

enum class Crash { raisedSegv, stackOverflow };

struct CrashCase {
  const char* name;
  Crash crash;
};

void PrintTo(const CrashCase& c, std::ostream* out) {
  *out << c.name;
}

class CrashRestoresTheTerminal : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashRestoresTheTerminal, AndTheProcessDiesOfTheSignal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The pseudo-terminal becomes the controlling terminal, so /dev/tty is it.
    close(master);
    if (login_tty(slave) != 0) _exit(126);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // A small stack overflows quickly.
    rlimit stack{1 << 20, 1 << 20};
    setrlimit(RLIMIT_STACK, &stack);
    LinuxTerminal terminal;
    termios now{};
    tcgetattr(0, &now);
    if (now.c_lflag & ICANON) _exit(125);  // the modes were never taken: nothing to prove
    if (GetParam().crash == Crash::raisedSegv) raise(SIGSEGV);
    _exit(exhaustStack(0));
  }

  // Drain what the child writes so that it never blocks on a full terminal.
  int status = 0;
  for (;;) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    char buffer[4096];
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(master, &ready);
    timeval wait{0, 20000};
    if (select(master + 1, &ready, nullptr, nullptr, &wait) > 0) {
      ssize_t ignored = read(master, buffer, sizeof buffer);
      (void)ignored;
    }
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
  close(master);
  close(slave);
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashRestoresTheTerminal,
                         testing::Values(CrashCase{"RaisedSegv", Crash::raisedSegv},
                                         CrashCase{"StackOverflow", Crash::stackOverflow}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw
