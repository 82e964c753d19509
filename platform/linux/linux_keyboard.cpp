#include "platform/linux/linux_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/linux/signals.h"
#include "platform/linux/system_calls.h"
#include "platform/linux/terminfo.h"
#include "platform/terminal/cp437.h"

namespace tw {
namespace {

// How long after a lone Esc the next byte must come to count as part of a sequence, and how long
// the rest of a terminal's answer may take once its start has come (a slow line may split it).
constexpr int kEscapeWaitMs = 25;
constexpr int kAnswerPieceWaitMs = 250;

// How many continuation bytes follow `lead` in UTF-8; 0 for a byte that starts no sequence.
int utf8ContinuationCount(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

}  // namespace

LinuxKeyboard::LinuxKeyboard(LinuxTerminal& terminal, LinuxControl& control)
    : terminal_(terminal), control_(control) {
  // The terminal's answers arrive among the keys: the keyboard reads them when it is waited for.
  terminal_.setAnswerReader([this](long long milliseconds) { readAnswers(milliseconds); });
}

LinuxKeyboard::~LinuxKeyboard() {
  terminal_.setAnswerReader(nullptr);
}

void LinuxKeyboard::makeDecoder() {
  decoder_.emplace(terminfoEntry().keyStrings, &terminal_.answers());
}

KeyWait LinuxKeyboard::peekKey() {
  control_.flushOutput();
  // A stop request is answered before any key that waits.
  WaitEnd stop = control_.pendingStopRequest();
  if (isStopRequest(stop)) return {stop, {}};
  terminal_.catchUpBeforeWait();
  // Only a peek that follows an empty one waits, and then until a key, a resize or a signal
  // comes: the editor's single look after each key costs nothing, while a press-any-key loop
  // sleeps in poll() between its looks instead of waking on a timer.
  if (queue_.empty()) pump(lastPeekEmpty_ ? -1 : 0);
  stop = control_.pendingStopRequest();
  if (isStopRequest(stop)) return {stop, {}};
  lastPeekEmpty_ = queue_.empty();
  if (queue_.empty()) return {WaitEnd::nothing, {}};
  return {WaitEnd::ready, queue_.front()};
}

KeyWait LinuxKeyboard::peekTypedAhead() {
  // Right after a read that took all the terminal held, no key is at hand: the editor's look
  // after each typed key costs no system call. Answered so, the look leaves the next peek as it
  // was, since it did not look at the terminal.
  if (queue_.empty() && readUsedUp_ && !decoder().waitingForMore()) {
    control_.flushOutput();
    WaitEnd stop = control_.pendingStopRequest();
    if (isStopRequest(stop)) return {stop, {}};
    terminal_.catchUpBeforeWait();
    return {WaitEnd::nothing, {}};
  }
  return peekKey();
}

KeyWait LinuxKeyboard::readKey() {
  control_.flushOutput();
  for (;;) {
    WaitEnd stop = control_.pendingStopRequest();
    if (isStopRequest(stop)) return {stop, {}};
    terminal_.catchUpBeforeWait();
    if (!queue_.empty()) {
      KeyWord key = queue_.front();
      queue_.pop_front();
      lastPeekEmpty_ = false;
      return {WaitEnd::ready, key};
    }
    pump(-1);
  }
}

void LinuxKeyboard::flushKeys() {
  // Everything typed so far goes, whether decoded, half decoded or still in the kernel; what the
  // kernel holds is read first, so that an answer among it is taken as one, not thrown away.
  while (readTerminal(0)) {
  }
  if (terminal_.fd() >= 0) tcflush(terminal_.fd(), TCIFLUSH);
  if (decoder_) decoder_->clear();
  queue_.clear();
}

void LinuxKeyboard::readAnswers(long long milliseconds) {
  long long until = monotonicMs() + milliseconds;
  while (terminal_.answers().owed()) {
    long long left = until - monotonicMs();
    if (left <= 0 || isStopRequest(control_.pendingStopRequest())) return;
    if (!readTerminal(static_cast<int>(left)) && terminal_.fd() < 0) return;
  }
}

bool LinuxKeyboard::readTerminal(int milliseconds) {
  if (terminal_.fd() < 0) return false;
  pollfd watch[2] = {{terminal_.fd(), POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
  int ready = poll(watch, 2, milliseconds);
  if (ready > 0 && (watch[1].revents & POLLIN)) clearWake();
  if (ready <= 0 || !watch[0].revents) return false;
  uint8_t buffer[kReadBytes];
  ssize_t got = (watch[0].revents & POLLIN) ? read(terminal_.fd(), buffer, sizeof buffer) : 0;
  if (got > 0) {
    // A read that left room in the buffer took everything the terminal held.
    readUsedUp_ = static_cast<size_t>(got) < sizeof buffer;
    decodeTyped(buffer, static_cast<size_t>(got));
    noteByteTime();
    collect();
    return true;
  }
  if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The terminal has gone: end the program as its hang-up signal would.
    terminal_.hangUp();
    requestTermination();
  }
  return false;
}

void LinuxKeyboard::decodeTyped(const uint8_t* bytes, size_t count) {
  if (!localeKeys_.active()) {
    decoder().feed(bytes, count);
    return;
  }
  std::string characters;
  for (size_t i = 0; i < count; ++i) {
    std::optional<char32_t> character = localeKeys_.character(bytes[i]);
    /* the rest of a character that beeped already? A UTF-8 terminal under a locale that has no
       character for these bytes sends one character as several of them. */
    bool continuation = (bytes[i] & 0xC0) == 0x80;
    if (!character && continuation && strayContinuations_ > 0) {
      --strayContinuations_;
      continue;
    }
    strayContinuations_ = 0;
    if (character && (*character < 128 || unicodeToCp437(*character) > 0)) {
      appendUtf8(characters, *character);
      continue;
    }
    if (!character) strayContinuations_ = utf8ContinuationCount(bytes[i]);
    terminal_.bell();
  }
  decoder().feed(reinterpret_cast<const uint8_t*>(characters.data()), characters.size());
}

void LinuxKeyboard::collect() {
  while (auto key = decoder().next()) queue_.push_back(*key);
}

void LinuxKeyboard::noteByteTime() {
  // Only the start of a sequence has a timeout to run; a finished key needs no clock.
  if (decoder().waitingForMore()) lastByteTime_ = monotonicMs();
}

void LinuxKeyboard::pump(int milliseconds) {
  /* is the decoder holding the start of a sequence? */
  int timeout = milliseconds;
  if (decoder().waitingForMore()) {
    int wait = decoder().holdingAnswer() ? kAnswerPieceWaitMs : kEscapeWaitMs;
    long long left = lastByteTime_ + wait - monotonicMs();
    if (left <= 0) {
      decoder().timeout();
      collect();
      return;
    }
    timeout =
        milliseconds < 0 ? static_cast<int>(left) : std::min(milliseconds, static_cast<int>(left));
  }
  // What is on the screen is drawn before the program waits for the user; a frame that waited
  // for the terminal's answers may have read keys meanwhile, which need no wait.
  if (timeout != 0) {
    terminal_.drawPendingFrame();
    if (!queue_.empty()) return;
  }
  readTerminal(timeout);
  int wait = decoder().holdingAnswer() ? kAnswerPieceWaitMs : kEscapeWaitMs;
  if (decoder().waitingForMore() && monotonicMs() - lastByteTime_ >= wait) {
    decoder().timeout();
  }
  collect();
}

}  // namespace tw
