// A stop from outside gives the terminal back; continuing takes it again. The program here leads
// its own session, so the kernel does not really stop it (an orphaned group ignores stop
// signals); what the test sees is the terminal given back and taken again around the signal.
#include <csignal>

#include "tests/e2e/checkbook_session.h"

namespace tw::e2e {
namespace {

using SuspendTest = CheckbookTest;

TEST_F(SuspendTest, TheTerminalIsTakenAgainAfterAStopSignal) {
  Session& s = start();
  s.send("12");
  ASSERT_TRUE(s.waitForText("12", 1, 44)) << screen();
  TerminalModes raw = s.currentModes();
  ASSERT_NE(raw, s.initialModes());
  s.signal(SIGTSTP);
  s.signal(SIGCONT);
  EXPECT_TRUE(s.waitUntil([&] { return s.currentModes() == raw; }))
      << describeModes(s.currentModes());
  // Keys go on reaching the editor, one at a time as before.
  s.send("3\r");
  EXPECT_TRUE(s.waitForText(" 1 ) Enter Transaction Amount: $ ", 8, 1)) << screen();
  EXPECT_EQ(s.textAt(1, 44, 3), "123");
}

}  // namespace
}  // namespace tw::e2e
