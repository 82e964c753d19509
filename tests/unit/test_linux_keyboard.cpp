// The keyboard of the Linux host on a real pseudo-terminal: a peek that follows an empty one
// sleeps in poll() until a key comes instead of returning on a timer, and a lone Esc still
// becomes Esc once nothing follows it; the look for keys typed ahead answers from a read that
// took all the terminal held, and looks again after one that filled its buffer.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <functional>
#include <string>

#include "platform/linux/linux_control.h"
#include "platform/linux/linux_keyboard.h"
#include "platform/linux/linux_terminal.h"
#include "tests/unit/terminal_child.h"

namespace tw {
namespace {

struct PeekCase {
  const char* name;
  std::string typed;    // written to the terminal once the program has peeked once
  std::string results;  // what the program's peeks reported, in order
};

void PrintTo(const PeekCase& c, std::ostream* out) {
  *out << c.name;
}

class BlockingPeek : public testing::TestWithParam<PeekCase> {};

TEST_P(BlockingPeek, SleepsUntilTheKeyComes) {
  const PeekCase& c = GetParam();
  TerminalChild child;
  ASSERT_NO_FATAL_FAILURE(startOnTerminal(child, nullptr, [](int report, int) {
    LinuxTerminal terminal;
    LinuxControl control;
    LinuxKeyboard keyboard(terminal, control);
    // The first peek finds nothing; the next ones may sleep, and report only when they return.
    std::string results = keyboard.peekKey().end == WaitEnd::ready ? "key " : "none ";
    if (write(report, "R", 1) != 1) _exit(125);
    KeyWait key;
    int emptyPeeks = 0;
    while ((key = keyboard.peekKey()).end != WaitEnd::ready) ++emptyPeeks;
    results += std::to_string(key.key.character);
    // An Esc needs one wake for its byte before its timeout gives the key; a plain key none.
    results += emptyPeeks <= 1 ? " woken" : " woke " + std::to_string(emptyPeeks) + " times";
    if (write(report, results.data(), results.size()) < 0) _exit(125);
  }));
  char ready = 0;
  ASSERT_EQ(read(child.reports, &ready, 1), 1);
  // Long enough that a peek on a short timer would have come back empty many times.
  usleep(200000);
  ASSERT_EQ(write(child.master, c.typed.data(), c.typed.size()),
            static_cast<ssize_t>(c.typed.size()));
  EXPECT_EQ(reportsToTheEnd(child), c.results);
}

INSTANTIATE_TEST_SUITE_P(Keys, BlockingPeek,
                         testing::Values(PeekCase{"PlainKey", "x", "none 120 woken"},
                                         PeekCase{"LoneEscape", "\x1b", "none 27 woken"}));

struct TypedAheadCase {
  const char* name;
  size_t typed;      // bytes typed at once, all taken before the look
  bool typedLater;   // one more byte arrives after they were taken, before the look
  bool stopRequest;  // a stop request is pending at the look
  std::string look;  // what the look reported, and the key the next wait took where one came
};

void PrintTo(const TypedAheadCase& c, std::ostream* out) {
  *out << c.name;
}

class TypedAheadLook : public testing::TestWithParam<TypedAheadCase> {};

TEST_P(TypedAheadLook, AnswersFromAReadThatTookEverything) {
  const TypedAheadCase& c = GetParam();
  TerminalChild child;
  ASSERT_NO_FATAL_FAILURE(startOnTerminal(child, nullptr, [&c](int report, int go) {
    LinuxTerminal terminal;
    LinuxControl control;
    LinuxKeyboard keyboard(terminal, control);
    terminal.startCursor();  // the answer to the start-up question taken, before any key
    if (write(report, "R", 1) != 1) _exit(125);
    // Every byte typed at once is in the terminal's queue before the first read.
    int waiting = 0;
    while (ioctl(terminal.fd(), FIONREAD, &waiting) == 0 && static_cast<size_t>(waiting) < c.typed)
      usleep(1000);
    do {
      if (keyboard.readKey().end != WaitEnd::ready) _exit(124);
    } while (keyboard.keysWaiting());
    char ready = 0;
    if (c.typedLater) {
      if (write(report, "T", 1) != 1 || read(go, &ready, 1) != 1) _exit(125);
      // The byte is in the terminal's queue: a look at the terminal would find it.
      waiting = 0;
      while (ioctl(terminal.fd(), FIONREAD, &waiting) == 0 && waiting == 0) usleep(1000);
    }
    if (c.stopRequest) raise(SIGTERM);
    KeyWait look = keyboard.peekTypedAhead();
    std::string results = look.end == WaitEnd::ready           ? "key"
                          : look.end == WaitEnd::stopRequested ? "stop"
                                                               : "nothing";
    if (c.typedLater) {
      results += ' ';
      results += std::to_string(keyboard.readKey().key.character);
    }
    if (write(report, results.data(), results.size()) < 0) _exit(125);
  }));
  ASSERT_NO_FATAL_FAILURE(readUntil(child.master, "\x1b[6n"));
  const std::string answer = "\x1b[1;1R";
  ASSERT_EQ(write(child.master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  char ready = 0;
  ASSERT_EQ(read(child.reports, &ready, 1), 1);
  std::string typed(c.typed, 'x');
  ASSERT_EQ(write(child.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  if (c.typedLater) {
    ASSERT_EQ(read(child.reports, &ready, 1), 1);
    ASSERT_EQ(write(child.master, "y", 1), 1);
    ASSERT_EQ(write(child.go, "g", 1), 1);
  }
  EXPECT_EQ(reportsToTheEnd(child), c.look);
}

// More bytes typed at once than one read takes: the first read fills its buffer.
constexpr size_t kMoreThanOneRead = LinuxKeyboard::kReadBytes + 1;

INSTANTIATE_TEST_SUITE_P(
    Reads, TypedAheadLook,
    testing::Values(
        // The byte that came after the short read waits for the next wait, which takes it.
        TypedAheadCase{"ShortReadAnswersWithoutLooking", 1, true, false, "nothing 121"},
        // A read that filled its buffer left bytes behind: the look finds them.
        TypedAheadCase{"FullReadLooksAgain", kMoreThanOneRead, false, false, "key"},
        TypedAheadCase{"StopRequestIsAnswered", 1, false, true, "stop"}));

// The answers to the start-up questions come only after the first frame is on the terminal,
// as on a slow line: the frame did not wait for them, and they are taken as answers, not keys.
TEST(StartUpAnswers, ComeAfterTheFirstFrameAndAreNoKeys) {
  winsize size{25, 80, 0, 0};
  TerminalChild child;
  ASSERT_NO_FATAL_FAILURE(startOnTerminal(child, &size, [](int report, int go) {
    LinuxTerminal terminal;
    LinuxControl control;
    LinuxKeyboard keyboard(terminal, control);
    ScreenImage title;
    const char text[] = "TITLE";
    for (int i = 0; text[i] != 0; ++i) title.cells[4][24 + i] = Cell{uint8_t(text[i]), 10};
    terminal.present(title, ScreenChanges::everything());
    char ready = 0;
    if (read(go, &ready, 1) != 1) _exit(125);
    std::string results = keyboard.peekKey().end == WaitEnd::ready ? "key" : "none";
    auto [row, column] = terminal.startCursor();
    // Appended piece by piece: GCC 12 takes a short literal + std::string for overlapping
    // copies (-Wrestrict) in an optimised build.
    results += ' ';
    results += std::to_string(row);
    results += ' ';
    results += std::to_string(column);
    if (write(report, results.data(), results.size()) < 0) _exit(125);
  }));
  // The frame comes while the questions are unanswered.
  std::string shown;
  ASSERT_NO_FATAL_FAILURE(readUntil(child.master, "TITLE", &shown));
  EXPECT_NE(shown.find("\x1b[6n"), std::string::npos);
  const std::string answers = "\x1bP1$r4 q\x1b\\\x1b[3;7R";
  ASSERT_EQ(write(child.master, answers.data(), answers.size()),
            static_cast<ssize_t>(answers.size()));
  ASSERT_EQ(write(child.go, "g", 1), 1);
  EXPECT_EQ(reportsToTheEnd(child), "none 3 7");
}

}  // namespace
}  // namespace tw
