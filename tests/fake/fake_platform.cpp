#include "tests/fake/fake_platform.h"

namespace tw::fake {

std::optional<KeyWord> FakeKeyboard::peekKey() {
  if (peeksBeforeKeys > 0 || keys.empty()) {
    if (peeksBeforeKeys > 0) --peeksBeforeKeys;
    ++emptyPeeks;
    if (keys.empty() && emptyPeeks > 100000) throw ScriptExhausted{};
    return std::nullopt;
  }
  return keys.front();
}

KeyWord FakeKeyboard::readKey() {
  if (keys.empty() && !arriving.empty()) keys.swap(arriving);
  if (keys.empty()) throw ScriptExhausted{};
  KeyWord key = keys.front();
  keys.pop_front();
  return key;
}

void FakeKeyboard::type(std::string_view text) {
  for (char c : text) keys.push_back(KeyWord{static_cast<uint8_t>(c), ScanCode::none});
}

int FakeHandles::readInputByte() {
  if (inputRead >= input.size()) return -1;
  return static_cast<uint8_t>(input[inputRead++]);
}

size_t FakeHandles::readInputSpan(uint8_t* into, size_t most) {
  if (!readsAhead) return 0;
  size_t count = 0;
  while (count < most && inputRead < input.size() && static_cast<uint8_t>(input[inputRead]) >= 32)
    into[count++] = static_cast<uint8_t>(input[inputRead++]);
  return count;
}

int trappedError(Errors& errors, const std::function<void()>& body) {
  struct Trapped {};
  errors.armErrorTrap([] { throw Trapped{}; });
  try {
    errors.runTrapped(body);
  } catch (const Trapped&) {
    return numberOf(errors.errorNumber());
  }
  return 0;
}

std::string FakePlatform::rowOf(const ScreenImage& image, int row) {
  std::string text;
  for (const Cell& cell : image.cells[row - 1]) text += static_cast<char>(cell.code);
  return text;
}

std::string FakePlatform::row(int r) const {
  return rowOf(terminal.shown, r);
}

}  // namespace tw::fake
