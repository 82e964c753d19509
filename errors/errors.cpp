#include "errors/errors.h"

#include <array>
#include <cstdio>
#include <string>

namespace tw {

namespace {

struct MessageRow {
  int number;
  std::string_view text;
};

constexpr MessageRow messageTable[] = {
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {39, "CASE ELSE expected"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {fatalStringSpaceCorrupt, "String space corrupt"},
    {fatalOutOfStackSpace, "Out of stack space"},
};

constexpr std::string_view moduleName = "TWS     ";

// The trap's way back to the program's main level.
struct TrapEntry {};

}  // namespace

std::string_view errorMessage(int number) {
  for (const MessageRow& row : messageTable)
    if (row.number == number) return row.text;
  return "Unprintable error";
}

Errors::Errors(Platform& platform) : platform_(platform) {}

void Errors::armErrorTrap(std::function<void()> handler) {
  handler_ = std::move(handler);
}

void Errors::runTrapped(const std::function<void()>& body) {
  try {
    body();
  } catch (const TrapEntry&) {
    // The failed step is abandoned for good; from here on nothing is trapped.
    handlerActive_ = true;
    handler_();
    // A handler that returns leaves the program nowhere to go but its end.
    endProgram();
  }
}

void Errors::raiseError(ErrorNumber number, SourceLocation where) {
  if (converting_) throw RaisedError{number};
  currentError_ = number;
  runStatementEndHooks();  // a hook that fails raises its own error in place of this one
  bool trappable = number >= 1 && number <= 255;
  if (handler_ && !handlerActive_ && trappable) throw TrapEntry{};
  reportUntrapped(where);
}

void Errors::registerStatementEndHook(std::function<void()> hook) {
  statementEndHooks_.push_back(std::move(hook));
}

void Errors::runStatementEndHooks() {
  for (auto& hook : statementEndHooks_) hook();
}

void Errors::registerTerminationHook(std::function<void()> hook) {
  terminationHooks_.push_back(std::move(hook));
}

void Errors::setReportWriter(std::function<void(uint8_t)> writer) {
  reportWriter_ = std::move(writer);
}

void Errors::setFlushHook(std::function<void()> flush) { flush_ = std::move(flush); }

void Errors::write(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    if (reportWriter_)
      reportWriter_(byte);
    else
      platform_.handles.writeOutput(&byte, 1);
  }
}

std::string Errors::locationText(const SourceLocation& where) {
  // FNV-1a over the raising site: stable for one build, different for different sites.
  uint32_t hash = 2166136261u;
  auto mix = [&hash](std::string_view text) {
    for (char c : text) {
      hash ^= static_cast<uint8_t>(c);
      hash *= 16777619u;
    }
  };
  mix(where.file_name());
  mix(std::to_string(where.line()));
  mix(std::to_string(where.column()));
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(hash >> 16),
                static_cast<unsigned>(hash & 0xFFFF));
  return text;
}

void Errors::reportUntrapped(const SourceLocation& where) {
  write("\r\n");
  write(errorMessage(currentError_));
  bool located = (currentError_ >= 1 && currentError_ <= 255) ||
                 currentError_ == fatalStringSpaceCorrupt || currentError_ == fatalOutOfStackSpace;
  if (located) {
    write(" in ");
    write("line ");
    write("No line number in ");
    write("module ");
    write(moduleName);
    write(" at address ");
    write(locationText(where));
  }
  write("\r\n");
  finish();
}

void Errors::fatalError(FatalCondition condition, SourceLocation where) {
  currentError_ = condition;
  reportUntrapped(where);
}

void Errors::breakStop() {
  // A break while the program is already ending (at its return prompt) ends it at once.
  if (ending_) platform_.control.exitProcess(0);
  platform_.keyboard.flushKeys();
  currentError_ = fatalBreak;
  write("*Break*");
  finish();
}

void Errors::endProgram() {
  currentError_ = 0;
  finish();
}

void Errors::finish() {
  ending_ = true;
  // Hooks that fail while the program ends must not start the end again.
  auto hooks = std::move(terminationHooks_);
  terminationHooks_.clear();
  handler_ = nullptr;
  for (auto& hook : hooks) {
    try {
      hook();
    } catch (const RaisedError&) {
    }
  }
  if (currentError_ != 0 && platform_.handles.inputIsConsole() &&
      platform_.handles.outputIsConsole()) {
    write("\r\n");
    write("Hit any key to return to system");
    if (flush_) flush_();
    platform_.control.pause(200);
    platform_.keyboard.flushKeys();
    platform_.keyboard.readKey();
    write("\r\n");
  }
  if (flush_) flush_();
  platform_.control.exitProcess(0);
  __builtin_unreachable();
}

}  // namespace tw
