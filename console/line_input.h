// Keyboard input: the prompted-input dialogue with its rejection cycle, whole-line input, and
// the line editor they share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/parse_value.h"
#include "console/print.h"
#include "console/screen.h"
#include "console/strings.h"
#include "errors/errors.h"

namespace tw {

// What a key does in the line editor.
enum class EditKey : uint8_t;

// The destinations of one prompted input.
struct InputList {
  uint8_t flags = 0;            // bit 0: no "? " after the prompt; bit 1: no new line after Enter
  std::vector<TypeCode> types;  // one per destination
  // Reads the stored form: 16-bit little-endian count, flag byte, type codes.
  static InputList fromBytes(std::string_view bytes);
};

// One string, "? " shown: the yes/no questions.
inline const InputList questionForm{0, {TypeCode::string}};
// One Amount, prompt alone: the amount prompts.
inline const InputList plainForm{1, {TypeCode::single}};

// The channel side of line input; the channel service implements it.
class InputChannel {
 public:
  virtual ~InputChannel() = default;
  virtual std::string readChannelLine() = 0;
};

// The line buffer of the editor.
struct LineBuffer {
  uint8_t text[256] = {};    // up to 255 bytes and a zero
  int cursor = 0;            // 0..length: where the next character goes
  int length = 0;            // 0..255
  bool insertMode = false;   // off (overwrite) at the start of every line
  uint8_t pending[16] = {};  // typed characters not yet put into the line
  int pendingCount = 0;      // 0..16
};

class LineInput {
 public:
  LineInput(Screen& screen, Print& print, StringSpace& strings, Errors& errors);

  // Prompt, edit, convert; repeats until the line fits the list. The values stay held.
  void promptedInput(std::string_view prompt, const InputList& list);
  // Stores the next held value.
  void storeInputValue(int16_t& destination);
  void storeInputValue(int32_t& destination);
  void storeInputValue(float& destination);
  void storeInputValue(double& destination);
  void storeInputValue(StringVariable& destination);
  // Discards the held values.
  void endStatement();

  // A whole line, unparsed, from the selected input channel or the keyboard.
  void lineInput(std::string_view prompt, StringVariable& destination, uint16_t flags);
  // The channel the next lineInput reads from; nullptr is the keyboard.
  void selectSource(InputChannel* channel) { channel_ = channel; }

  // Reads one line from the keyboard (or redirected standard input) with echo and editing.
  std::string editLine();
  // The break stop from outside (SIGINT): a line being edited first puts its cursor at the end
  // of the text, as Ctrl+C typed into it does.
  [[noreturn]] void breakStop();

  const LineBuffer& buffer() const { return line_; }

 private:
  void showPrompt(std::string_view prompt);
  void newLineAfterEnter();
  template <typename T>
  void storeNumber(T& destination);

  std::optional<EditKey> nextKey(uint8_t& character);
  uint8_t cellByte(int index) const;
  void stepBack();
  void moveEcho(int target);
  void settleEcho();
  void redraw(int firstChanged, int oldLength);
  void insertCharacters(const uint8_t* characters, int count);
  void flushPending();
  void addPending(uint8_t c);
  void typeBlanks(int count);
  void removeCharacters(int index, int count);
  void moveCursor(int index);

  Screen& screen_;
  Print& print_;
  StringSpace& strings_;
  Errors& errors_;
  InputChannel* channel_ = nullptr;  // selected for the next lineInput
  LineBuffer line_;                  // the one line buffer
  std::vector<InputValue> held_;     // values of the last accepted line
  size_t nextHeld_ = 0;              // the next value to store
  bool echo_ = true;                 // the line being edited is shown on the screen
  bool editing_ = false;             // editLine is waiting for keys
  int screenIndex_ = 0;              // the line index whose cell the screen cursor is on
};

}  // namespace tw
