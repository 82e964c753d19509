// The checkbook's global variables, and the program record that holds them with the console,
// the channels and the error machinery.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "errors/errors.h"
#include "io/channels.h"
#include "platform/platform.h"

namespace tw {

// An amount of money in dollars, single precision.
using Amount = float;

// The work file: the listing writes its lines there and the hard copy reads them back; the run
// removes it at its start and at its end.
inline constexpr std::string_view spoolFileName = "TWS-PRT.246";

// The width of the listing's rules of equals signs and hyphens, on the screen and on the hard
// copy.
inline constexpr int ruleWidth = 77;

// The channels of a pass: the work file, and the printer of the hard copy.
inline constexpr int16_t spoolChannel = 1;
inline constexpr int16_t printerChannel = 2;

// The limits of a pass. The header and pause checks below are computed from them, so each limit
// is changed here alone.
inline constexpr int16_t entriesPerPass = 60;    // amounts a pass takes: the slots of `amounts`
inline constexpr int16_t entriesPerHeader = 20;  // the option header comes again after this many
inline constexpr int16_t linesPerPause = 20;     // the listing waits for a key after this many

// Whether the option header is due again before entry prompt `entryIndex` (21 and 41).
constexpr bool headerDueBefore(int16_t entryIndex) {
  return entryIndex > 1 && (entryIndex - 1) % entriesPerHeader == 0;
}

// Whether the listing pauses before its line `listingIndex` (after lines 20 and 40).
constexpr bool pauseDueBefore(int16_t listingIndex) {
  return listingIndex > 1 && (listingIndex - 1) % linesPerPause == 0;
}

struct CheckbookState {
  explicit CheckbookState(StringSpace& strings)
      : newBalanceAnswer(strings),
        hardCopyAnswer(strings),
        exitAnswer(strings),
        portAnswer(strings),
        spoolLine(strings) {}

  Amount balance = 0;                       // running balance, carried into the next pass
  Amount amounts[entriesPerPass + 1] = {};  // slots 1..60: the amounts typed this pass
  int16_t creditCount = 0;                  // positive amounts listed this pass
  int16_t debitCount = 0;                   // negative amounts listed this pass
  int16_t entryIndex = 0;                   // position of the entry loop
  int16_t entryCount = 0;                   // entries of the pass, 0..60
  int16_t listingIndex = 0;                 // position of the listing loop
  int16_t finalBalanceColour = 0;           // 10 or 12
  bool entryHeaderFlag = false;             // the option header is due before the next prompt
  bool listingPauseFlag = false;            // a pause is due before the next listing line
  StringVariable newBalanceAnswer;          // answer to the new-starting-balance question
  StringVariable hardCopyAnswer;            // answer to the hard-copy question
  StringVariable exitAnswer;                // answer to the exit question
  StringVariable portAnswer;                // what was typed at the printer-port question
  StringVariable spoolLine;                 // the line last read back from the spool file
};

// Everything one run of the program works on. The constructor puts the parts together and makes
// the few links that lead upward: what a raised error and the program's end reach.
struct Program {
  explicit Program(Platform& host);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Platform& platform;
  bool notesKept;  // the host keeps notes of the pass (PassNotes), as it said at the start
  Errors errors;
  Channels channels;
  Console console;
  CheckbookState state;
};

// The phases, each working on the one program record.
// The top loop: the run under the trap, the exit path where the run leads there, and the end;
// gives the exit status. Nothing else ends the program.
int runProgram(Program& program);
void showTitleScreen(Program& program);
// One pass; false when the user chose to exit.
bool runPass(Program& program);
void waitForKey(Program& program);
void askStartingBalance(Program& program);
void enterTransactions(Program& program);
void showEntryHeader(Program& program);
void listTransactions(Program& program);
// The hard-copy offer and the exit question; false when the user chose to exit.
bool offerHardCopy(Program& program);
void choosePrinter(Program& program);
void printHardCopy(Program& program);
void beginRun(Program& program);
// The trap's handler; the top loop goes on into the exit path.
void showErrorScreen(Program& program);
// The exit path: the channels closed, the work file deleted. Run by the top loop only.
void exitProgram(Program& program);

// Tells the host of a step of the pass (PassNote), its amounts rounded to cents.
void tellPass(Program& program, PassNote::Kind kind, int16_t entry, Amount amount,
              Amount balance);
// The same for a host that keeps notes; one that keeps none costs a step one test.
inline void notePass(Program& program, PassNote::Kind kind, int16_t entry = 0, Amount amount = 0,
                     Amount balance = 0) {
  if (program.notesKept) tellPass(program, kind, entry, amount, balance);
}

// True when the upper-cased answer is "Y".
bool answeredYes(Program& program, const StringVariable& answer);

}  // namespace tw
