// The checkbook's global variables, and the program record that holds them with the console,
// the channels and the error machinery.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "errors/errors.h"
#include "io/channels.h"
#include "platform/platform.h"

namespace tw {

// An amount of money in dollars, single precision.
using Amount = float;

struct CheckbookState {
  explicit CheckbookState(StringSpace& strings)
      : newBalanceAnswer(strings),
        hardCopyAnswer(strings),
        exitAnswer(strings),
        portAnswer(strings),
        spoolLine(strings) {}

  Amount balance = 0;            // running balance, carried into the next pass
  Amount amounts[61] = {};       // slots 1..60: the amounts typed this pass
  int16_t creditCount = 0;       // positive amounts listed this pass
  int16_t debitCount = 0;        // negative amounts listed this pass
  int16_t entryIndex = 0;        // position of the entry loop
  int16_t entryCount = 0;        // entries of the pass, 0..60
  int16_t listingIndex = 0;      // position of the listing loop
  int16_t finalBalanceColour = 0;  // 10 or 12
  bool entryHeaderFlag = false;  // the option header is due before the next prompt
  bool listingPauseFlag = false; // a pause is due before the next listing line
  StringVariable newBalanceAnswer;  // answer to the new-starting-balance question
  StringVariable hardCopyAnswer;    // answer to the hard-copy question
  StringVariable exitAnswer;        // answer to the exit question
  StringVariable portAnswer;        // what was typed at the printer-port question
  StringVariable spoolLine;         // the line last read back from the spool file
};

// Everything one run of the program works on.
struct Program {
  explicit Program(Platform& host)
      : platform(host), errors(host), console(host, errors), channels(host, errors, console),
        state(console.strings) {}

  Platform& platform;
  Errors errors;
  Console console;
  Channels channels;
  CheckbookState state;
};

// The phases, each working on the one program record.
void runProgram(Program& program);
void showTitleScreen(Program& program);
void runPass(Program& program);
void waitForKey(Program& program);
void askStartingBalance(Program& program);
void enterTransactions(Program& program);
void showEntryHeader(Program& program);
void listTransactions(Program& program);
void offerHardCopy(Program& program);
void choosePrinter(Program& program);
void printHardCopy(Program& program);
void beginRun(Program& program);
[[noreturn]] void showErrorScreen(Program& program);
[[noreturn]] void exitProgram(Program& program);

// True when the upper-cased answer is "Y".
bool answeredYes(Program& program, const StringVariable& answer);

}  // namespace tw
