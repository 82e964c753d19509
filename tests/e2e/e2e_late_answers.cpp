// A terminal that answers the program's start-up questions late, as one at the far end of a slow
// line does (ssh with a long round trip), or never: its answers are never typed, whenever they
// come; the keys typed before, between and after them keep their order; a child program never
// starts while an answer is owed, within a bound; and a terminal that never answers holds
// nothing up.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>

#include "tests/e2e/checkbook_session.h"

namespace tw::e2e {
namespace {

using std::chrono::milliseconds;

// The late terminal's delay, longer than the program's own looks at a line at hand.
constexpr milliseconds lateDelay{150};
// The questions the program asks at start, and so the answers it is owed.
constexpr size_t startAnswers = 2;
constexpr std::string_view titleKey = "k";
// What the end sends to give the cursor a shape the terminal reported (DECSCUSR), before it
// shows the cursor again.
const std::regex shapeGivenBack("\x1b\\[[0-6] q\x1b\\[\\?25h");
const std::regex shapeChanged("\x1b\\[[0-9]+ q");

class LateAnswersTest : public CheckbookTest {
 protected:
  // The starting balance the line shows once typed, and the pass through to its final balance.
  void expectBalanceOf(std::string_view typed, std::string_view finalBalance) {
    ASSERT_TRUE(session->waitForText(
        "Type STARTING BALANCE, then press <ENTER>: " + std::string(typed) + " ", 1, 1))
        << screen();
    typeLine("", amountPrompt(1));
    typeLine("", "Final Balance:");
    EXPECT_NE(screen().find(finalBalance), std::string::npos) << screen();
  }

  // The end through the exit question, with the terminal's modes given back.
  void exitThroughTheQuestion() {
    exitFromTheFinalWait();
    EXPECT_EQ(session->currentModes(), session->initialModes());
  }

  // Starts a run on a terminal that holds its answers until the test gives them, and waits for
  // the title and for both answers to be held.
  Session& startWithAnswersHeld() {
    Options o = options();
    o.answersHeld = true;
    session = std::make_unique<Session>(o);
    session->start();
    EXPECT_TRUE(session->waitForText(pressAnyKey, 18, 25)) << screen();
    EXPECT_TRUE(session->waitUntil([&] { return session->answersWaiting() == startAnswers; }));
    return *session;
  }
};

// Keys typed before the answers come, between them and after them, while the program waits for
// the answers and long after it stopped: the answers are taken out wherever they fall, and the
// balance is the keys' own, in their order. The title is not passed by an answer, and the shape
// the terminal reported late is given back at the end.
TEST_F(LateAnswersTest, KeysAroundLateAnswersKeepTheirOrder) {
  for (bool longAfter : {false, true}) {
    SCOPED_TRACE(longAfter ? "long after the wait" : "during the wait");
    Session& s = startWithAnswersHeld();
    if (HasFailure()) return;
    s.send(std::string(titleKey) + "1");
    // Long after: once the line shows the key, the program has stopped waiting.
    if (longAfter) {
      ASSERT_TRUE(s.waitForText("Type STARTING BALANCE, then press <ENTER>: 1 ", 1, 1)) << screen();
    }
    ASSERT_TRUE(s.giveAnswer());
    s.send("0");
    ASSERT_TRUE(s.giveAnswer());
    s.send("7");
    expectBalanceOf("107", "$107.00");
    exitThroughTheQuestion();
    EXPECT_TRUE(std::regex_search(s.rawOutput(), shapeGivenBack)) << "no shape given back";
  }
}

// Both answers come while the title waits, with no key typed: the title still waits for one.
TEST_F(LateAnswersTest, AnswersAtTheTitleDoNotPassIt) {
  Session& s = startWithAnswersHeld();
  if (HasFailure()) return;
  ASSERT_TRUE(s.waitUntil([&] { return s.sleepsInKeyWait(); }));
  while (s.giveAnswer()) {
  }
  // The answers read, the program sleeps in the same wait again.
  ASSERT_TRUE(s.waitUntil([&] { return s.sleepsInKeyWait(); }));
  s.pump();
  EXPECT_EQ(s.textAt(18, 25, static_cast<int>(pressAnyKey.size())), pressAnyKey) << screen();
  s.send(titleKey);
  s.send("100");
  expectBalanceOf("100", "$100.00");
  exitThroughTheQuestion();
}

// A command interpreter (COMSPEC) starts at once, for the start-up delete: it starts only once
// the late answers have come, so that it never reads them as typed bytes; the title then waits
// for its key.
TEST_F(LateAnswersTest, AChildStartsOnlyOnceTheAnswersHaveCome) {
  Options o = options();
  o.answerDelays = {lateDelay};
  o.answersGivenFile = directory.path() / "answers-given";
  std::ofstream(o.answersGivenFile) << "0\n";
  std::filesystem::path script = directory.path() / "comspec.sh";
  std::filesystem::path seen = directory.path() / "child-saw";
  std::ofstream(script) << "#!/bin/sh\n[ -e '" << seen.string() << "' ] || cp '"
                        << o.answersGivenFile.string() << "' '" << seen.string() << "'\n\""
                        << TALLYWISE_COMMAND << "\" \"$@\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  o.environment["COMSPEC"] = script.string();
  session = std::make_unique<Session>(o);
  Session& s = *session;
  s.start();
  ASSERT_TRUE(s.waitForText(pressAnyKey, 18, 25)) << screen();
  EXPECT_EQ(readFileBytes(seen), std::to_string(startAnswers) + "\n");
  s.send(titleKey);
  s.send("100\r");
  ASSERT_TRUE(s.waitForTextAnywhere(amountPrompt(1))) << screen();
  s.send("\r");
  ASSERT_TRUE(s.waitForTextAnywhere("Final Balance:")) << screen();
  exitThroughTheQuestion();
}

// A terminal that never answers: the child still starts, the title and the lines still come, and
// the cursor's shape, never told, is never changed.
TEST_F(LateAnswersTest, ATerminalThatNeverAnswersHoldsNothingUp) {
  Options o = options();
  o.answersQuestions = false;
  o.environment["COMSPEC"] = TALLYWISE_COMMAND;
  session = std::make_unique<Session>(o);
  Session& s = *session;
  s.start();
  ASSERT_TRUE(s.waitForText(pressAnyKey, 18, 25)) << screen();
  s.send(titleKey);
  s.send("100");
  expectBalanceOf("100", "$100.00");
  exitThroughTheQuestion();
  EXPECT_FALSE(std::regex_search(s.rawOutput(), shapeChanged)) << "the cursor's shape changed";
}

}  // namespace
}  // namespace tw::e2e
