#include "errors/errors.h"

#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

namespace tw {

namespace {

constexpr std::string_view moduleName = "TWS     ";

// The trap's way back to the program's main level.
struct TrapEntry {};

}  // namespace

Errors::Errors(Platform& platform) : platform_(platform) {}

void Errors::armErrorTrap(std::function<void()> handler) {
  handler_ = std::move(handler);
}

void Errors::runTrapped(const std::function<void()>& body) {
  try {
    try {
      body();
    } catch (const std::bad_alloc&) {
      raiseError(ErrorNumber::outOfMemory);
    }
  } catch (const TrapEntry&) {
    // The failed step is abandoned for good; from here on nothing is trapped.
    handlerActive_ = true;
    try {
      handler_();
    } catch (const std::bad_alloc&) {
      raiseError(ErrorNumber::outOfMemory);
    }
    // A handler that returns leaves the program nowhere to go but its end.
    endProgram();
  }
}

void Errors::raiseError(ErrorNumber number, SourceLocation where) {
  if (converting_) throw RaisedError{number};
  currentError_ = number;
  // A statement end that fails raises its own error in place of this one.
  if (links_.endStatement) links_.endStatement();
  if (handler_ && !handlerActive_ && isTrappable(number)) throw TrapEntry{};
  reportUntrapped(where);
}

void Errors::write(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    if (links_.writeReport)
      links_.writeReport(byte);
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
  bool located = isTrappable(currentError_) || currentError_ == ErrorNumber::stringSpaceCorrupt ||
                 currentError_ == ErrorNumber::outOfStackSpace;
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

void Errors::fatalError(ErrorNumber condition, SourceLocation where) {
  currentError_ = condition;
  reportUntrapped(where);
}

void Errors::breakStop() {
  // A break while the program is already ending (at its return prompt) ends it at once.
  if (ending_) platform_.control.exitProcess(0);
  platform_.keyboard.flushKeys();
  currentError_ = ErrorNumber::breakStop;
  write("*Break*");
  finish();
}

void Errors::endProgram() {
  // A second end while the first is under way (a stop request at the return prompt) is at once.
  if (ending_) platform_.control.exitProcess(0);
  currentError_ = ErrorNumber::none;
  finish();
}

void Errors::finish() {
  ending_ = true;
  handler_ = nullptr;
  // The close runs once, and a failure in it must not start the end again.
  if (auto closeAll = std::exchange(links_.closeAllChannels, nullptr)) {
    try {
      closeAll();
    } catch (const RaisedError&) {
    }
  }
  if (currentError_ != ErrorNumber::none && platform_.handles.inputIsConsole() &&
      platform_.handles.outputIsConsole()) {
    write("\r\n");
    write("Hit any key to return to system");
    if (links_.presentScreen) links_.presentScreen();
    platform_.control.pause(200);
    platform_.keyboard.flushKeys();
    platform_.keyboard.readKey();
    write("\r\n");
  }
  if (links_.presentScreen) links_.presentScreen();
  platform_.control.exitProcess(0);
  __builtin_unreachable();
}

}  // namespace tw
