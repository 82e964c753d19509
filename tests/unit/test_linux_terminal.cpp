// The Linux terminal host on a real pseudo-terminal: a process that crashes after taking the
// terminal's modes puts them back before it dies, whatever kind of crash it is; a change told
// of while input is waiting is drawn from the screen's image when the input is used up.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cstring>
#include <string>

#include "platform/linux/linux_terminal.h"
#include "tests/unit/terminal_child.h"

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

// Puts `text` into the image at `row` (1-based), from column 1, in white on black.
void writeRow(ScreenImage& image, int row, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i)
    image.cells[row - 1][i] = Cell{static_cast<uint8_t>(text[i]), 7};
}

// While input is waiting, a change is only noted: nothing is sent, and the image is taken from
// the source when the frame is drawn. A source that goes away (the screen ends) hands over its
// image as it is then, so a later change to its memory is not what is drawn.
TEST(LaterImage, IsTakenFromTheSourceWhenDrawnOrWhenTheSourceGoes) {
  winsize size{25, 80, 0, 0};
  TerminalChild child;
  ASSERT_NO_FATAL_FAILURE(startOnTerminal(child, &size, [](int report, int go) {
    LinuxTerminal terminal;
    bool waiting = false;
    terminal.setInputWaiting([&waiting] { return waiting; });
    ScreenImage image;
    // The source tells the change made while the frame was held back.
    terminal.setImageSource([&image](ScreenChanges& changes) -> const ScreenImage& {
      changes.write(6);
      return image;
    });
    writeRow(image, 5, "FIRST");
    terminal.present(image, ScreenChanges::everything());
    waiting = true;
    writeRow(image, 6, "LATER");
    const char noted = terminal.presentLater() ? 'y' : 'n';
    char ready = 0;
    if (write(report, &noted, 1) != 1 || read(go, &ready, 1) != 1) _exit(125);
    terminal.setImageSource({});
    writeRow(image, 7, "AFTER");
    waiting = false;
    terminal.drawPendingFrame();
    if (write(report, "d", 1) != 1) _exit(125);
    terminal.restore();
  }));
  std::string shown;
  ASSERT_NO_FATAL_FAILURE(readUntil(child.master, "FIRST", &shown));
  const std::string answer = "\x1b[1;1R";  // the cursor's place, asked at start
  ASSERT_EQ(write(child.master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  char noted = 0;
  ASSERT_EQ(read(child.reports, &noted, 1), 1);
  EXPECT_EQ(noted, 'y');
  // Nothing is sent for the change while the child waits to go on.
  pollfd watch{child.master, POLLIN, 0};
  EXPECT_EQ(poll(&watch, 1, 200), 0);
  ASSERT_EQ(write(child.go, "g", 1), 1);
  shown.clear();
  ASSERT_NO_FATAL_FAILURE(readUntil(child.master, "LATER", &shown));
  char drawn = 0;
  ASSERT_EQ(read(child.reports, &drawn, 1), 1);
  EXPECT_EQ(reportsToTheEnd(child), "");
  EXPECT_EQ(shown.find("AFTER"), std::string::npos) << shown;
}

}  // namespace
}  // namespace tw
