// The real binary's command line, and the places it finds its command interpreter in: beside
// itself as in the build tree, or in ../libexec/tallywise/ as installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/command_line.h"
#include "tests/e2e/harness.h"

namespace tw::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path transcripts = fs::path(TALLYWISE_SOURCE_DIR) / "tests/e2e/transcripts";

TEST(CommandLine, HelpInTheTerminalPrintsTheUsageAndLeavesTheTerminalAlone) {
  Options options;
  options.binary = TALLYWISE_BINARY;
  options.arguments = {"--help"};
  options.rows = 60;  // the whole usage without scrolling
  Session session(options);
  session.start();
  std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  std::istringstream help(helpText());
  std::string line;
  int row = 0;
  while (std::getline(help, line)) {
    ++row;
    line.resize(80, ' ');
    EXPECT_EQ(session.rowText(row), line) << session.screenText();
  }
  EXPECT_EQ(session.cursor().row, row + 1);
  EXPECT_EQ(session.currentModes(), session.initialModes())
      << describeModes(session.currentModes());
}

TEST(CommandLine, VersionRedirectedIsOneLine) {
  TemporaryDirectory directory;
  Options options;
  options.binary = TALLYWISE_BINARY;
  options.arguments = {"ignored", "--version"};
  options.workingDirectory = directory.path();
  options.standardInput = "/dev/null";
  options.standardOutput = directory.path() / "out.txt";
  Session session(options);
  session.start();
  std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  std::string output = readFileBytes(options.standardOutput);
  EXPECT_EQ(output.rfind("tallywise 1.", 0), 0u) << output;
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
  EXPECT_FALSE(fs::exists(directory.path() / "TWS-PRT.246"));
}

TEST(CommandLine, OtherArgumentsAreIgnored) {
  // A directory of its own: the run locks it, and deletes its work file there.
  TemporaryDirectory directory;
  Options options;
  options.binary = TALLYWISE_BINARY;
  options.workingDirectory = directory.path();
  options.arguments = {"-h", "/C", "report.txt"};
  Session session(options);
  session.start();
  EXPECT_TRUE(session.waitForText("Press any key to continue...", 18, 25)) << session.screenText();
}

// Where the copied program and its interpreter stand, relative to a scratch prefix.
struct Layout {
  const char* name;         // for failure messages
  const char* program;      // the program's path
  const char* interpreter;  // the interpreter's path; empty for none
  bool found;               // whether the worked example runs through
};

// With COMSPEC naming the stand-in, its program is looked for beside the program or in
// libexec, and one that is not there is named on standard error. Without COMSPEC the delete
// command is carried out in the program: the program alone runs through wherever it stands.
TEST(CommandLine, InterpreterIsFoundBesideTheProgramOrInLibexec) {
  const Layout layouts[] = {
      {"build tree", "build/tallywise", "build/tallywise-command", true},
      {"installed", "bin/tallywise", "libexec/tallywise/tallywise-command", true},
      {"installed elsewhere", "usr/local/bin/tallywise", "usr/libexec/tallywise/tallywise-command",
       false},
      {"none", "bin/tallywise", "", false},
  };
  for (bool named : {true, false})
    for (const Layout& layout : layouts) {
      SCOPED_TRACE(std::string(layout.name) + (named ? ", COMSPEC=\\COMMAND.COM" : ", no COMSPEC"));
      TemporaryDirectory prefix;
      TemporaryDirectory work;
      fs::path program = prefix.path() / layout.program;
      fs::create_directories(program.parent_path());
      fs::copy_file(TALLYWISE_BINARY, program);
      if (*layout.interpreter) {
        fs::path interpreter = prefix.path() / layout.interpreter;
        fs::create_directories(interpreter.parent_path());
        fs::copy_file(TALLYWISE_COMMAND, interpreter);
      }
      Options options;
      options.binary = program.string();
      options.workingDirectory = work.path();
      options.standardInput = transcripts / "worked_example.in";
      options.standardOutput = work.path() / "out.txt";
      if (named) options.environment["COMSPEC"] = "\\COMMAND.COM";
      Session session(options);
      session.start();
      std::optional<ExitStatus> status = session.waitForExit();
      ASSERT_TRUE(status);
      EXPECT_EQ(status->code, 0);
      std::string output = readFileBytes(options.standardOutput);
      // Standard error is the terminal.
      const std::string& said = session.rawOutput();
      if (layout.found || !named) {
        EXPECT_EQ(output, readFileBytes(transcripts / "worked_example.out"));
        EXPECT_EQ(said.find("tallywise:"), std::string::npos) << said;
      } else {
        // The delete command at the start cannot run: the error screen says so, and standard
        // error names the program that is missing.
        EXPECT_NE(output.find("ERROR CODE:  5 "), std::string::npos) << output;
        EXPECT_NE(said.find("tallywise: cannot run the command interpreter '" +
                            (program.parent_path() / "tallywise-command").string() + "'"),
                  std::string::npos)
            << said;
      }
      EXPECT_FALSE(fs::exists(work.path() / "TWS-PRT.246"));
    }
}

}  // namespace
}  // namespace tw::e2e
