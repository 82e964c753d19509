// A scripted host for unit tests: key words and standard input are queued, the presented screen
// and standard output are kept for inspection, and host failures can be injected.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "platform/platform.h"
#include "tests/fake/fake_files.h"
#include "tests/fake/fake_process.h"

namespace tw::fake {

// Thrown by the fake program end so that a test can see how the program ended.
struct ProgramExit {
  int status;
};

// Thrown when the program waits for a key that the script does not hold.
struct ScriptExhausted {};

class FakeTerminal : public TerminalService {
 public:
  void present(const ScreenImage& image) override {
    shown = image;
    ++presents;
  }
  void bell() override { ++bells; }
  std::pair<int, int> startCursor() override { return start; }

  ScreenImage shown;                // the last image presented
  int presents = 0;                 // flush points reached
  int bells = 0;                    // bells sounded
  std::pair<int, int> start{1, 1};  // the host cursor at start
};

class FakeKeyboard : public KeyboardService {
 public:
  std::optional<KeyWord> peekKey() override;
  KeyWord readKey() override;
  void flushKeys() override {
    keys.clear();
    ++flushes;
  }

  // Queues the bytes of `text` as character keys.
  void type(std::string_view text);
  void press(ScanCode scan) { keys.push_back(KeyWord{0, scan}); }

  std::deque<KeyWord> keys;      // waiting key words
  std::deque<KeyWord> arriving;  // typed only once the program waits for a key
  int emptyPeeks = 0;            // peeks that found nothing
  int flushes = 0;
  // Peeks that find nothing before the queued keys show up (type-ahead tests set it 0).
  int peeksBeforeKeys = 0;
};

class FakeHandles : public StandardHandles {
 public:
  bool inputIsConsole() override { return inputConsole; }
  bool outputIsConsole() override { return outputConsole; }
  int readInputByte() override;
  size_t readInputSpan(uint8_t* into, size_t most) override;
  void writeOutput(const uint8_t* bytes, size_t count) override {
    output.append(reinterpret_cast<const char*>(bytes), count);
  }

  bool inputConsole = true;
  bool outputConsole = true;
  std::string input;       // redirected standard input still to be read
  bool readsAhead = true;  // false: no spans, every byte through readInputByte
  size_t inputRead = 0;    // bytes of it already read
  std::string output;      // everything written to standard output
};

class FakeControl : public ProgramControl {
 public:
  [[noreturn]] void exitProcess(int status) override { throw ProgramExit{status}; }
  void pause(int milliseconds) override { paused += milliseconds; }
  void setStopRequests(std::function<void()> terminateRequest,
                       std::function<void()> interruptRequest) override {
    terminate = std::move(terminateRequest);
    interrupt = std::move(interruptRequest);
  }
  int paused = 0;
  std::function<void()> terminate;  // what SIGTERM would run
  std::function<void()> interrupt;  // what SIGINT would run
};

// All fake services together, and the Platform that refers to them.
struct FakePlatform {
  FakeTerminal terminal;
  FakeKeyboard keyboard;
  FakeHandles handles;
  FakeControl control;
  FakeFiles files;
  FakeProcess process;
  Platform platform{terminal, keyboard, handles, control, files, process};

  // The text of one row of the presented screen (1-based).
  std::string row(int row) const;
  // The text of one row of a screen image.
  static std::string rowOf(const ScreenImage& image, int row);
};

// Runs `body` under a trap and gives the error it raised, or 0. The trap is taken for good once
// an error enters it, so a rig runs this once per error it wants to see.
int trappedError(Errors& errors, const std::function<void()>& body);

}  // namespace tw::fake
