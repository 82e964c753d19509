// Raising, the trap, the untrapped report, the break stop and the program's end.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "tests/fake/fake_platform.h"

namespace tw {
namespace {

class ErrorsTest : public ::testing::Test {
 protected:
  fake::FakePlatform host;
  Errors errors{host.platform};

  // Runs `action` the way the program's top loop runs the program, and gives the exit status
  // of the end that follows.
  static int endStatus(Errors& ending, const std::function<void()>& action) {
    return ending.finishProgram(ending.runTrapped(action));
  }
  int endStatus(const std::function<void()>& action) { return endStatus(errors, action); }
  // The report text with the site's hex groups replaced by "XXXX:XXXX".
  std::string output() {
    std::string text = host.handles.output;
    size_t at = text.find(" at address ");
    if (at != std::string::npos) text.replace(at + 12, 9, "XXXX:XXXX");
    return text;
  }
};

TEST_F(ErrorsTest, UntrappedReportBytesWithRedirectedOutput) {
  host.handles.outputConsole = false;
  EXPECT_EQ(endStatus([&] { errors.raiseError(ErrorNumber::outOfPaper); }), 0);
  EXPECT_EQ(output(),
            "\r\nOut of paper in line No line number in module TWS      at address "
            "XXXX:XXXX\r\n");
  EXPECT_EQ(host.control.paused, 0);  // no return prompt when output is redirected
}

TEST_F(ErrorsTest, UnknownNumberIsUnprintable) {
  host.handles.outputConsole = false;
  endStatus([&] { errors.raiseError(ErrorNumber{100}); });
  EXPECT_NE(output().find("\r\nUnprintable error in line"), std::string::npos);
}

TEST_F(ErrorsTest, UntrappedOnTheConsoleWaitsForAKey) {
  host.keyboard.type("typed ahead");
  host.keyboard.arriving = {{'q', ScanCode::none}};
  std::string written;
  errors.link({.writeReport = [&](uint8_t c) { written += static_cast<char>(c); }});
  EXPECT_EQ(endStatus([&] { errors.raiseError(ErrorNumber::illegalFunctionCall); }), 0);
  EXPECT_NE(written.find("Illegal function call in line"), std::string::npos);
  EXPECT_EQ(written.substr(written.size() - 35), "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(host.control.paused, 200);
  EXPECT_EQ(host.keyboard.flushes, 1);  // type-ahead discarded before the wait
}

TEST_F(ErrorsTest, LocationIsStablePerSiteAndDiffersBetweenSites) {
  auto first = SourceLocation::current();
  auto second = SourceLocation::current();
  EXPECT_EQ(Errors::locationText(first), Errors::locationText(first));
  EXPECT_NE(Errors::locationText(first), Errors::locationText(second));
  EXPECT_EQ(Errors::locationText(first).size(), 9u);
  EXPECT_EQ(Errors::locationText(first)[4], ':');
}

TEST_F(ErrorsTest, TrapRunsTheHandlerOnceThenNothingIsTrapped) {
  host.handles.outputConsole = false;
  std::vector<int> seen;
  errors.armErrorTrap([&] {
    seen.push_back(numberOf(errors.errorNumber()));
    errors.raiseError(ErrorNumber::fileNotFound);  // a second error inside the handler is untrapped
  });
  EXPECT_EQ(errors.errorNumber(), ErrorNumber::none);
  EXPECT_EQ(errors.runTrapped([&] { errors.raiseError(ErrorNumber::diskFull); }),
            RunEnd::untrapped);
  EXPECT_EQ(seen, std::vector<int>{61});
  EXPECT_NE(output().find("File not found in line"), std::string::npos);
}

TEST_F(ErrorsTest, StatementEndHookRunsOnRaiseAndItsFailureReplacesTheError) {
  host.handles.outputConsole = false;
  int hookRuns = 0;
  errors.link({.endStatement = [&] {
    if (++hookRuns == 1) errors.raiseError(ErrorNumber::deviceIoError);
  }});
  int trapped = 0;
  errors.armErrorTrap([&] {
    trapped = numberOf(errors.errorNumber());
    throw 0;
  });
  try {
    errors.runTrapped([&] { errors.raiseError(ErrorNumber::outOfPaper); });
    ADD_FAILURE() << "the handler did not run";
  } catch (int) {
  }
  EXPECT_EQ(trapped, 57);
  EXPECT_EQ(hookRuns, 2);
}

TEST_F(ErrorsTest, ConvertingSendsErrorsToPromptedInput) {
  errors.setConverting(true);
  try {
    errors.raiseError(ErrorNumber::overflow);
    FAIL();
  } catch (const RaisedError& raised) {
    EXPECT_EQ(raised.number, ErrorNumber::overflow);
  }
  EXPECT_EQ(errors.errorNumber(), ErrorNumber::none);
}

TEST_F(ErrorsTest, TheChannelsCloseOnceOnEveryEnd) {
  for (bool trapped : {false, true}) {
    SCOPED_TRACE(trapped ? "after an untrapped error" : "normal end");
    host.handles.outputConsole = false;  // no return prompt to wait at
    Errors ending{host.platform};
    int closes = 0;
    ending.link({.closeAllChannels = [&] { ++closes; }});
    EXPECT_EQ(endStatus(ending,
                        [&] {
                          if (trapped) ending.raiseError(ErrorNumber::outOfPaper);
                        }),
              0);
    EXPECT_EQ(closes, 1);
  }
  EXPECT_EQ(host.control.paused, 0);  // neither end has a return prompt here
}

TEST_F(ErrorsTest, MemoryRunningOutIsRaisedAsOutOfMemory) {
  host.handles.outputConsole = false;
  int trapped = 0;
  errors.armErrorTrap([&] {
    trapped = numberOf(errors.errorNumber());
    throw 0;
  });
  try {
    errors.runTrapped([] { throw std::bad_alloc(); });
    ADD_FAILURE() << "the handler did not run";
  } catch (int) {
  }
  EXPECT_EQ(trapped, 7);
}

TEST_F(ErrorsTest, BreakWritesAtTheCursorAndPrompts) {
  host.keyboard.type("ab");
  std::string written;
  errors.link({.writeReport = [&](uint8_t c) { written += static_cast<char>(c); }});
  // The break request is still pending, as SIGINT leaves it, when the end begins; the prompt
  // waits for a key all the same. The typed-ahead keys are discarded, so the wait takes the key
  // typed after them.
  host.control.pending = WaitEnd::breakRequested;
  host.keyboard.arriving = {{'q', ScanCode::none}};
  EXPECT_EQ(endStatus([&] { errors.stopRun(RunEnd::breakStop); }), 0);
  EXPECT_EQ(written, "*Break*\r\nHit any key to return to system\r\n");
  EXPECT_TRUE(host.keyboard.keys.empty());
  EXPECT_EQ(host.control.accepted, 1);
  EXPECT_EQ(errors.errorNumber(), ErrorNumber::breakStop);
}

TEST_F(ErrorsTest, AStopRequestAtTheReturnPromptEndsAtOnce) {
  for (WaitEnd request : {WaitEnd::breakRequested, WaitEnd::stopRequested}) {
    SCOPED_TRACE(request == WaitEnd::breakRequested ? "break" : "terminate");
    // The request arrives while the program waits for the key of its return prompt.
    fake::FakePlatform waiting;
    waiting.keyboard.stopWhenKeysRunOut = request;
    Errors ending{waiting.platform};
    std::string written;
    int presents = 0;
    ending.link({.writeReport = [&](uint8_t c) { written += static_cast<char>(c); },
                 .presentScreen = [&] { ++presents; }});
    EXPECT_EQ(endStatus(ending, [&] { ending.raiseError(ErrorNumber::illegalFunctionCall); }), 0);
    EXPECT_EQ(written.find("*Break*"), std::string::npos);
    // Nothing follows the prompt: neither its line end nor another frame.
    EXPECT_TRUE(written.ends_with("\r\nHit any key to return to system")) << written;
    EXPECT_EQ(presents, 1);
  }
}

TEST_F(ErrorsTest, AStopRequestDuringThePauseEndsAtOnce) {
  std::string written;
  // The request comes once the prompt is shown, while the pause before its wait runs.
  errors.link({.writeReport = [&](uint8_t c) { written += static_cast<char>(c); },
               .presentScreen = [&] { host.control.pending = WaitEnd::stopRequested; }});
  EXPECT_EQ(endStatus([&] { errors.raiseError(ErrorNumber::illegalFunctionCall); }), 0);
  EXPECT_TRUE(written.ends_with("Hit any key to return to system")) << written;
  EXPECT_EQ(host.control.paused, 200);
  EXPECT_EQ(host.keyboard.flushes, 0);  // no key was waited for
}

}  // namespace
}  // namespace tw
