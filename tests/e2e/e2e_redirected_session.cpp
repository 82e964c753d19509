// A whole session with standard input and output redirected, compared byte for byte with a
// stored transcript: title key, amounts, the waits, a declined hard copy and the exit.
#include <gtest/gtest.h>

#include <fstream>

#include "app/checkbook_state.h"
#include "tests/e2e/harness.h"

namespace tw::e2e {
namespace {

TEST(RedirectedSession, MatchesTheStoredTranscript) {
  TemporaryDirectory directory;
  std::filesystem::path transcripts =
      std::filesystem::path(TALLYWISE_SOURCE_DIR) / "tests/e2e/transcripts";
  Options options;
  options.binary = TALLYWISE_BINARY;
  options.workingDirectory = directory.path();
  options.standardInput = transcripts / "worked_example.in";
  options.standardOutput = directory.path() / "out.txt";
  Session session(options);
  session.start();
  std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(readFileBytes(options.standardOutput),
            readFileBytes(transcripts / "worked_example.out"));
  EXPECT_FALSE(std::filesystem::exists(directory.path() / spoolFileName));
}

TEST(RedirectedSession, InputEndingInsideALineEndsInTheErrorScreen) {
  TemporaryDirectory directory;
  std::ofstream(directory.path() / "in.txt") << "k100\n5\n";
  Options options;
  options.binary = TALLYWISE_BINARY;
  options.workingDirectory = directory.path();
  options.standardInput = directory.path() / "in.txt";
  options.standardOutput = directory.path() / "out.txt";
  Session session(options);
  session.start();
  std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  // The input runs out while the second amount is being edited: "Input past end of file" is
  // trapped like any other error.
  std::string output = readFileBytes(options.standardOutput);
  EXPECT_NE(output.find(" 2 ) Enter Transaction Amount: $ \r\n"
                        "AN ERROR HAS OCCURED... EXITING TO DOS!\r\n\r\n"
                        "ERROR CODE:  62 \r\nLINE NUMBER:  0 \r\n\r\n"),
            std::string::npos)
      << output;
}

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
