// The terminal's own scroll under a real tmux: the program runs in a detached 80x25 session,
// is driven with send-keys, and its pane must equal the pane after it has been wiped and the
// program has drawn everything again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "platform/platform.h"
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
  // Waits until `condition` holds; false after the harness's timeout. tmux tells no client
  // when a pane changes, so the pane is looked at again and again.
  bool waitUntil(const std::function<bool()>& condition) {
    return eventually(condition, kLookAgain);
  }
  // Waits until the pane shows `text`.
  bool waitForText(const std::string& text) {
    return waitUntil([&] { return pane(false).find(text) != std::string::npos; });
  }
  // Where the pane's cursor stands, as "column row" from 0.
  std::string cursor() { return tmux("display-message -p '#{cursor_x} #{cursor_y}'"); }

  static constexpr std::chrono::milliseconds kLookAgain{20};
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
  // Prompt `n` as the pane shows it. (Appended: GCC 12 takes a short literal + std::string, or
  // one assigned, for overlapping copies, -Wrestrict.)
  auto promptText = [](int n) {
    std::string text(1, ' ');
    text += std::to_string(n);
    text += " ) Enter Transaction Amount: $";
    return text;
  };
  constexpr int lastPrompt = 31;
  for (int n = 1; n < lastPrompt; ++n) {
    tmux("send-keys " + std::to_string(n) + " Enter");
    ASSERT_TRUE(waitForText(promptText(n + 1))) << pane(false);
  }
  const std::string prompt = promptText(lastPrompt);
  // The rows scrolled: the last prompt stands on row 24, with the cursor after it and its blank,
  // where the frame puts it last; row 25 stays blank. (The pane's text ends its rows at their
  // last character.)
  std::string promptEnd = std::to_string(prompt.size() + 1);
  promptEnd += ' ';
  promptEnd += std::to_string(screenRows - 2);
  promptEnd += '\n';
  ASSERT_TRUE(waitUntil([&] { return cursor() == promptEnd; })) << cursor() << pane(false);
  // tmux keeps only the background of erased cells, so the foreground of a blank, which no
  // one can see, may differ between an erase and a drawn blank: the text is compared.
  std::string incremental = pane(false);
  EXPECT_NE(incremental.find(prompt), std::string::npos) << incremental;
  EXPECT_EQ(incremental.find(" 1 ) Enter Transaction Amount: $"), std::string::npos) << incremental;

  std::string pid = tmux("display-message -p '#{pane_pid}'");
  ASSERT_FALSE(pid.empty());
  // The pane is wiped from outside, so only the program's redraw can bring the rows back, and
  // the cursor after them.
  tmux("send-keys -R");
  ASSERT_TRUE(waitUntil([&] { return pane(false).find(prompt) == std::string::npos; }))
      << pane(false);
  ::kill(std::stoi(pid), SIGWINCH);
  EXPECT_TRUE(waitUntil([&] { return pane(false) == incremental && cursor() == promptEnd; }))
      << pane(false) << "\nshould be\n"
      << incremental;
}

INSTANTIATE_TEST_SUITE_P(Terms, TmuxScroll, testing::Values("", "xterm-256color"),
                         [](const auto& info) {
                           return std::string(*info.param ? "Bce" : "TmuxOwnTerm");
                         });

}  // namespace
}  // namespace tw::e2e
