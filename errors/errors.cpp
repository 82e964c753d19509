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

RunEnd runEndFor(WaitEnd end) {
  switch (end) {
    case WaitEnd::breakRequested:
      return RunEnd::breakStop;
    case WaitEnd::endOfInput:
      return RunEnd::endOfInput;
    default:
      return RunEnd::terminate;
  }
}

Errors::Errors(Platform& platform) : platform_(platform) {}

void Errors::armErrorTrap(std::function<void()> handler) {
  handler_ = std::move(handler);
}

RunEnd Errors::runTrapped(const std::function<void()>& body) {
  try {
    try {
      try {
        body();
        return RunEnd::finished;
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
      return RunEnd::handled;
    }
  } catch (const ProgramEnd& end) {
    return end.reason;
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
  stopRun(RunEnd::untrapped);
}

void Errors::fatalError(ErrorNumber condition, SourceLocation where) {
  currentError_ = condition;
  reportUntrapped(where);
}

int Errors::finishProgram(RunEnd end) {
  handler_ = nullptr;
  if (end == RunEnd::breakStop) {
    platform_.keyboard.flushKeys();
    currentError_ = ErrorNumber::breakStop;
    write("*Break*");
  } else if (end != RunEnd::untrapped) {
    currentError_ = ErrorNumber::none;
  }
  // The close runs once. An error in it has written its report, and the end goes on; a device
  // that a stop request cut short is closed already, and the close goes on with the others.
  if (auto closeAll = std::exchange(links_.closeAllChannels, nullptr)) {
    // Each stop that cuts the close short has closed one channel; there are at most 255.
    bool closing = true;
    for (int round = 0; closing && round < 256; ++round) {
      closing = false;
      try {
        closeAll();
      } catch (const RaisedError&) {
      } catch (const ProgramEnd& end) {
        closing = end.reason != RunEnd::untrapped;
      }
    }
  }
  // A request that came meanwhile has been seen by the close; the return prompt waits anew.
  platform_.control.acceptStopRequest();
  if (currentError_ != ErrorNumber::none && platform_.handles.inputIsConsole() &&
      platform_.handles.outputIsConsole() && !returnPrompt())
    return 0;
  if (links_.presentScreen) links_.presentScreen();
  return 0;
}

bool Errors::returnPrompt() {
  write("\r\n");
  write("Hit any key to return to system");
  if (links_.presentScreen) links_.presentScreen();
  if (isStopRequest(platform_.control.pause(200))) return false;
  platform_.keyboard.flushKeys();
  if (isStopRequest(platform_.keyboard.readKey().end)) return false;
  write("\r\n");
  return true;
}

}  // namespace tw
