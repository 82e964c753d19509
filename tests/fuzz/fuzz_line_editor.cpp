// Random key-word sequences fed to the line editor, one at a time. Whenever the editor would
// wait for the next key, the line and the presented screen must agree: length at most 255, cursor
// within the line, the cells from where the line starts showing its bytes and blanks after it,
// the cursor on its cell in the shape of the mode. The same bytes are then redirected standard
// input to line after line of line input, taken in spans (and whole lines) and a byte at a time,
// with the echo on the screen and without: both ways give the same lines, screen, standard
// output, bells and end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "tests/fake/fake_channels.h"
#include "tests/fake/fake_platform.h"

namespace {

using tw::KeyWord;

void require(bool condition) {
  if (!condition) std::abort();
}

// The line buffer as the screen must show it.
void checkInvariants(const tw::LineBuffer& line, const tw::ScreenImage& shown) {
  require(line.length >= 0 && line.length <= 255);
  require(line.cursor >= 0 && line.cursor <= line.length);
  require(line.text[line.length] == 0);
  require(line.pendingCount >= 0 && line.pendingCount <= 16);
  require(shown.cursor == (line.insertMode ? tw::CursorShape::block : tw::CursorShape::underline));
  require(shown.cursorColumn >= 1 && shown.cursorColumn <= 80);
  require(shown.cursorRow >= 1 && shown.cursorRow <= 24);
  int start = (shown.cursorRow - 1) * 80 + (shown.cursorColumn - 1) - line.cursor;
  require(start >= 0);
  require(start + line.length <= 24 * 80);
  for (int i = 0; i < line.length; ++i) {
    const tw::Cell& cell = shown.cells[(start + i) / 80][(start + i) % 80];
    require(cell.code == line.text[i]);
  }
  // Nothing but the line was ever written after the prompt.
  for (int at = start + line.length; at < 24 * 80; ++at)
    require(shown.cells[at / 80][at % 80].code == ' ');
}

// What line input made of redirected standard input: the lines, the screen, standard output,
// the bells and how the input ended.
struct RedirectedRun {
  std::vector<std::string> lines;
  std::string screen;
  std::string output;
  int bells = 0;
  int end = 0;  // the error raised, or 1000 and the reason the run stopped, or 0
  bool operator==(const RedirectedRun&) const = default;
};

RedirectedRun readRedirected(std::string_view input, bool spans, bool outputConsole) {
  tw::fake::FakePlatform host;
  host.handles.inputConsole = false;
  host.handles.outputConsole = outputConsole;
  host.handles.input = input;
  host.handles.readsAhead = spans;
  tw::Errors errors(host.platform);
  errors.setConverting(true);  // the end of input reaches this rig
  tw::fake::FakeChannels channels;
  tw::Console console(host.platform, errors, channels);
  console.screen.clearScreen();
  RedirectedRun run;
  try {
    while (host.handles.inputRead < input.size()) run.lines.emplace_back(console.input.editLine());
  } catch (const tw::RaisedError& raised) {
    run.end = tw::numberOf(raised.number);
  } catch (const tw::ProgramEnd& stop) {
    run.end = 1000 + static_cast<int>(stop.reason);
  }
  const tw::ScreenState& state = console.screen.state();
  for (const auto& row : state.image.cells)
    for (const tw::Cell& cell : row) run.screen += static_cast<char>(cell.code);
  run.output = host.handles.output;
  run.bells = host.terminal.bells;
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string input = std::string(reinterpret_cast<const char*>(data + 2), size - 2) + "\r";
  for (bool outputConsole : {true, false})
    require(readRedirected(input, true, outputConsole) ==
            readRedirected(input, false, outputConsole));

  tw::fake::FakePlatform host;
  tw::Errors errors(host.platform);
  tw::Screen screen(host.platform, errors);
  tw::LineEditor editor(screen);
  screen.clearScreen();

  // Where the line starts: a prompt of 0 to 80 characters on one of rows 1 to 24.
  screen.locate(static_cast<int16_t>(1 + data[0] % 24), 1);
  for (int i = 0; i < data[1] % 81; ++i) screen.putScreenChar('P');
  editor.start(/*echo=*/true);

  // Two bytes per key: flags (bit 0 typed ahead, bit 1 no character, bit 2 the E0 marker) and
  // the character or scan code. Enter ends the script.
  for (size_t i = 2;; i += 2) {
    KeyWord word{13, tw::ScanCode::none};
    bool typedAhead = false;
    if (i + 1 < size) {
      uint8_t flags = data[i], value = data[i + 1];
      typedAhead = (flags & 1) != 0;
      word = KeyWord{value, tw::ScanCode::none};
      if (flags & 2)
        word =
            KeyWord{static_cast<uint8_t>(flags & 4 ? 0xE0 : 0), static_cast<tw::ScanCode>(value)};
    }
    // A key that was not typed ahead finds the keyboard quiet: what is pending is shown first,
    // and the editor waits with its cursor shown.
    if (!typedAhead) editor.flushPending();
    screen.showCursor(editor.buffer().insertMode ? tw::CursorShape::block
                                                 : tw::CursorShape::underline);
    screen.present();
    checkInvariants(editor.buffer(), host.terminal.shown);
    screen.hideCursor();
    tw::EditStep step = editor.feed(word);
    if (step == tw::EditStep::breakStop) {
      // Ctrl+C or key word 0: the break leaves the cursor after the whole text.
      require(editor.buffer().cursor == editor.buffer().length);
      return 0;
    }
    if (step == tw::EditStep::done) break;
  }
  const tw::LineBuffer& line = editor.buffer();
  std::string text(editor.text());
  require(text.size() == static_cast<size_t>(line.length));
  require(text == std::string(reinterpret_cast<const char*>(line.text), text.size()));
  require(line.cursor == line.length);
  return 0;
}
