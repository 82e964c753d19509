// The terminal's own scroll under a real tmux: the program runs in a detached 80x25 session,
// is driven with send-keys, and its pane must equal the pane after it has been wiped and the
// program has drawn everything again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/e2e/harness.h"

namespace tw::e2e {
namespace {

// The output of a shell command.
std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

// A tmux server of the test's own, with one detached session of 80x25 running the program.
class TmuxTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
    socket_ = "tallywise-test-" + std::to_string(::getpid());
  }
  void TearDown() override {
    if (!socket_.empty()) tmux("kill-server 2>/dev/null");
  }

  std::string tmux(const std::string& arguments) {
    return commandOutput("tmux -L " + socket_ + " -f /dev/null " + arguments);
  }
  // The pane's rows, with colour escapes when `colours`.
  std::string pane(bool colours) {
    return tmux(colours ? "capture-pane -p -e" : "capture-pane -p");
  }
  // Waits until the pane shows `text`.
  bool waitForText(const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      if (pane(false).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Waits until the pane has stopped changing.
  std::string settledPane() {
    // tmux keeps only the background of erased cells, so the foreground of a blank, which no
    // one can see, may differ between an erase and a drawn blank: the text is compared.
    std::string last = pane(false);
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      std::string now = pane(false);
      if (now == last) return now;
      last = now;
    }
    return last;
  }

  TemporaryDirectory directory;
  std::string socket_;
};

// tmux's own TERM (its terminfo entry has no bce, so blanks are drawn), or xterm-256color, whose
// entry has bce, which tmux implements as well.
class TmuxScroll : public TmuxTest, public testing::WithParamInterface<const char*> {};

TEST_P(TmuxScroll, EntriesLeaveThePaneAsAFullRedrawDrawsIt) {
  std::string term = GetParam();
  tmux("new-session -d -x 80 -y 25 -c " + directory.path().string() + " " +
       (term.empty() ? std::string() : "env TERM=" + term + " ") + TALLYWISE_BINARY);
  ASSERT_TRUE(waitForText("Press any key to continue...")) << pane(false);
  tmux("send-keys x");
  ASSERT_TRUE(waitForText("Type STARTING BALANCE")) << pane(false);
  tmux("send-keys 0 Enter");
  ASSERT_TRUE(waitForText(" 1 ) Enter Transaction Amount: $")) << pane(false);
  for (int n = 1; n <= 30; ++n) {
    tmux("send-keys " + std::to_string(n) + " Enter");
    // Appended: GCC 12 takes a short literal + std::string for overlapping copies (-Wrestrict).
    std::string next = " ";
    next += std::to_string(n + 1);
    next += " ) Enter Transaction Amount: $";
    ASSERT_TRUE(waitForText(next)) << pane(false);
  }
  std::string incremental = settledPane();
  // The rows scrolled: prompt 31 stands on row 24, row 25 stays blank.
  std::string text = pane(false);
  EXPECT_NE(text.find(" 31 ) Enter Transaction Amount: $"), std::string::npos) << text;
  EXPECT_EQ(text.find(" 1 ) Enter Transaction Amount: $"), std::string::npos) << text;

  std::string pid = tmux("display-message -p '#{pane_pid}'");
  ASSERT_FALSE(pid.empty());
  // The pane is wiped from outside, so only the program's redraw can bring the rows back.
  tmux("send-keys -R");
  ::kill(std::stoi(pid), SIGWINCH);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(settledPane(), incremental);
}

INSTANTIATE_TEST_SUITE_P(Terms, TmuxScroll, testing::Values("", "xterm-256color"),
                         [](const auto& info) {
                           return std::string(*info.param ? "Bce" : "TmuxOwnTerm");
                         });

}  // namespace
}  // namespace tw::e2e
