// Random key-word sequences through the line editor. Before every key is read the line and
// the presented screen must agree: length at most 255, cursor within the line, the cells from
// where the line starts showing its bytes and blanks after it, the cursor on its cell in the
// shape of the mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>

#include "console/console.h"
#include "tests/fake/fake_platform.h"

namespace {

using tw::KeyWord;

void require(bool condition) {
  if (!condition) std::abort();
}

// A keyboard whose keys are each either waiting already (typed ahead) or not yet there at the
// first peek; the check runs whenever the editor takes a key.
class ScriptedKeyboard : public tw::KeyboardService {
 public:
  struct Scripted {
    KeyWord word;
    bool typedAhead;
  };

  std::optional<KeyWord> peekKey() override {
    if (keys.empty()) return std::nullopt;
    if (!keys.front().typedAhead) {
      keys.front().typedAhead = true;  // it arrives while the editor looks away
      return std::nullopt;
    }
    return keys.front().word;
  }
  KeyWord readKey() override {
    if (keys.empty()) throw tw::fake::ScriptExhausted{};
    if (beforeRead) beforeRead();
    KeyWord word = keys.front().word;
    keys.pop_front();
    return word;
  }
  void flushKeys() override {
    keys.clear();
    beforeRead = nullptr;  // the return prompt's key is no edit
  }

  std::deque<Scripted> keys;
  std::function<void()> beforeRead;
};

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
  require(start + line.length < 24 * 80);
  for (int i = 0; i < line.length; ++i) {
    const tw::Cell& cell = shown.cells[(start + i) / 80][(start + i) % 80];
    require(cell.code == line.text[i]);
  }
  // Nothing but the line was ever written after the prompt.
  for (int at = start + line.length; at < 24 * 80; ++at)
    require(shown.cells[at / 80][at % 80].code == ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  tw::fake::FakePlatform host;
  ScriptedKeyboard keyboard;
  tw::Platform platform{host.terminal, keyboard,   host.handles,
                        host.control,  host.files, host.process};
  tw::Errors errors(platform);
  tw::Console console(platform, errors);
  console.screen.clearScreen();

  // Where the line starts: a prompt of 0 to 80 characters on one of rows 1 to 24.
  console.screen.locate(static_cast<int16_t>(1 + data[0] % 24), 1);
  for (int i = 0; i < data[1] % 81; ++i) console.screen.putScreenChar('P');

  // Two bytes per key: flags (bit 0 typed ahead, bit 1 no character, bit 2 the E0 marker) and
  // the character or scan code.
  for (size_t i = 2; i + 1 < size; i += 2) {
    uint8_t flags = data[i], value = data[i + 1];
    KeyWord word{value, tw::ScanCode::none};
    if (flags & 2)
      word = KeyWord{static_cast<uint8_t>(flags & 4 ? 0xE0 : 0), static_cast<tw::ScanCode>(value)};
    keyboard.keys.push_back({word, (flags & 1) != 0});
  }
  keyboard.keys.push_back({KeyWord{13, tw::ScanCode::none}, false});

  tw::LineInput& input = console.input;
  keyboard.beforeRead = [&] { checkInvariants(input.buffer(), host.terminal.shown); };
  try {
    std::string line = input.editLine();
    require(line.size() == static_cast<size_t>(input.buffer().length));
    require(line == std::string(reinterpret_cast<const char*>(input.buffer().text), line.size()));
    require(input.buffer().cursor == input.buffer().length);
  } catch (const tw::fake::ProgramExit&) {
    // Ctrl+C or key word 0: the break stop ended the program.
  } catch (const tw::fake::ScriptExhausted&) {
    // The break's return prompt waited for a key the script no longer had.
  }
  return 0;
}
