// Child programs on the Linux host: arguments, collected output, failures to start, and the
// console handed over and taken back around every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/linux/linux_process.h"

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
  EXPECT_EQ(run("\\COMMAND.COM", {"/C", "REM"}), ProcessService::Outcome::notStarted);
}

}  // namespace
}  // namespace tw
