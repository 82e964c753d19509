/*
 * Plays a scripted keyboard, standard input and screen to the program under test. Both key calls
 * first post the script's stop request if the keys have run out, then answer a pending stop, and
 * only then look at keys. A script that runs dry throws instead of hanging the test.
 */
#include "tests/fake/fake_platform.h"

#include <utility>

#include "tests/support/changes_tell.h"

namespace tw::fake {

KeyWait FakeKeyboard::peekKey() {
  // The exchange disarms the scripted stop as it is posted, so it comes once.
  if (keys.empty() && stopWhenKeysRunOut != WaitEnd::ready)
    control_->pending = std::exchange(stopWhenKeysRunOut, WaitEnd::ready);
  if (isStopRequest(control_->pending)) return {control_->pending, {}};
  if (peeksBeforeKeys > 0 || keys.empty()) {
    if (peeksBeforeKeys > 0) --peeksBeforeKeys;
    ++emptyPeeks;
    // Peeks never take from the arriving keys, so this bound ends a loop that only polls.
    if (keys.empty() && emptyPeeks > 100000) throw ScriptExhausted{};
    return {WaitEnd::nothing, {}};
  }
  return {WaitEnd::ready, keys.front()};
}

KeyWait FakeKeyboard::readKey() {
  if (keys.empty() && stopWhenKeysRunOut != WaitEnd::ready)
    control_->pending = std::exchange(stopWhenKeysRunOut, WaitEnd::ready);
  if (isStopRequest(control_->pending)) return {control_->pending, {}};
  // Only a blocking read brings these in.
  if (keys.empty() && !arriving.empty()) keys.swap(arriving);
  if (keys.empty()) throw ScriptExhausted{};
  KeyWord key = keys.front();
  keys.pop_front();
  return {WaitEnd::ready, key};
}

void FakeKeyboard::type(std::string_view text) {
  for (char c : text) keys.push_back(KeyWord{static_cast<uint8_t>(c), ScanCode::none});
}

ByteWait FakeHandles::readInputByte() {
  if (inputRead >= input.size()) return {WaitEnd::endOfInput, 0};
  return {WaitEnd::ready, static_cast<uint8_t>(input[inputRead++])};
}

size_t FakeHandles::readInputSpan(uint8_t* into, size_t most) {
  if (!readsAhead) return 0;
  size_t count = 0;
  // Stops before a control byte: "AB" and a CR gives 2, leaving the CR for readInputByte.
  while (count < most && inputRead < input.size() && static_cast<uint8_t>(input[inputRead]) >= 32)
    into[count++] = static_cast<uint8_t>(input[inputRead++]);
  return count;
}

void FakeTerminal::present(const ScreenImage& image, const ScreenChanges& changes) {
  // The first image has no predecessor to compare with.
  if (presents > 0 && !testing_support::changesTell(shown, image, changes)) ++untoldChanges;
  shown = image;
  ++presents;
}

int trappedError(Errors& errors, const std::function<void()>& body) {
  errors.armErrorTrap([] {});
  if (errors.runTrapped(body) == RunEnd::handled) return numberOf(errors.errorNumber());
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
