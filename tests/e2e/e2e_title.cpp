// The title screen on a real terminal: its lines, the key that ends its wait, the terminal put
// back after a stop from outside, and the byte stream of a redirected standard output.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/checkbook_state.h"
#include "tests/e2e/harness.h"

namespace tw::e2e {
namespace {

constexpr std::string_view pressAnyKey = "Press any key to continue...";
constexpr std::string_view balancePrompt = "Type STARTING BALANCE, then press <ENTER>: ";

// A run of the program in a fresh directory of its own, since it deletes its spool file there.
class TitleTest : public testing::Test {
 protected:
  Options options() const {
    Options o;
    o.binary = TALLYWISE_BINARY;
    o.workingDirectory = directory.path();
    return o;
  }

  // Starts the program and waits for the title screen's last line.
  void startAtTitle(Session& session) {
    session.start();
    ASSERT_TRUE(session.waitForText(pressAnyKey, 18, 25)) << session.screenText();
  }

  TemporaryDirectory directory;
};

struct TitleLine {
  int row, column, colour;
  std::string_view text;
};

const TitleLine titleLines[] = {
    {5, 25, 10, "Tallywise - Version 1.0"},
    {9, 22, 9, "... a simple checkbook program ..."},
    {18, 25, 15, pressAnyKey},
};

TEST_F(TitleTest, ShowsItsLinesAtTheirPlacesInTheirColours) {
  Session session(options());
  startAtTitle(session);

  for (const TitleLine& line : titleLines) {
    SCOPED_TRACE(std::string(line.text));
    EXPECT_EQ(session.textAt(line.row, line.column, int(line.text.size())), line.text);
    for (int i = 0; i < int(line.text.size()); ++i) {
      CellView cell = session.cell(line.row, line.column + i);
      EXPECT_EQ(cell.foreground, line.colour) << "column " << line.column + i;
      EXPECT_FALSE(cell.blink);
    }
    EXPECT_EQ(session.cell(line.row, line.column - 1).glyph, " ");
    EXPECT_EQ(session.cell(line.row, line.column + int(line.text.size())).glyph, " ");
  }

  // The rights notice is one line of 36 characters from column 21, in yellow.
  std::string row6 = session.rowText(6);
  EXPECT_EQ(row6.find_first_not_of(' '), 20u) << row6;
  EXPECT_NE(session.cell(6, 56).glyph, " ") << row6;
  EXPECT_EQ(session.textAt(6, 57, 24), std::string(24, ' ')) << row6;
  for (int column = 21; column <= 56; ++column) {
    EXPECT_EQ(session.cell(6, column).foreground, 14) << "column " << column;
  }

  // Nothing else stands on the screen, and no cursor shows while the program waits.
  for (int row = 1; row <= 25; ++row) {
    if (row == 5 || row == 6 || row == 9 || row == 18) continue;
    EXPECT_EQ(session.rowText(row), std::string(80, ' ')) << "row " << row;
  }
  EXPECT_FALSE(session.cursor().visible);
}

struct KeyCase {
  const char* name;
  std::string_view bytes;
  bool typedAhead;  // sent before the title screen is drawn
};

void PrintTo(const KeyCase& key, std::ostream* out) {
  *out << key.name;
}

class KeyEndsTheWait : public TitleTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyEndsTheWait, AndThePassAsksForTheStartingBalance) {
  Session session(options());
  if (GetParam().typedAhead) {
    session.start();
    session.send(GetParam().bytes);
  } else {
    startAtTitle(session);
    session.send(GetParam().bytes);
  }

  ASSERT_TRUE(session.waitForText(balancePrompt, 1, 1)) << session.screenText();
  for (int column = 1; column <= int(balancePrompt.size()) - 1; ++column) {
    EXPECT_EQ(session.cell(1, column).foreground, 11) << "column " << column;
  }
  EXPECT_EQ(session.textAt(5, 25, 23), std::string(23, ' ')) << session.screenText();
  EXPECT_EQ(session.rowText(18), std::string(80, ' '));

  // The line editor waits right after the prompt with the overwrite cursor.
  ASSERT_TRUE(session.waitUntil([&] { return session.cursor().visible; }));
  CursorView cursor = session.cursor();
  EXPECT_EQ(cursor.row, 1);
  EXPECT_EQ(cursor.column, int(balancePrompt.size()) + 1);
  EXPECT_EQ(cursor.shape, CursorShape::underline);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEndsTheWait,
    testing::Values(KeyCase{"Letter", "x", false}, KeyCase{"Enter", keys::enter, false},
                    KeyCase{"F1", keys::f1, false}, KeyCase{"Up", keys::up, false},
                    KeyCase{"LoneEsc", keys::escape, false}, KeyCase{"TypedAhead", "x", true}),
    [](const auto& info) { return std::string(info.param.name); });

class StopFromOutside : public TitleTest, public testing::WithParamInterface<int> {};

TEST_P(StopFromOutside, EndsTheProgramAndPutsTheTerminalBack) {
  Session session(options());
  startAtTitle(session);
  // The program really changed the modes, or the comparison below would prove nothing.
  ASSERT_NE(session.currentModes(), session.initialModes());

  session.signal(GetParam());
  std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status.has_value()) << "still running after the signal";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 0);

  EXPECT_EQ(session.currentModes(), session.initialModes())
      << "now:    " << describeModes(session.currentModes())
      << "\nbefore: " << describeModes(session.initialModes());
  CursorView cursor = session.cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.shape, CursorShape::block);
  // No alternate screen: the last screen stays for the user to see.
  EXPECT_EQ(session.textAt(5, 25, 23), "Tallywise - Version 1.0");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopFromOutside, testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

TEST_F(TitleTest, NormalEndPutsTheTerminalBackAndLeavesNoSpoolFile) {
  Session session(options());
  startAtTitle(session);
  // One pass with no entries, no hard copy, then the exit question answered yes.
  const std::pair<std::string_view, std::string_view> dialogue[] = {
      {pressAnyKey, "x"},
      {balancePrompt, "5\r"},
      {"Enter Transaction Amount:", keys::enter},
      {"Final Balance:", " "},
      {"Print HardCopy?", keys::enter},
      {"Exit to DOS?", "y\r"},
  };
  for (const auto& [prompt, answer] : dialogue) {
    ASSERT_TRUE(session.waitForTextAnywhere(prompt)) << prompt << "\n" << session.screenText();
    // The listing wrote the spool file that the end must remove.
    if (prompt == "Exit to DOS?") {
      EXPECT_TRUE(std::filesystem::exists(directory.path() / spoolFileName));
    }
    session.send(answer);
  }

  std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status.has_value()) << session.screenText();
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(session.currentModes(), session.initialModes())
      << "now:    " << describeModes(session.currentModes())
      << "\nbefore: " << describeModes(session.initialModes());
  EXPECT_TRUE(session.cursor().visible);
  EXPECT_EQ(session.cursor().shape, CursorShape::block);
  EXPECT_FALSE(std::filesystem::exists(directory.path() / spoolFileName));
}

TEST_F(TitleTest, TheCursorShapeAndMetaModeComeBackAsTheUserHadThem) {
  // The user's terminal had a steady underline cursor before the program started.
  Options o = options();
  o.terminalSetup = "\x1b[4 q";
  Session session(o);
  startAtTitle(session);
  session.signal(SIGTERM);
  ASSERT_TRUE(session.waitForExit());
  const std::string& sent = session.rawOutput();
  // The mode is saved before it is set and restored, never switched off, at the end.
  size_t saved = sent.find("\x1b[?1036s");
  ASSERT_NE(saved, std::string::npos);
  EXPECT_LT(saved, sent.find("\x1b[?1036h"));
  EXPECT_NE(sent.find("\x1b[?1036r"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[?1036l"), std::string::npos);
  // The shape the terminal reported is sent back, not xterm's blinking default.
  EXPECT_NE(sent.rfind("\x1b[4 q"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[0 q"), std::string::npos);
  CursorView cursor = session.cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.shape, CursorShape::underline);
  EXPECT_FALSE(cursor.blinking);
}

TEST_F(TitleTest, RedirectedOutputGetsTheScreenCharactersAsBytes) {
  // The rights notice is whatever the program chose; a run on the terminal shows it.
  std::string notice;
  {
    Session session(options());
    startAtTitle(session);
    notice = session.textAt(6, 21, 36);
  }

  Options o = options();
  o.standardOutput = directory.path() / "out.txt";
  Session session(o);
  session.start();
  // Each line end is CR LF; the colours and places of the lines leave no trace in the bytes.
  const std::string title = "Tallywise - Version 1.0\r\n" + notice + "\r\n" +
                            "... a simple checkbook program ...\r\n" + std::string(pressAnyKey) +
                            "\r\n\r\n";
  ASSERT_TRUE(session.waitUntil([&] { return readFileBytes(o.standardOutput) == title; }))
      << testing::PrintToString(readFileBytes(o.standardOutput));

  session.send("x");
  const std::string expected = title + std::string(balancePrompt);
  ASSERT_TRUE(session.waitUntil([&] { return readFileBytes(o.standardOutput) == expected; }))
      << testing::PrintToString(readFileBytes(o.standardOutput));

  session.signal(SIGTERM);
  ASSERT_TRUE(session.waitForExit().has_value());
  EXPECT_EQ(readFileBytes(o.standardOutput), expected);
  // The terminal itself never showed the title's text.
  EXPECT_EQ(session.rawOutput().find("Tallywise"), std::string::npos);
}

}  // namespace
}  // namespace tw::e2e
