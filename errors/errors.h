// Raising an error, the one trap, the untrapped report and the program's end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#if __has_include(<source_location>)
#include <source_location>
#endif

#include "errors/error_numbers.h"
#include "platform/platform.h"

namespace tw {

// The site that raised an error. clang's front end with this standard library lacks
// std::source_location, so the same information is taken from the builtins there.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) {
    SourceLocation where;
    where.file_ = file;
    where.line_ = line;
    where.column_ = column;
    return where;
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
  constexpr unsigned column() const { return column_; }

 private:
  const char* file_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};
#endif

// Thrown by raiseError to reach the trap at the program's main level, or prompted input while it
// converts a typed value. Nothing else catches it.
struct RaisedError {
  ErrorNumber number;
};

// How a run under the trap came to its end, as the program's top loop takes it.
enum class RunEnd : uint8_t {
  finished,    // the body returned
  handled,     // a trapped error ran the handler, which returned
  terminate,   // a wait answered a terminate request (SIGTERM, SIGHUP, the terminal gone)
  breakStop,   // Ctrl+C typed, or a wait answered a break request (SIGINT)
  endOfInput,  // redirected standard input ended at a key wait
  untrapped,   // an untrapped error or a fatal condition was reported
};

// Carries a run's end from where it was seen (a wait's answer, the untrapped report) up to the
// program's top loop, unwinding everything between; only runTrapped catches it.
struct ProgramEnd {
  RunEnd reason;
};

// The run's end that a wait's answer asks for: a stop request or the end of redirected input.
RunEnd runEndFor(WaitEnd end);

// The services above the error machinery that a raise and the program's end must reach. The
// program makes these links once, where it puts its parts together; any may be left empty.
struct ErrorLinks {
  // Ends the statement in progress, as its own end would: a channel selection is released and a
  // selected device flushed. A failure there is raised in place of the first error.
  std::function<void()> endStatement = nullptr;
  // Closes every channel; run once when the program ends, whichever way.
  std::function<void()> closeAllChannels = nullptr;
  // Where the untrapped report, "*Break*" and the return prompt are written, a byte at a time;
  // empty: standard output.
  std::function<void(uint8_t)> writeReport = nullptr;
  // Brings the host display up to date (a flush point of the program's end).
  std::function<void()> presentScreen = nullptr;
};

class Errors {
 public:
  explicit Errors(Platform& platform);

  // Makes the links to the services above; done once, by the program.
  void link(ErrorLinks links) { links_ = std::move(links); }

  // Installs the handler that a trapped error runs; an empty handler disarms the trap.
  void armErrorTrap(std::function<void()> handler);

  // Runs `body` and says how it came to its end: it returned, or a trapped error abandoned it
  // and ran the handler, or the run's end unwound it (a stop request, the end of input, an
  // untrapped error). Memory running out anywhere in `body` is raised as "Out of memory" like
  // any other error.
  RunEnd runTrapped(const std::function<void()>& body);

  [[noreturn]] void raiseError(ErrorNumber number,
                               SourceLocation where = SourceLocation::current());

  ErrorNumber errorNumber() const { return currentError_; }
  // The program numbers none of its lines, so no error has a line number to report.
  int32_t errorLine() const { return 0; }

  // While set, raised errors go straight to prompted input instead of the trap.
  void setConverting(bool converting) { converting_ = converting; }
  bool converting() const { return converting_; }

  // Abandons everything up to the top loop, which ends the run for `reason`.
  [[noreturn]] void stopRun(RunEnd reason) { throw ProgramEnd{reason}; }
  // An untrappable failure ("String space corrupt", "Out of stack space"): the report, then the
  // run's end.
  [[noreturn]] void fatalError(ErrorNumber condition,
                               SourceLocation where = SourceLocation::current());

  // The program's end, run once by the top loop, and the exit status it gives. A break writes
  // "*Break*"; the channels are closed; after an error or a break the return prompt waits for a
  // key; the screen is brought up to date. `terminate` here is a stop request that came while the
  // exit path ran, and the end is a normal one. A stop request answered at the return prompt ends
  // it at once.
  int finishProgram(RunEnd end);

  // The error location of the report: two groups of four hex digits naming the raising site.
  static std::string locationText(const SourceLocation& where);

  bool handlerActive() const { return handlerActive_; }

 private:
  [[noreturn]] void reportUntrapped(const SourceLocation& where);
  // The return prompt after an error or a break; false when a stop request cut it short.
  bool returnPrompt();
  void write(std::string_view text);

  Platform& platform_;
  ErrorLinks links_;                              // the services above, linked by the program
  std::function<void()> handler_;                 // the trap, or empty
  bool handlerActive_ = false;                    // set on entering the handler, for good
  bool converting_ = false;                       // prompted input is converting a value
  ErrorNumber currentError_ = ErrorNumber::none;  // none until the first error
};

}  // namespace tw
