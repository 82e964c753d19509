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

// Thrown when the program waits for a key that the script does not hold.
struct ScriptExhausted {};

class FakeTerminal : public TerminalService {
 public:
  // Keeps the image, and counts it as untold where it differs from the image before in a way
  // its record of changes does not tell.
  void present(const ScreenImage& image, const ScreenChanges& changes) override;
  void bell() override { ++bells; }
  std::pair<int, int> startCursor() override { return start; }

  ScreenImage shown;                // the last image presented
  int presents = 0;                 // flush points reached
  int untoldChanges = 0;            // images whose changes their record did not tell
  int bells = 0;                    // bells sounded
  std::pair<int, int> start{1, 1};  // the host cursor at start
};

class FakeControl;

class FakeKeyboard : public KeyboardService {
 public:
  // A stop request pending in `control` is answered before any key.
  explicit FakeKeyboard(FakeControl& control) : control_(&control) {}
  KeyWait peekKey() override;
  KeyWait readKey() override;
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
  // A stop request that comes once the script's keys are used up (before the keys `arriving`),
  // as a signal would while the program waits; ready: none comes.
  WaitEnd stopWhenKeysRunOut = WaitEnd::ready;

 private:
  FakeControl* control_;
};

class FakeHandles : public StandardHandles {
 public:
  bool inputIsConsole() override { return inputConsole; }
  bool outputIsConsole() override { return outputConsole; }
  ByteWait readInputByte() override;
  size_t readInputSpan(uint8_t* into, size_t most) override;
  WaitEnd writeOutput(const uint8_t* bytes, size_t count) override {
    output.append(reinterpret_cast<const char*>(bytes), count);
    return WaitEnd::ready;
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
  WaitEnd pause(int milliseconds) override {
    paused += milliseconds;
    return pending;
  }
  void acceptStopRequest() override {
    pending = WaitEnd::ready;
    ++accepted;
  }
  int paused = 0;
  WaitEnd pending = WaitEnd::ready;  // the stop request pending, as a signal leaves it
  int accepted = 0;                  // acceptStopRequest calls
};

// Keeps every note of the pass, with its texts copied.
class FakePassNotes : public PassNotes {
 public:
  struct Kept {
    PassNote::Kind kind;
    int entry;
    std::string amount, balance;
    int credits, debits, error;
    bool operator==(const Kept&) const = default;
  };
  FakePassNotes() { keepsNotes = true; }
  void note(const PassNote& note) override {
    kept.push_back({note.kind, note.entry, std::string(note.amount), std::string(note.balance),
                    note.credits, note.debits, note.error});
  }
  std::vector<Kept> kept;
};

// All fake services together, and the Platform that refers to them.
struct FakePlatform {
  FakeTerminal terminal;
  FakeControl control;
  FakeKeyboard keyboard{control};
  FakeHandles handles;
  FakeFiles files;
  FakeProcess process;
  FakePassNotes passes;
  Platform platform{terminal, keyboard, handles, control, files, process, passes};

  // The text of one row of the presented screen (1-based).
  std::string row(int row) const;
  // The text of one row of a screen image.
  static std::string rowOf(const ScreenImage& image, int row);
};

// Runs `body` under a trap and gives the error it raised, or 0. The trap is taken for good once
// an error enters it, so a rig runs this once per error it wants to see.
int trappedError(Errors& errors, const std::function<void()>& body);

}  // namespace tw::fake
