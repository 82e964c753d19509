// The line editor, prompted input with its rejection cycle, and whole-line input, driven by
// scripted key words and redirected standard input.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/key_bindings.h"
#include "console/line_editor.h"
#include "tests/fake/fake_channels.h"
#include "tests/fake/fake_platform.h"

namespace tw {
namespace {

using fake::FakePlatform;
using fake::ScriptExhausted;

// One key of a script: a character byte, or 0 and a scan code.
struct Key {
  // The two halves mirror what the keyboard delivers: a typed character has ScanCode::none, and an
  // extended key such as Home has character 0 and its scan code.
  KeyWord word;
  // Left implicit so that a script can mix plain characters with named keys, as in {'A', home,
  // 'X'}. The cast through uint8_t keeps characters above 127 positive: '\xE0' becomes 224 even
  // where char is signed.
  Key(char c) : word{static_cast<uint8_t>(c), ScanCode::none} {}  // NOLINT: scripts read better
  // Builds a key from a placeholder character and then replaces the whole word, because the only
  // constructor takes a character.
  static Key scan(ScanCode code) {
    Key k('\0');
    k.word = KeyWord{0, code};
    return k;
  }
};

// Named like the keys so that the scripts read as key sequences. Each has character 0, unlike the
// control characters below, which have no scan code.
const Key home = Key::scan(ScanCode::home), left = Key::scan(ScanCode::left),
          right = Key::scan(ScanCode::right), end = Key::scan(ScanCode::end),
          ins = Key::scan(ScanCode::insert), del = Key::scan(ScanCode::del),
          wordLeft = Key::scan(ScanCode::ctrlLeft), wordRight = Key::scan(ScanCode::ctrlRight),
          eraseToEnd = Key::scan(ScanCode::ctrlEnd);
constexpr char enter = 13, backspace = 8, tab = 9, esc = 27;

// Fixture that runs a real Console on a fake host. A test queues keys or redirected bytes, calls
// into console->input, and then compares the returned text with the screen image, the bells and
// the output bytes. When a script has no Enter, the editor runs out of keys and throws
// ScriptExhausted, which lets a test look at the screen in the middle of a line.
class LineInputTest : public ::testing::Test {
 protected:
  // Builds the console once the handles say what standard input and output are.
  void start(bool inputConsole = true, bool outputConsole = true) {
    // The console goes first because it was built on *errors, and both go before the host's parts
    // are replaced under them. The rebuild below runs the other way: handles, then errors, then
    // the console.
    console.reset();
    errors.reset();
    host.terminal = fake::FakeTerminal{};
    host.keyboard = fake::FakeKeyboard{host.control};
    host.control = fake::FakeControl{};
    host.handles = fake::FakeHandles{};
    host.handles.inputConsole = inputConsole;
    host.handles.outputConsole = outputConsole;
    errors = std::make_unique<Errors>(host.platform);
    channels = fake::FakeChannels{};
    console = std::make_unique<Console>(host.platform, *errors, channels);
    // Reports go into the screen when standard output is the screen, as the program links them.
    Screen& screen = console->screen;
    // The closures hold this console and a reference to its screen, so linking has to wait until
    // the console exists. With redirected output writeReport stays empty, and reports then reach
    // host.handles.output, as the redirected break case checks.
    errors->link({.endStatement = [this] { console->endStatement(); },
                  .writeReport = screen.outputIsConsole()
                                     ? std::function<void(uint8_t)>(
                                           [&screen](uint8_t c) { screen.teletype(c); })
                                     : nullptr,
                  .presentScreen = [&screen] { screen.present(); }});
    console->screen.clearScreen();
  }
  // Gives each test both handles as consoles. A test that needs redirection calls start() again,
  // which discards this console along with its bells, output and queued keys.
  void SetUp() override { start(); }
  // Every image the editor's echo presented told truly what changed.
  void TearDown() override { EXPECT_EQ(host.terminal.untoldChanges, 0); }

  // Typed one key at a time: the keyboard is idle between keys.
  void typeSlowly() { host.keyboard.peeksBeforeKeys = 1 << 30; }

  // Appends to the keys already waiting, so a script can be put together from several queue and
  // queueText calls.
  void queue(const std::vector<Key>& keys) {
    for (const Key& key : keys) host.keyboard.keys.push_back(key.word);
  }
  void queueText(std::string_view text) { host.keyboard.type(text); }

  // Adds no Enter of its own: the keys must hold one, or the call ends in ScriptExhausted instead
  // of returning a line.
  std::string edit(const std::vector<Key>& keys) {
    queue(keys);
    return console->input.editLine();
  }

  // Reads the image the Screen keeps in its state. Checks of what reached the fake terminal go
  // through host.row and host.terminal.shown instead. Rows count from 1.
  std::string row(int r) const { return FakePlatform::rowOf(console->screen.state().image, r); }
  // A row without its trailing blanks.
  std::string trimmed(int r) const {
    std::string text = row(r);
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // Declaration order matters: members are destroyed in reverse, so the console goes before the
  // errors, channels and host it was built with.
  FakePlatform host;
  fake::FakeChannels channels;
  std::unique_ptr<Errors> errors;
  std::unique_ptr<Console> console;
};

// One script for the editor, with the line it must return and the number of bells it must sound.
// The name appears in the trace when a case fails.
struct EditCase {
  const char* name;
  std::vector<Key> keys;  // Enter is appended
  std::string text;
  int bells;
};

TEST_F(LineInputTest, EditingKeys) {
  // Each case starts on an empty line in overwrite mode. Numbers in the scripts are control
  // characters, so 21 is Ctrl+U, the 21st letter. Tab fills up to the next multiple of 8: from
  // index 3 it puts 8 - 3 = 5 blanks. In "Home ends insert mode" the X is inserted to give XABCD,
  // then Home returns to overwriting and Y replaces the X, giving YABCD. The beeping case counts
  // six scan codes and four control characters, hence 10 bells.
  const EditCase cases[] = {
      {"overwrite is the start mode", {'A', 'B', 'C', 'D', home, 'X'}, "XBCD", 0},
      {"Ins inserts", {'A', 'B', 'C', 'D', home, 'X', ins, 'X'}, "XXBCD", 0},
      {"Home ends insert mode", {'A', 'B', 'C', 'D', home, ins, 'X', home, 'Y'}, "YABCD", 0},
      {"Backspace at the start deletes under the cursor",
       {'A', 'B', 'C', home, backspace},
       "BC",
       0},
      {"Backspace on an empty line", {backspace}, "", 0},
      {"Backspace deletes left of the cursor", {'A', 'B', 'C', left, backspace}, "AC", 0},
      {"Backspace keeps insert mode", {'A', 'B', 'C', left, ins, backspace, 'X'}, "AXC", 0},
      {"Right at the end adds a blank", {'A', 'B', right}, "AB ", 0},
      {"Right inside moves", {'A', 'B', 'C', home, right, 'X'}, "AXC", 0},
      {"Left at the start stays", {'A', home, left, 'X'}, "X", 0},
      {"Tab at index 3 puts 5 blanks", {'A', 'B', 'C', tab, 'X'}, "ABC     X", 0},
      {"Tab at index 8 puts 8 blanks",
       {'1', '2', '3', '4', '5', '6', '7', '8', tab, 'X'},
       "12345678        X",
       0},
      {"Tab overwrites in overwrite mode",
       {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', home, tab},
       "        IJ",
       0},
      {"Esc erases the line", {'A', 'B', 'C', esc, 'Z'}, "Z", 0},
      {"Ctrl+U erases the line", {'A', 'B', 21}, "", 0},
      {"Ctrl+End erases to the end", {'A', 'B', 'C', 'D', left, left, eraseToEnd}, "AB", 0},
      {"Ctrl+E erases to the end", {'A', 'B', 'C', home, 5}, "", 0},
      {"Del under the cursor", {'A', 'B', 'C', home, del}, "BC", 0},
      {"Del at the end does nothing", {'A', 'B', del}, "AB", 0},
      {"End then type", {'A', 'B', 'C', home, end, 'D'}, "ABCD", 0},
      {"Ctrl+K and Ctrl+N are Home and End", {'A', 'B', 11, 'X', 14, 'Y'}, "XBY", 0},
      {"word left to the start of the word",
       {'o', 'n', 'e', ' ', 't', 'w', 'o', wordLeft, 'X'},
       "one Xwo",
       0},
      {"word left over separators", {'a', 'b', ',', ' ', ' ', wordLeft, wordLeft, 'X'}, "Xb,  ", 0},
      {"word right to the next word",
       {'o', 'n', 'e', '.', '.', 't', 'w', 'o', home, wordRight, 'X'},
       "one..Xwo",
       0},
      {"word right to the end", {'a', ' ', 'b', home, wordRight, 6, 'X'}, "a bX", 0},
      {"Ctrl+B moves a word left", {'a', 'b', ' ', 'c', 'd', 2, 'X'}, "ab Xd", 0},
      {"Enter accepts the whole line wherever the cursor is", {'A', 'B', 'C', home}, "ABC", 0},
      {"Ctrl+J does nothing but end insert mode", {'A', 'B', home, ins, 10, 'X'}, "XB", 0},
      {"Ctrl+letters that are characters", {1, 4, 15, 26}, "\x01\x04\x0f\x1a", 0},
      {"Ctrl+Backspace types 127", {127}, "\x7f", 0},
      {"253 is ignored", {'A', static_cast<char>(253), 'B'}, "AB", 0},
      {"keys that beep",
       {'A', Key::scan(ScanCode::up), Key::scan(ScanCode::down), Key::scan(ScanCode::pageUp),
        Key::scan(ScanCode::a), Key::scan(ScanCode::altF1), Key::scan(ScanCode::tab), 7, 12, 30,
        31},
       "A",
       10},
      {"keys ignored without a beep",
       {'A', Key::scan(ScanCode::f1), Key::scan(ScanCode::f12), Key::scan(ScanCode::ctrlUp), 'B'},
       "AB",
       0},
      {"the cursor block's E0 marker",
       {'A', 'B', Key('\xE0'), 'C'},
       "AB\xE0"
       "C",
       0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new console for each case puts the line back on row 1 and keeps insert mode or leftover
    // keys from reaching the next one.
    start();
    typeSlowly();
    std::vector<Key> keys = c.keys;
    keys.push_back(enter);
    int bellsBefore = host.terminal.bells;
    EXPECT_EQ(edit(keys), c.text);
    EXPECT_EQ(host.terminal.bells - bellsBefore, c.bells);
    // An empty cell and a typed trailing blank look the same on the row, so the expected text
    // loses its trailing blanks too: "AB " is compared as "AB". For an empty text npos + 1 is 0
    // again and nothing is left.
    EXPECT_EQ(trimmed(1), std::string(c.text).erase(std::string(c.text).find_last_not_of(' ') + 1));
  }
}

TEST_F(LineInputTest, CursorBlockArrowsCarryE0) {
  typeSlowly();
  queue({'A', 'B', 'C'});
  // Pushed as a raw word because Key can hold a character or a scan code, not both. With a scan
  // code beside it, 0xE0 is a marker and Home moves the cursor; without one, as in the table
  // above, 0xE0 is typed as a character.
  host.keyboard.keys.push_back(KeyWord{0xE0, ScanCode::home});
  EXPECT_EQ(edit({'X', enter}), "XBC");
}

TEST_F(LineInputTest, FullLineBeepsAndBackspaceStillWorks) {
  typeSlowly();
  queueText(std::string(255, 'a'));
  // 255 characters is the limit. The b is refused with the one bell, Backspace removes the last a,
  // and c takes the freed place: 254 + 1 characters.
  EXPECT_EQ(edit({'b', backspace, 'c', enter}), std::string(254, 'a') + "c");
  EXPECT_EQ(host.terminal.bells, 1);

  // The restart also sets the bell count back to 0, so the 3 below belongs to this script alone.
  start();
  typeSlowly();
  queueText(std::string(255, 'a'));
  EXPECT_EQ(edit({home, ins, 'x', end, tab, right, enter}), std::string(255, 'a'));
  EXPECT_EQ(host.terminal.bells, 3);  // the insert, and the Tab and Right that would grow it
}

TEST_F(LineInputTest, RedirectedLongLineTakenInGroupsOfSixteen) {
  start(/*inputConsole=*/false);
  std::string typed;
  // The 90 different characters from '!' to 'z' hold no blank or editing key, and neighbouring
  // groups differ, so the result shows which group was dropped.
  for (int i = 0; i < 260; ++i) typed += static_cast<char>('!' + i % 90);
  host.handles.input = typed + "\r";
  std::string line = console->input.editLine();
  // Fifteen groups of 16 fill 240 places. The sixteenth would make 256, over the limit of 255, so
  // it is refused whole with one bell. The last 4 characters still fit, which gives 244.
  EXPECT_EQ(line, typed.substr(0, 240) + typed.substr(256, 4));
  EXPECT_EQ(line.size(), 244u);
  EXPECT_EQ(host.terminal.bells, 1);
}

TEST_F(LineInputTest, RedirectedBytesActLikeKeys) {
  start(/*inputConsole=*/false);
  // Esc discards "xy", Backspace removes the b, the line feed does nothing, and Tab at index 2
  // puts 6 blanks to reach index 8, where d lands. The first Return ends that line and leaves
  // "next" for the second call.
  host.handles.input = std::string(
                           "xy\x1b"
                           "ab\x08"
                           "c\n\td\r",
                           11) +
                       "next\r";
  EXPECT_EQ(console->input.editLine(), "ac      d");
  EXPECT_EQ(console->input.editLine(), "next");
}

TEST_F(LineInputTest, RedirectedSpansGiveWhatTheirBytesOneByOneGive) {
  // Random lines of printable bytes (253 and 128..255 among them) and editing keys, taken once in
  // spans and once a byte at a time: the same lines, screen, cursor, bells and output.
  std::mt19937 random(1960);
  // Backspace, Tab, Esc and Enter. About one byte in five comes from here and a quarter of those
  // are Enter, so 4000 bytes give roughly 200 lines.
  const char keys[] = {8, 9, 27, 13};
  for (bool outputConsole : {true, false}) {
    std::string input;
    for (int i = 0; i < 4000; ++i) {
      int kind = static_cast<int>(random() % 10);
      if (kind < 7)
        input += static_cast<char>(32 + random() % 95);
      else if (kind == 7)
        input += static_cast<char>(128 + random() % 128);
      else
        input += keys[random() % 4];
    }
    // Ends the last line with Enter. Without it the final editLine would meet the end of the input
    // and raise an error instead of returning.
    input += '\r';
    // Everything a user or a redirected reader could notice after the whole input has been taken,
    // so that the two ways of reading can be compared field by field.
    struct Result {
      std::vector<std::string> lines;
      std::string screen, output;
      int row = 0, column = 0, bells = 0;
    };
    auto run = [&](bool spans) {
      start(/*inputConsole=*/false, outputConsole);
      host.handles.input = input;
      // Has to follow start(), which replaces host.handles and would lose both the input and this
      // setting.
      host.handles.readsAhead = spans;
      Result result;
      // Stops once the last byte, the added Enter, has been taken; one more call would run past
      // the end of the input.
      while (host.handles.inputRead < input.size())
        result.lines.push_back(console->input.editLine());
      for (int r = 1; r <= 25; ++r) result.screen += row(r) + "\n";
      result.output = host.handles.output;
      result.row = console->screen.state().cursorRow;
      result.column = console->screen.state().cursorColumn;
      result.bells = host.terminal.bells;
      return result;
    };
    Result spans = run(true), bytes = run(false);
    EXPECT_EQ(spans.lines, bytes.lines);
    EXPECT_EQ(spans.screen, bytes.screen);
    EXPECT_EQ(spans.output, bytes.output);
    EXPECT_EQ(spans.row, bytes.row);
    EXPECT_EQ(spans.column, bytes.column);
    EXPECT_EQ(spans.bells, bytes.bells);
    // Guards the comparison itself: two runs that both returned almost nothing would also be
    // equal.
    EXPECT_GT(spans.lines.size(), 100u);
  }
}

TEST_F(LineInputTest, EndOfRedirectedInputRaises62) {
  start(/*inputConsole=*/false);
  host.handles.input = "abc";
  // With no trap set by the program, the error ends the run and comes back as RunEnd::untrapped,
  // not as an exception.
  EXPECT_EQ(errors->runTrapped([&] { console->input.editLine(); }), RunEnd::untrapped);
  EXPECT_EQ(errors->errorNumber(), ErrorNumber::inputPastEndOfFile);
  // The characters taken before the input ended stay in the buffer with the cursor after them; the
  // error does not clear the line.
  EXPECT_EQ(console->input.buffer().cursor, 3);
  EXPECT_EQ(console->input.buffer().length, 3);
}

TEST_F(LineInputTest, EscBlanksTheCellsAndReturnsToTheStart) {
  typeSlowly();
  console->screen.locate(4, 11);
  queue({'H', 'E', 'L', 'L', 'O', esc});
  // No Enter follows, so the editor asks for another key and the script throws. By then it has
  // presented the erased line, which the checks below read from the host.
  EXPECT_THROW(console->input.editLine(), ScriptExhausted);
  EXPECT_EQ(host.row(4), std::string(80, ' '));
  EXPECT_EQ(host.terminal.shown.cursorRow, 4);
  EXPECT_EQ(host.terminal.shown.cursorColumn, 11);
}

TEST_F(LineInputTest, CursorShapeFollowsInsertMode) {
  typeSlowly();
  queue({'a'});
  EXPECT_THROW(console->input.editLine(), ScriptExhausted);
  // Underline stands for overwrite mode, the mode each line starts in; after Ins the cursor is a
  // block.
  EXPECT_EQ(host.terminal.shown.cursor, CursorShape::underline);

  start();
  typeSlowly();
  queue({'a', ins});
  EXPECT_THROW(console->input.editLine(), ScriptExhausted);
  EXPECT_EQ(host.terminal.shown.cursor, CursorShape::block);

  start();
  edit({'a', ins, enter});
  // The terminal shows only what has been presented, so the state after Enter is pushed out before
  // its cursor is checked.
  console->screen.present();
  EXPECT_EQ(host.terminal.shown.cursor, CursorShape::hidden);
}

TEST_F(LineInputTest, PromptEndingAtColumn80StartsTheTextOnTheNextRow) {
  typeSlowly();
  console->screen.locate(5, 1);
  StringVariable answer(console->strings);
  queue({'x', 'y', enter});
  // The 80 characters fill row 5 exactly, so the text starts at row 6, column 1. The last
  // argument, 1, moves to a new line after Enter, hence row 7; the value 2 in
  // LineInputKeepsTheTextExactly leaves the cursor where it is.
  console->input.lineInput(std::string(80, 'P'), answer, 1);
  EXPECT_EQ(answer.text(), "xy");
  EXPECT_EQ(row(5), std::string(80, 'P'));
  EXPECT_EQ(trimmed(6), "xy");
  EXPECT_EQ(console->screen.state().cursorRow, 7);
  EXPECT_EQ(console->screen.state().cursorColumn, 1);
}

TEST_F(LineInputTest, LineSpanningRowsScrollsAtTheBottomAndLeftGoesUp) {
  typeSlowly();
  console->screen.locate(1, 1);
  for (char c : std::string("top row")) console->screen.putScreenChar(c);
  // Row 24 is the last row that scrolls; row 25 is kept for the function-key line.
  console->screen.locate(24, 71);
  // Ten characters fill columns 71 to 80; the eleventh scrolls the window.
  queueText("0123456789AB");
  queue({left});
  EXPECT_THROW(console->input.editLine(), ScriptExhausted);
  // Index 70 is column 71. The start of the line moved up from row 24 with the scroll, so the
  // editor must follow its own text to the new row.
  EXPECT_EQ(host.row(23).substr(70), "0123456789");
  EXPECT_EQ(host.row(24).substr(0, 3), "AB ");
  EXPECT_EQ(host.row(1).substr(0, 7), std::string(7, ' '));  // "top row" scrolled away
  EXPECT_EQ(host.terminal.shown.cursorRow, 24);
  // After A and B the cursor was at column 3, and Left put it on the B.
  EXPECT_EQ(host.terminal.shown.cursorColumn, 2);

  // Left from column 1 goes to column 80 of the row above; typing there overwrites the 9.
  start();
  typeSlowly();
  console->screen.locate(24, 71);
  queueText("0123456789A");
  // The first Left goes from column 2 to the A in column 1, the second to the 9 in column 80 of
  // row 23. Z replaces the 9, Backspace removes the Z, and the A moves up into column 80, which
  // leaves row 24 blank.
  queue({left, left, 'Z', backspace, enter});
  EXPECT_EQ(console->input.editLine(), "012345678A");
  EXPECT_EQ(row(23).substr(70), "012345678A");
  EXPECT_EQ(row(24).substr(0, 2), "  ");
}

TEST_F(LineInputTest, ShorterLineBlanksWhatItNoLongerCovers) {
  typeSlowly();
  console->screen.locate(10, 75);
  // Columns 75 to 80 take "abcdef" and row 11 takes "ghij". Six Dels leave "ghij" in columns 75 to
  // 78, so two cells of row 10 and the four used on row 11 must be blanked.
  queueText("abcdefghij");  // runs onto row 11
  queue({home, del, del, del, del, del, del, enter});
  EXPECT_EQ(console->input.editLine(), "ghij");
  EXPECT_EQ(row(10).substr(74), "ghij  ");
  EXPECT_EQ(row(11).substr(0, 5), std::string(5, ' '));
}

TEST_F(LineInputTest, TypedAheadKeysGiveTheSameLine) {
  // Keys waiting in the buffer are gathered into groups; the result does not change.
  std::string typed = "the quick brown fox jumps over the lazy dog, twice over";
  // typeSlowly is left out on purpose: the keys have to be waiting for grouping to happen. Word
  // right from Home lands on index 4, the q, where the Z is inserted.
  queueText(typed);
  queue({home, wordRight, ins, 'Z', enter});
  EXPECT_EQ(console->input.editLine(), "the Zquick brown fox jumps over the lazy dog, twice over");
  EXPECT_EQ(trimmed(1), "the Zquick brown fox jumps over the lazy dog, twice over");
}

TEST_F(LineInputTest, CtrlTShowsTheFunctionKeyLine) {
  typeSlowly();
  queue({'a', 'b', 20, 'c'});
  EXPECT_THROW(console->input.editLine(), ScriptExhausted);
  std::string labels = host.row(25);
  for (int key = 1; key <= 10; ++key) {
    SCOPED_TRACE(key);
    // Ten fields of 8 columns fill the row. Padding and then cutting to 8 gives the number and its
    // blanks for 1 to 9 and for the two-digit 10 alike.
    EXPECT_EQ(labels.substr((key - 1) * 8, 8), (std::to_string(key) + "        ").substr(0, 8));
  }
  EXPECT_EQ(trimmed(1), "abc");
  EXPECT_EQ(host.terminal.shown.cursorColumn, 4);
  console->screen.clearScreen();
  // Clearing the screen leaves row 25 alone while the function-key line is on.
  EXPECT_EQ(row(25), labels);

  start();
  typeSlowly();
  // The second Ctrl+T turns the line off again, and neither press enters a character or moves the
  // cursor.
  EXPECT_EQ(edit({'x', 20, 20, 'y', enter}), "xy");
  EXPECT_EQ(row(25), std::string(80, ' '));
}

TEST_F(LineInputTest, BreakEndsTheProgramWithTheReport) {
  // Two words count as the break: character 3, which Ctrl+C types, and a word with neither
  // character nor scan code.
  for (KeyWord breakKey : {KeyWord{3, ScanCode::none}, KeyWord{0, ScanCode::none}}) {
    SCOPED_TRACE(breakKey.character);
    start();
    typeSlowly();
    // Home leaves the cursor on the a. The report must still come after the text, as "abc*Break*",
    // so the break has to move the cursor to the end first.
    queue({'a', 'b', 'c', home});
    host.keyboard.keys.push_back(breakKey);
    queue({'z'});  // typed after the break: flushed
    RunEnd end = errors->runTrapped([&] { console->input.editLine(); });
    EXPECT_EQ(end, RunEnd::breakStop);
    // The return prompt waits for a key that the flushed buffer no longer holds.
    EXPECT_THROW(errors->finishProgram(end), ScriptExhausted);
    EXPECT_EQ(host.row(1).substr(0, 10), "abc*Break*");
    EXPECT_EQ(host.row(2).substr(0, 31), "Hit any key to return to system");
    EXPECT_GE(host.keyboard.flushes, 1);
  }

  // With output redirected there is no return prompt, so finishProgram returns 0 without needing a
  // key. The abandoned "a" was never accepted and does not appear in the output.
  start(/*inputConsole=*/true, /*outputConsole=*/false);
  typeSlowly();
  queue({'a', 3});
  RunEnd end = errors->runTrapped([&] { console->input.editLine(); });
  EXPECT_EQ(end, RunEnd::breakStop);
  EXPECT_EQ(errors->finishProgram(end), 0);
  EXPECT_EQ(host.handles.output, "*Break*");
}

// A stop request from outside while a line is edited: a break (SIGINT) first puts the cursor
// after the text, as Ctrl+C typed into it does; a terminate request leaves the line as it is.
TEST_F(LineInputTest, AStopRequestFromOutsideEndsTheLine) {
  struct Case {
    WaitEnd request;
    RunEnd end;
    int cursorColumn;  // where the screen's cursor is left
  };
  for (Case c : {Case{WaitEnd::breakRequested, RunEnd::breakStop, 4},
                 Case{WaitEnd::stopRequested, RunEnd::terminate, 1}}) {
    start();
    typeSlowly();
    queue({'a', 'b', 'c', home});
    // Once the four keys are used up, the keyboard answers the wait with this request instead of
    // throwing ScriptExhausted.
    host.keyboard.stopWhenKeysRunOut = c.request;
    EXPECT_EQ(errors->runTrapped([&] { console->input.editLine(); }), c.end);
    EXPECT_EQ(console->screen.state().cursorColumn, c.cursorColumn);
    EXPECT_EQ(trimmed(1), "abc");
  }
}

TEST_F(LineInputTest, PlainFormAcceptsAnAmount) {
  typeSlowly();
  queueText("12.34\r");
  console->input.promptedInput("Amount: ", plainForm);
  float amount = 0;
  // The typed line was accepted by promptedInput; the value reaches its destination only here.
  // endStatement then closes the statement.
  console->input.storeInputValue(amount);
  console->endStatement();
  EXPECT_EQ(amount, 12.34f);
  EXPECT_EQ(trimmed(1), "Amount: 12.34");
  EXPECT_EQ(console->screen.state().cursorRow, 2);

  queueText("\r");
  console->input.promptedInput("Amount: ", plainForm);
  // A value other than 0 shows that a bare Enter really stores 0 and does not leave the variable
  // as it was.
  amount = 7;
  console->input.storeInputValue(amount);
  EXPECT_EQ(amount, 0.0f);
}

// An entry that promptedInput must refuse, with the reports expected before the prompt returns and
// accepts 5.
struct RejectionCase {
  const char* typed;
  std::vector<std::string> rowsBelow;  // rows after the typed line, up to the prompt again
};

TEST_F(LineInputTest, RejectionCycleAsksAgain) {
  // 12x is no number, 1e39 is beyond a single's range of about 3.4e38, 1,2 gives two values for
  // one destination, and 40000% is above the 16-bit limit of 32767. The last two reports differ,
  // yet each cycle ends in the same "Redo from start".
  const RejectionCase cases[] = {
      {"12x", {"", "Redo from start", "Amount: 5"}},
      {"1e39", {"", "Overflow", "Redo from start", "Amount: 5"}},
      {"1,2", {"", "Redo from start", "Amount: 5"}},
      {"40000%", {"", "Type mismatch", "Redo from start", "Amount: 5"}},
  };
  for (const RejectionCase& c : cases) {
    SCOPED_TRACE(c.typed);
    start();
    typeSlowly();
    console->screen.locate(3, 1);
    // Both lines are queued at once: the first is refused and the 5 answers the repeated prompt
    // inside the same promptedInput call.
    queueText(std::string(c.typed) + "\r5\r");
    console->input.promptedInput("Amount: ", plainForm);
    float amount = 0;
    console->input.storeInputValue(amount);
    console->endStatement();
    EXPECT_EQ(amount, 5.0f);
    EXPECT_EQ(trimmed(3), "Amount: " + std::string(c.typed));
    for (size_t i = 0; i < c.rowsBelow.size(); ++i)
      EXPECT_EQ(trimmed(4 + static_cast<int>(i)), c.rowsBelow[i]) << "row " << 4 + i;
    // A refused entry is reported and asked again, but leaves no error number behind for the
    // program to see.
    EXPECT_EQ(errors->errorNumber(), ErrorNumber::none);
  }
}

TEST_F(LineInputTest, RejectionAtTheBottomScrolls) {
  typeSlowly();
  console->screen.locate(23, 1);
  queueText("1e39\r7\r");
  console->input.promptedInput("Amount: ", plainForm);
  float amount = 0;
  console->input.storeInputValue(amount);
  EXPECT_EQ(amount, 7.0f);
  // The exchange needs six rows starting at 23, the last for the cursor, so it would end at row
  // 28. Row 24 is the bottom, so everything moves up 4 rows and the first prompt lands on 19.
  EXPECT_EQ(trimmed(19), "Amount: 1e39");
  EXPECT_EQ(trimmed(20), "");
  EXPECT_EQ(trimmed(21), "Overflow");
  EXPECT_EQ(trimmed(22), "Redo from start");
  EXPECT_EQ(trimmed(23), "Amount: 7");
  EXPECT_EQ(console->screen.state().cursorRow, 24);
}

TEST_F(LineInputTest, QuestionFormShowsTheQuestionMark) {
  typeSlowly();
  const std::string prompt = "Exit to DOS? (Y/N, ENTER = NO):";
  // The comma makes two values for a single string, so the first line is refused. In the second
  // the blanks around the y are dropped from the stored value, though the echo keeps the leading
  // one.
  queueText("A,B\r y \r");
  console->input.promptedInput(prompt, questionForm);
  StringVariable answer(console->strings);
  console->input.storeInputValue(answer);
  console->endStatement();
  EXPECT_EQ(answer.text(), "y");
  EXPECT_EQ(trimmed(1), prompt + "? A,B");
  EXPECT_EQ(trimmed(3), "Redo from start");
  EXPECT_EQ(trimmed(4), prompt + "?  y");
  // Strings made while the input was taken apart must all be released by the end of the statement.
  EXPECT_EQ(console->strings.temporaries(), 0);
}

TEST_F(LineInputTest, InputListFromStoredBytes) {
  // The first byte counts the flags byte and the types after it, so 2 means the flags and one
  // type, and 3 means two types. The explicit lengths are needed because the bytes contain zeros,
  // at which a plain C string would end.
  InputList question = InputList::fromBytes(std::string_view("\x02\x00\x00\x03", 4));
  EXPECT_EQ(question.flags, 0);
  EXPECT_EQ(question.types, std::vector<TypeCode>{TypeCode::string});
  InputList plain = InputList::fromBytes(std::string_view("\x02\x00\x01\x04", 4));
  EXPECT_EQ(plain.flags, 1);
  EXPECT_EQ(plain.types, std::vector<TypeCode>{TypeCode::single});
  InputList two = InputList::fromBytes(std::string_view("\x03\x00\x02\x02\x14", 5));
  EXPECT_EQ(two.types, (std::vector<TypeCode>{TypeCode::int16, TypeCode::int32}));
  // A count beyond the bytes that follow takes only what is there.
  EXPECT_EQ(InputList::fromBytes(std::string_view("\x09\x00\x00\x08", 4)).types.size(), 1u);
}

TEST_F(LineInputTest, SeveralDestinationsAndNoNewLineFlag) {
  typeSlowly();
  InputList list = InputList::fromBytes(std::string_view("\x04\x00\x03\x02\x03\x08", 6));
  // The comma inside the quotes belongs to the text, so the line holds three values. Blanks around
  // them are dropped, and so are the quotes.
  queueText("-7, \"a,b\" , 2.5\r");
  console->input.promptedInput("", list);
  int16_t small = 0;
  StringVariable text(console->strings);
  double real = 0;
  // The destinations take the values in the order of the list's types, int16, string and double;
  // another order would pair a value with the wrong type.
  console->input.storeInputValue(small);
  console->input.storeInputValue(text);
  console->input.storeInputValue(real);
  console->endStatement();
  EXPECT_EQ(small, -7);
  EXPECT_EQ(text.text(), "a,b");
  EXPECT_EQ(real, 2.5);
  EXPECT_EQ(console->screen.state().cursorRow, 1);  // flag bit 1: the cursor stays on the line
}

TEST_F(LineInputTest, LineInputKeepsTheTextExactly) {
  typeSlowly();
  StringVariable answer(console->strings);
  queueText("  a, \"b\" \r");
  console->input.lineInput("Port: ", answer, 1);
  // Unlike promptedInput, lineInput does not split at commas or drop blanks and quotes; the row
  // check below loses the final blank only through trimmed.
  EXPECT_EQ(answer.text(), "  a, \"b\" ");
  EXPECT_EQ(trimmed(1), "Port:   a, \"b\"");
  EXPECT_EQ(console->screen.state().cursorRow, 2);

  queueText("\r");
  console->input.lineInput("", answer, 2);
  EXPECT_EQ(answer.text(), "");
  EXPECT_EQ(console->screen.state().cursorRow, 2);
}

TEST_F(LineInputTest, LineInputFromASelectedChannel) {
  StringVariable line(console->strings);
  channels.lines = {" x, \"y\" "};
  channels.input = true;
  // With a channel selected the line comes from there, and neither the prompt nor the text is put
  // on the screen.
  console->input.lineInput("not shown", line, 1);
  EXPECT_EQ(line.text(), " x, \"y\" ");
  EXPECT_EQ(trimmed(1), "");
  // The selection served one statement; the next line comes from the keyboard.
  queueText("k\r");
  console->input.lineInput("", line, 1);
  EXPECT_EQ(line.text(), "k");
}

TEST_F(LineInputTest, EchoWithStandardOutputRedirected) {
  // Keyboard input: the echo stays on the screen, the accepted text goes to standard output.
  start(/*inputConsole=*/true, /*outputConsole=*/false);
  typeSlowly();
  queueText("yes\r");
  console->input.promptedInput("Q", questionForm);
  // The prompt and the accepted line go out together with a CR LF. The screen row holds only the
  // typed text, because the prompt went to standard output.
  EXPECT_EQ(host.handles.output, "Q? yes\r\n");
  EXPECT_EQ(trimmed(1), "yes");
  EXPECT_EQ(console->screen.state().cursorRow, 2);

  // Both redirected: nothing on the screen at all.
  start(/*inputConsole=*/false, /*outputConsole=*/false);
  host.handles.input = "no\r";
  console->input.promptedInput("Q", questionForm);
  EXPECT_EQ(host.handles.output, "Q? no\r\n");
  EXPECT_EQ(row(1), std::string(80, ' '));
}

// What one key did to the editor from the same start: the line "ab cd" with the cursor after
// "ab" and insert mode on.
struct KeyOutcome {
  std::string text;
  int cursor = 0;
  bool insertMode = false;
  bool accepted = false;         // Enter
  bool ended = false;            // the break
  int bells = 0;                 // bells sounded
  bool functionKeyLine = false;  // row 25's function-key line on
  // Compares every field, so one added later takes part in the checks without further work.
  bool operator==(const KeyOutcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print an outcome in a failed
// comparison, where it would otherwise show raw bytes.
void PrintTo(const KeyOutcome& o, std::ostream* out) {
  *out << "[" << o.text << "] cursor " << o.cursor << (o.insertMode ? " insert" : "")
       << (o.accepted ? " accepted" : "") << (o.ended ? " ended" : "") << " bells " << o.bells
       << (o.functionKeyLine ? " function keys" : "");
}

// Builds its own host, screen and editor, so outcomes do not depend on the order of calls. It
// feeds the LineEditor directly, without the Console or its keyboard loop.
KeyOutcome outcomeOf(KeyWord key) {
  FakePlatform host;
  Errors errors(host.platform);
  Screen screen(host.platform, errors);
  LineEditor editor(screen);
  screen.clearScreen();
  editor.start(true);
  for (char c : std::string("ab cd")) editor.feed(KeyWord{static_cast<uint8_t>(c)});
  // The line has 5 characters, so three steps left bring the cursor from index 5 to index 2. From
  // there a deletion, a move or an erase each leaves a different result.
  for (int i = 0; i < 3; ++i) editor.feed(KeyWord{0, ScanCode::left});
  editor.feed(KeyWord{0, ScanCode::insert});
  KeyOutcome outcome;
  EditStep step = editor.feed(key);
  outcome.accepted = step == EditStep::done;
  outcome.ended = step == EditStep::breakStop;
  // Characters may still be held in a group after feed; they have to be written out before the
  // text, cursor and bells are read.
  editor.flushPending();
  outcome.text = editor.text();
  outcome.cursor = editor.buffer().cursor;
  outcome.insertMode = editor.buffer().insertMode;
  outcome.bells = host.terminal.bells;
  outcome.functionKeyLine = screen.state().functionKeyLine;
  return outcome;
}

// Every key a binding names does the same, and what it does is not what a typed character does:
// the editor takes its keys from the bindings and from nowhere else.
TEST(KeyBindings, EveryKeyOfABindingDoesTheSame) {
  // The x is inserted here, giving "abx cd" with the cursor at 3. A bound character with this same
  // outcome would be one that the editor had merely typed.
  const KeyOutcome typed = outcomeOf(KeyWord{'x'});
  const KeyOutcome unbound = outcomeOf(KeyWord{0, ScanCode::ctrlUp});
  for (const KeyBinding& binding : keyBindings) {
    SCOPED_TRACE(binding.keys);
    std::vector<KeyWord> words;
    for (char c : binding.characters) words.push_back(KeyWord{static_cast<uint8_t>(c)});
    // Both ends of a range belong to it. The loop counts in int because an enum class value cannot
    // be incremented.
    for (ScanRange range : binding.scans)
      for (int s = static_cast<int>(range.first); s <= static_cast<int>(range.last); ++s)
        words.push_back(KeyWord{0, static_cast<ScanCode>(s)});
    // Stops the test before words.front(), which is undefined on an empty vector, and catches a
    // binding that names no key.
    ASSERT_FALSE(words.empty());
    KeyOutcome first = outcomeOf(words.front());
    EXPECT_NE(first, typed);
    // A key bound as ignored must look just like Ctrl+Up, which the editing cases show to pass
    // without a bell or a change.
    if (binding.action == EditKey::ignored) {
      EXPECT_EQ(first, unbound);
    }
    for (const KeyWord& word : words) {
      // Printed as numbers, since the character is a byte that a stream could write as an
      // unreadable control character.
      SCOPED_TRACE(testing::Message() << int(word.character) << "/" << int(word.scan));
      EXPECT_EQ(outcomeOf(word), first);
    }
  }
}

}  // namespace
}  // namespace tw
