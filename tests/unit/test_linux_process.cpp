// Child programs on the Linux host: arguments, collected output, failures to start, the
// console handed over and taken back around every run, and real children in their own process
// groups ended by real signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/child_processes.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/signals.h"
#include "tests/unit/program_signal_handlers.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

struct RecordingConsole : ConsoleHandover {
  void releaseConsole() override { events += "release "; }
  void retakeConsole() override { events += "retake "; }
  std::string events;
};

class LinuxProcessTest : public testing::Test {
 protected:
  ProcessService::Outcome run(const std::string& path, const std::vector<std::string>& arguments) {
    printed.clear();
    return process.runChild(path, arguments, [this](const uint8_t* bytes, size_t count) {
      printed.append(reinterpret_cast<const char*>(bytes), count);
    });
  }

  RecordingConsole console;
  LinuxProcess process{console};
  std::string printed;
};

// Whether process `pid` still runs (a zombie waiting for its reaper does not).
bool processRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  size_t afterName = line.rfind(')');
  return afterName != std::string::npos && afterName + 2 < line.size() &&
         line[afterName + 2] != 'Z' && line[afterName + 2] != 'X';
}

// Whether process `pid` has gone within a few seconds: a killed process that is not our child
// dies when the kernel next runs it, not at the kill itself.
bool processEnds(pid_t pid) {
  for (int look = 0; look < 300; ++look) {
    if (!processRuns(pid)) return true;
    usleep(10000);
  }
  return false;
}

// The numbers in `text`, in order.
std::vector<long> numbersIn(const std::string& text) {
  std::istringstream words(text);
  std::vector<long> numbers;
  for (long number; words >> number;) numbers.push_back(number);
  return numbers;
}

// The process service as the program has it: its signal handlers installed, so that SIGTERM,
// SIGHUP and SIGINT become stop requests. The children below send them to this process
// ($PPID) themselves, as a user's kill would.
class ChildSignalsTest : public LinuxProcessTest {
 protected:
  static void SetUpTestSuite() { installProgramSignalHandlersOnce(); }
  // What a test left pending is taken, as the program's top loop takes a request it ends on.
  void TearDown() override { acceptStopRequests(); }
  // Runs `script` under /bin/sh, expecting `outcome`, and gives the milliseconds it took.
  long long runTimed(const std::string& script,
                     ProcessService::Outcome outcome = ProcessService::Outcome::ran) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run("/bin/sh", {"-c", script}), outcome);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  }
};

TEST_F(ChildSignalsTest, ChildLeadsAProcessGroupOfItsOwn) {
  runTimed("echo $$; cut -d' ' -f5 /proc/$$/stat");
  std::vector<long> numbers = numbersIn(printed);
  ASSERT_EQ(numbers.size(), 2u) << printed;
  EXPECT_EQ(numbers[1], numbers[0]) << "the child's group is led by the child";
  EXPECT_NE(numbers[1], static_cast<long>(getpgrp()));
}

// A stop request that arrives while a child hangs, and what the wait answers.
struct StopCase {
  const char* name;
  const char* signal;                // as kill(1) names it
  WaitEnd request;                   // the request it leaves pending
  ProcessService::Outcome answered;  // what the child's run answers
};

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.name;
}

class StopRequestEndsAHangingChild : public ChildSignalsTest,
                                     public testing::WithParamInterface<StopCase> {};

TEST_P(StopRequestEndsAHangingChild, WithinTheGraceAndStaysPending) {
  const StopCase& c = GetParam();
  long long took = runTimed(std::string("kill -") + c.signal + " $PPID; exec sleep 20", c.answered);
  EXPECT_LT(took, childGraceMs) << "SIGTERM alone ends a child that does not ignore it";
  EXPECT_EQ(pendingStopRequest(), c.request) << "the request stays pending for the program";
  EXPECT_EQ(console.events, "release retake ");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequestEndsAHangingChild,
                         testing::Values(StopCase{"Terminate", "TERM", WaitEnd::stopRequested,
                                                  ProcessService::Outcome::stopRequested},
                                         StopCase{"HangUp", "HUP", WaitEnd::stopRequested,
                                                  ProcessService::Outcome::stopRequested},
                                         StopCase{"BreakFromOutside", "INT",
                                                  WaitEnd::breakRequested,
                                                  ProcessService::Outcome::breakRequested}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChildSignalsTest, ChildThatIgnoresSigtermIsKilledAfterTheGrace) {
  long long took =
      runTimed("trap '' TERM; kill -TERM $PPID; sleep 20", ProcessService::Outcome::stopRequested);
  EXPECT_GE(took, childGraceMs);
  EXPECT_LT(took, childGraceMs + 5000);
  EXPECT_EQ(pendingStopRequest(), WaitEnd::stopRequested);
}

// A grandchild that the child leaves behind, however the child ends.
struct GrandchildCase {
  const char* name;
  const char* script;                // prints the grandchild's pid first
  ProcessService::Outcome answered;  // what the child's run answers
};

void PrintTo(const GrandchildCase& c, std::ostream* out) {
  *out << c.name;
}

class GrandchildGoesWithTheChild : public ChildSignalsTest,
                                   public testing::WithParamInterface<GrandchildCase> {};

TEST_P(GrandchildGoesWithTheChild, AndTheWaitDoesNotLastAsLongAsTheGrandchild) {
  long long took = runTimed(GetParam().script, GetParam().answered);
  std::vector<long> numbers = numbersIn(printed);
  ASSERT_FALSE(numbers.empty()) << printed;
  EXPECT_LT(took, childGraceMs);
  EXPECT_TRUE(processEnds(static_cast<pid_t>(numbers[0])));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GrandchildGoesWithTheChild,
    testing::Values(
        GrandchildCase{"ChildExits", "sleep 20 & echo $!", ProcessService::Outcome::ran},
        GrandchildCase{"ChildEndedOnRequest",
                       "(trap '' TERM; exec sleep 20) & echo $!; kill -TERM $PPID; wait",
                       ProcessService::Outcome::stopRequested}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChildSignalsTest, StoppedChildIsContinued) {
  runTimed("kill -STOP $$; echo continued");
  EXPECT_EQ(printed, "continued\n");
}

// The wait looks at the request pending, not at what came since it began: a request that came
// just before the child started, and that the program has not yet taken, ends it at once.
TEST_F(ChildSignalsTest, RequestPendingBeforeTheChildStartsEndsIt) {
  requestTermination();
  long long took = runTimed("sleep 20; echo finished", ProcessService::Outcome::stopRequested);
  EXPECT_LT(took, childGraceMs);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(pendingStopRequest(), WaitEnd::stopRequested);
}

TEST_F(LinuxProcessTest, ChildGetsSlashCAndTheTextAndItsOutputAndErrorsComeBack) {
  ASSERT_EQ(run("/bin/sh", {"-c", "printf 'out\\r\\n'; printf 'err' >&2"}),
            ProcessService::Outcome::ran);
  EXPECT_EQ(printed, "out\r\nerr");
  EXPECT_EQ(run("/bin/echo", {"/C", "IF EXIST TWS-PRT.246 DEL TWS-PRT.246"}),
            ProcessService::Outcome::ran);
  EXPECT_EQ(printed, "/C IF EXIST TWS-PRT.246 DEL TWS-PRT.246\n");
  EXPECT_EQ(console.events, "release retake release retake ");
}

TEST_F(LinuxProcessTest, ExitStatusOfTheChildIsNoFailure) {
  EXPECT_EQ(run("/bin/sh", {"-c", "exit 3"}), ProcessService::Outcome::ran);
}

TEST_F(LinuxProcessTest, ChildSeesTheProgramsEnvironment) {
  setenv("TALLYWISE_TEST_VALUE", "seen", 1);
  bool listed = false;
  for (const std::string& entry : process.environment())
    listed = listed || entry == "TALLYWISE_TEST_VALUE=seen";
  EXPECT_TRUE(listed);
  EXPECT_EQ(run("/bin/sh", {"-c", "printf %s \"$TALLYWISE_TEST_VALUE\""}),
            ProcessService::Outcome::ran);
  EXPECT_EQ(printed, "seen");
  unsetenv("TALLYWISE_TEST_VALUE");
}

// A name is looked up without the copy of every entry, and found as among the entries.
TEST_F(LinuxProcessTest, ANameIsFoundAsAmongTheEntries) {
  setenv("TALLYWISE_TEST_VALUE", "seen", 1);
  setenv("TALLYWISE_TEST_EMPTY", "", 1);
  setenv("TALLYWISE_TEST_EQUALS", "=x", 1);
  unsetenv("TALLYWISE_TEST_UNSET");
  EXPECT_EQ(process.environmentValue("TALLYWISE_TEST_VALUE"), "seen");
  for (const char* name : {"TALLYWISE_TEST_VALUE", "TALLYWISE_TEST_EMPTY", "TALLYWISE_TEST_EQUALS",
                           "TALLYWISE_TEST_UNSET", "TALLYWISE_TEST", "TALLYWISE_TEST_VALUEX"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(process.environmentValue(name), environmentValue(process.environment(), name));
  }
  for (const char* name : {"TALLYWISE_TEST_VALUE", "TALLYWISE_TEST_EMPTY", "TALLYWISE_TEST_EQUALS"})
    unsetenv(name);
}

TEST_F(LinuxProcessTest, ProgramsThatCannotStartAreNotStartedAndTheConsoleComesBack) {
  fs::path script = fs::temp_directory_path() / "tw-process-not-executable";
  std::ofstream(script) << "echo hi\n";
  fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write);
  const std::string paths[] = {"/nonexistent/COMMAND.COM", "no-such-relative-program",
                               fs::temp_directory_path().string(), script.string(), ""};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    console.events.clear();
    EXPECT_EQ(run(path, {"/C", "REM"}), ProcessService::Outcome::notStarted);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(console.events, "release retake ");
  }
  fs::remove(script);
}

TEST_F(LinuxProcessTest, TheBuiltInInterpreterIsLookedForBesideTheProgram) {
  // The test program's directory holds no tallywise-command, so it cannot be started.
  fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "tallywise-command";
  if (fs::exists(beside)) GTEST_SKIP() << "an interpreter lies beside the test program";
  EXPECT_EQ(run(std::string(defaultInterpreterPath), {"/C", "REM"}),
            ProcessService::Outcome::notStarted);
}

}  // namespace
}  // namespace tw
