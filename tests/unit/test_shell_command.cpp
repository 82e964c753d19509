// Running a command line through the command interpreter: the tail, finding the interpreter,
// the length limit, the failures to start it and its output on the screen.
#include <gtest/gtest.h>

#include "io/shell_command.h"
#include "tests/fake/fake_platform.h"

namespace tw {
namespace {

TEST(CommandTailTest, LengthByteSlashCTextAndUncountedReturn) {
  EXPECT_EQ(commandTail(""), std::string("\x00\r", 2));
  std::string text = "IF EXIST TWS-PRT.246 DEL TWS-PRT.246";
  EXPECT_EQ(commandTail(text),
            std::string(1, static_cast<char>(3 + text.size())) + "/C " + text + "\r");
  // The longest text fills the tail: its length byte counts "/C " and the text.
  std::string longest(longestCommand, 'x');
  std::string tail = commandTail(longest);
  ASSERT_EQ(tail.size(), 1 + commandTailCapacity + 1);
  EXPECT_EQ(static_cast<uint8_t>(tail[0]), commandTailCapacity);
  EXPECT_EQ(tail.substr(1, 3), "/C ");
  EXPECT_EQ(tail.back(), '\r');
}

TEST(InterpreterPathTest, FirstEntryStartingWithExactlyComspecEquals) {
  struct Case {
    std::vector<std::string> environment;
    std::string expected;
  };
  const std::string fallback(defaultInterpreterPath);
  // The name must match in case and from the first character, up to and including the equals sign.
  // The first match wins, and an empty value is still a match: it gives an empty path, not the
  // fallback. Everything after the first equals sign belongs to the path.
  const Case cases[] = {
      {{}, fallback},
      {{"PATH=/bin", "HOME=/root"}, fallback},
      {{"comspec=x"}, fallback},
      {{"COMSPECX=y"}, fallback},
      {{"XCOMSPEC=z", " COMSPEC=w", "COMSPEC"}, fallback},
      {{"comspec=x", "COMSPECX=y", "COMSPEC=/bin/first", "COMSPEC=/bin/later"}, "/bin/first"},
      {{"COMSPEC=C:\\DOS\\COMMAND.COM"}, "C:\\DOS\\COMMAND.COM"},
      {{"COMSPEC="}, ""},
      {{"COMSPEC==x"}, "=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.environment));
    EXPECT_EQ(interpreterPath(c.environment), c.expected);
  }
}

class ShellCommandTest : public testing::Test {
 protected:
  // The constructor body runs after all members are initialised, so errors can be used here
  // although it is declared further down.
  ShellCommandTest() { errors.setConverting(true); }  // raised errors come back as exceptions

  // Runs the command; gives the error it raised, or 0.
  int run(std::string_view command) {
    // Only RaisedError is turned into a number; another exception type would leave run() and fail
    // the test.
    try {
      runShellCommand(command, host.platform, errors, screen);
    } catch (const RaisedError& raised) {
      return numberOf(raised.number);
    }
    return 0;
  }

  // COMSPEC names an interpreter, which runs as a child.
  void nameInterpreter() { host.process.env = {"COMSPEC=C:\\COMMAND.COM"}; }

  // The host comes first because errors and screen are built on its platform; it is also destroyed
  // last.
  fake::FakePlatform host;
  Errors errors{host.platform};
  Screen screen{host.platform, errors};
};

TEST_F(ShellCommandTest, RunsTheComspecInterpreterWithSlashCAndTheText) {
  // The lower-case entry stands first, so a comparison that ignored case would run the wrong
  // interpreter.
  host.process.env = {"comspec=/wrong", "COMSPEC=/bin/sh"};
  EXPECT_EQ(run("IF EXIST TWS-PRT.246 DEL TWS-PRT.246"), 0);
  ASSERT_EQ(host.process.runs.size(), 1u);
  EXPECT_EQ(host.process.runs[0].path, "/bin/sh");
  // The child gets the switch and the text as two separate arguments, without the count byte or
  // the return of commandTail().
  EXPECT_EQ(host.process.runs[0].arguments,
            (std::vector<std::string>{"/C", "IF EXIST TWS-PRT.246 DEL TWS-PRT.246"}));
}

TEST_F(ShellCommandTest, WithoutComspecTheCommandIsCarriedOutInTheProgram) {
  const std::string spool = "C:\\TWS-PRT.246";
  host.files.putFile(spool, "old");
  host.files.putFile("C:\\KEEP.TXT", "mine");
  int presentsBefore = host.terminal.presents;
  EXPECT_EQ(run("IF EXIST TWS-PRT.246 DEL TWS-PRT.246"), 0);
  EXPECT_FALSE(host.files.exists(spool));
  EXPECT_TRUE(host.files.exists("C:\\KEEP.TXT"));
  // An absent file: nothing is removed and nothing is shown.
  EXPECT_EQ(run("IF EXIST TWS-PRT.246 DEL TWS-PRT.246"), 0);
  EXPECT_EQ(host.files.fileTrace(),
            (std::vector<std::string>{"find " + spool, "remove " + spool,
                                      "find " + spool + " -> fileNotFound"}));
  // No child, no hand-over of the console, nothing drawn.
  EXPECT_TRUE(host.process.runs.empty());
  EXPECT_EQ(host.terminal.presents, presentsBefore);
}

TEST_F(ShellCommandTest, WhatTheCommandCarriedOutInTheProgramPrintsLandsAsAChildsWould) {
  host.handles.outputConsole = false;
  // The fixture's screen was built while output was still the console, so this test builds its own
  // after the change and calls runShellCommand() directly, since run() uses the fixture's screen.
  Screen redirected{host.platform, errors};
  runShellCommand("DEL NOTHERE.TXT", host.platform, errors, redirected);
  EXPECT_EQ(host.handles.output, "File not found\r\n");
  EXPECT_TRUE(host.process.runs.empty());
}

TEST_F(ShellCommandTest, AComspecOfTheRootInterpreterRunsItAsAChild) {
  // The path is the same as the default one, yet a child runs: the presence of the entry decides,
  // not the path it names.
  host.process.env = {"COMSPEC=\\COMMAND.COM"};
  EXPECT_EQ(run("REM"), 0);
  ASSERT_EQ(host.process.runs.size(), 1u);
  EXPECT_EQ(host.process.runs[0].path, defaultInterpreterPath);
}

TEST_F(ShellCommandTest, TheLongestTextRunsAndOneCharacterMoreRaisesFiveWithoutRunning) {
  nameInterpreter();
  EXPECT_EQ(run(std::string(longestCommand, 'x')), 0);
  EXPECT_EQ(host.process.runs.size(), 1u);
  EXPECT_EQ(run(std::string(longestCommand + 1, 'x')), 5);
  EXPECT_EQ(host.process.runs.size(), 1u);
}

TEST_F(ShellCommandTest, FailuresToStartRaiseSevenOrFive) {
  nameInterpreter();
  host.process.outcome = ProcessService::Outcome::notEnoughMemory;
  EXPECT_EQ(run("REM"), 7);
  host.process.outcome = ProcessService::Outcome::notStarted;
  EXPECT_EQ(run("REM"), 5);
  // Both attempts reached the process service, so the errors come from its outcomes and not from
  // an earlier check.
  EXPECT_EQ(host.process.runs.size(), 2u);
}

TEST_F(ShellCommandTest, ChildOutputLandsAtTheCursorAndTheConsoleFollowsIt) {
  nameInterpreter();
  screen.locate(5, 10);
  // The text starts at column 10, which is index 9 in the row. The line end leads to row 6, where
  // "AB" leaves the cursor in column 3.
  host.process.childOutput = "File not found\r\nAB";
  EXPECT_EQ(run("DEL X"), 0);
  // The screen was presented with the child's text before the call returned.
  EXPECT_EQ(host.row(5).substr(9, 14), "File not found");
  EXPECT_EQ(host.row(6).substr(0, 3), "AB ");
  EXPECT_EQ(host.terminal.shown.cursorRow, 6);
  EXPECT_EQ(host.terminal.shown.cursorColumn, 3);
  // The program's next output continues where the child stopped.
  screen.putScreenChar('C');
  screen.present();
  EXPECT_EQ(host.row(6).substr(0, 3), "ABC");
}

TEST_F(ShellCommandTest, ChildOutputAtTheBottomScrollsTheScreen) {
  nameInterpreter();
  screen.locate(25, 1);
  // The line end on row 25 moves the whole screen up, row 25 included, so "last" ends on row 24
  // and "next" takes the bottom row.
  host.process.childOutput = "last\r\nnext";
  EXPECT_EQ(run("ECHO"), 0);
  EXPECT_EQ(host.row(24).substr(0, 4), "last");
  EXPECT_EQ(host.row(25).substr(0, 4), "next");
}

}  // namespace
}  // namespace tw
