// Whole sessions with standard input and output redirected, on every program that takes
// redirected input: the stored transcript (title key, amounts, the waits, a declined hard copy and
// the exit) compared byte for byte, input that ends inside a line, and output that takes nothing.
// A printer file on standard output.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/checkbook_state.h"
#include "platform/kit/stream_handles.h"
#include "tests/e2e/harness.h"

namespace tw::e2e {
namespace {

// Every program that takes redirected input: tallywise, and the program of each host made of the
// host kit alone.
const std::vector<std::string> redirectedPrograms = {TW_REDIRECTED_PROGRAMS};

// A program's name as a test's name: its file name, with "_" for what a name cannot hold.
std::string programName(const testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// One program of those, run with standard input and output redirected to files.
class RedirectedProgram : public testing::TestWithParam<std::string> {
 protected:
  // Runs the program on `input` in a fresh directory; gives its exit and keeps its output.
  std::optional<ExitStatus> run(const std::string& input) {
    Options options;
    options.binary = GetParam();
    options.workingDirectory = directory.path();
    options.standardInput = directory.path() / "in.txt";
    options.standardOutput = directory.path() / "out.txt";
    std::ofstream(options.standardInput, std::ios::binary) << input;
    Session session(options);
    session.start();
    std::optional<ExitStatus> status = session.waitForExit();
    output = readFileBytes(options.standardOutput);
    return status;
  }

  TemporaryDirectory directory;
  const std::filesystem::path transcripts =
      std::filesystem::path(TALLYWISE_SOURCE_DIR) / "tests/e2e/transcripts";
  std::string output;  // what the program wrote to standard output
};

// The stored session's input has LF line ends, as text on this system has; the same input with
// CR LF line ends gives the same transcript.
TEST_P(RedirectedProgram, MatchesTheStoredTranscript) {
  const std::string input = readFileBytes(transcripts / "worked_example.in");
  std::string withCarriageReturns;
  for (char c : input) withCarriageReturns += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& lines : {input, withCarriageReturns}) {
    SCOPED_TRACE(testing::PrintToString(lines));
    std::optional<ExitStatus> status = run(lines);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(output, readFileBytes(transcripts / "worked_example.out"));
    EXPECT_FALSE(std::filesystem::exists(directory.path() / spoolFileName));
  }
}

TEST_P(RedirectedProgram, InputEndingInsideALineEndsInTheErrorScreen) {
  std::optional<ExitStatus> status = run("k100\n5\n");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  // The input runs out while the second amount is being edited: "Input past end of file" is
  // trapped like any other error.
  EXPECT_NE(output.find(" 2 ) Enter Transaction Amount: $ \r\n"
                        "AN ERROR HAS OCCURED... EXITING TO DOS!\r\n\r\n"
                        "ERROR CODE:  62 \r\nLINE NUMBER:  0 \r\n\r\n"),
            std::string::npos)
      << output;
}

// Standard output that takes nothing is said once on standard error, and the status is 1.
TEST_P(RedirectedProgram, OutputThatTakesNothingEndsWithAFailure) {
  Options options;
  options.binary = GetParam();
  options.workingDirectory = directory.path();
  options.standardInput = transcripts / "worked_example.in";
  options.standardOutput = "/dev/full";
  options.standardError = directory.path() / "errors.txt";
  Session session(options);
  session.start();
  std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 1);
  const std::string said = "tallywise: " + std::string(outputFailureNotice);
  std::string errors = readFileBytes(options.standardError);
  size_t at = errors.find(said);
  ASSERT_NE(at, std::string::npos) << errors;
  EXPECT_EQ(errors.find(said, at + 1), std::string::npos) << "said twice";
}

INSTANTIATE_TEST_SUITE_P(EveryHost, RedirectedProgram, testing::ValuesIn(redirectedPrograms),
                         programName);

// A printer file is opened as named, whatever it is: standard output itself (a pipe here)
// takes the page.
TEST(RedirectedSession, APrinterOnStandardOutputGetsThePageThere) {
  TemporaryDirectory directory;
  std::ofstream(directory.path() / "in.txt") << "k100\n50\n-20.5\n\nky\n\nn\n\nk\nY\n";
  Options options;
  options.binary = "/bin/sh";
  options.arguments = {"-c", "\"$0\" < in.txt | cat > out.txt", TALLYWISE_BINARY};
  options.workingDirectory = directory.path();
  options.environment["TALLYWISE_LPT1"] = "/dev/stdout";
  Session session(options);
  session.start();
  std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  std::string output = readFileBytes(directory.path() / "out.txt");
  EXPECT_NE(output.find("CREDIT:     $50.00   BALANCE:     $150.00\r\n"
                        " DEBIT:    -$20.50   BALANCE:     $129.50\r\n\r\n" +
                        std::string(ruleWidth, '-') + "\r\nTotal CREDITS: 1 \r\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("ERROR CODE"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(directory.path() / spoolFileName));
}

}  // namespace
}  // namespace tw::e2e
