// The real binary's command line, and the places it finds its command interpreter in: beside
// itself as in the build tree, or in ../libexec/tallywise/ as installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>

#include "app/checkbook_state.h"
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
  std::string usage = helpText();
  // The whole usage without scrolling, and the row the cursor goes to after it.
  options.rows = static_cast<int>(std::count(usage.begin(), usage.end(), '\n')) + 2;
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

// Where an answer is expected.
enum class Stream { output, error };

// One command line given to the real program, redirected, and what it must answer.
struct CommandLineCase {
  std::vector<std::string> arguments;
  Stream stream;            // where the answer goes; the other stream stays empty
  std::string text;         // the whole answer
  int status;               // the exit status
  bool fullOutput = false;  // standard output is a full device, which takes nothing
};

TEST(CommandLine, EachOptionAndBadOptionAnswersOnItsStreamWithItsStatus) {
  auto refusal = [](const std::string& what) {
    return "tallywise: " + what + "; try 'tallywise --help'\n";
  };
  const CommandLineCase cases[] = {
      {{"--help"}, Stream::output, helpText(), 0},
      {{"-h"}, Stream::output, helpText(), 0},
      {{"--version"}, Stream::output, versionText(), 0},
      {{"-V"}, Stream::output, versionText(), 0},
      {{"ignored", "--version"}, Stream::output, versionText(), 0},
      {{"--hel"}, Stream::error, refusal("unrecognized option '--hel'"), badUsageStatus},
      {{"--frobnicate"},
       Stream::error,
       refusal("unrecognized option '--frobnicate'"),
       badUsageStatus},
      {{"-x"}, Stream::error, refusal("invalid option -- 'x'"), badUsageStatus},
      {{"report.txt"}, Stream::error, refusal("extra operand 'report.txt'"), badUsageStatus},
      {{"--", "--help"}, Stream::error, refusal("extra operand '--help'"), badUsageStatus},
      // An answer standard output cannot take is said as GNU programs say it.
      {{"--help"}, Stream::error, writeErrorLine(ENOSPC), 1, true},
      {{"-V"}, Stream::error, writeErrorLine(ENOSPC), 1, true},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    TemporaryDirectory directory;
    Options options;
    options.binary = TALLYWISE_BINARY;
    options.arguments = c.arguments;
    options.workingDirectory = directory.path();
    options.standardInput = "/dev/null";
    options.standardOutput = c.fullOutput ? fs::path("/dev/full") : directory.path() / "out.txt";
    options.standardError = directory.path() / "err.txt";
    Session session(options);
    session.start();
    std::optional<ExitStatus> status = session.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, c.status);
    std::string output = c.fullOutput ? std::string() : readFileBytes(options.standardOutput);
    std::string error = readFileBytes(options.standardError);
    EXPECT_EQ(c.stream == Stream::output ? output : error, c.text);
    EXPECT_EQ(c.stream == Stream::output ? error : output, "");
    // Answered before the program starts: no delete command ran, no work file was made.
    EXPECT_FALSE(fs::exists(directory.path() / spoolFileName));
    EXPECT_TRUE(session.rawOutput().empty()) << session.rawOutput();
  }
}

TEST(CommandLine, TheEndOfTheOptionsAloneStartsTheProgram) {
  // A directory of its own: the run locks it, and deletes its work file there.
  TemporaryDirectory directory;
  Options options;
  options.binary = TALLYWISE_BINARY;
  options.workingDirectory = directory.path();
  options.arguments = {"--"};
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
        // Once, though the delete command failed at the start and again on the way out.
        const std::string line = "tallywise: cannot run the command interpreter '" +
                                 (program.parent_path() / "tallywise-command").string() + "'";
        size_t at = said.find(line);
        EXPECT_NE(at, std::string::npos) << said;
        if (at != std::string::npos) {
          EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "said twice:\n" << said;
        }
      }
      EXPECT_FALSE(fs::exists(work.path() / spoolFileName));
    }
}

}  // namespace
}  // namespace tw::e2e
