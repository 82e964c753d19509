// Error numbers, raising, the one trap, the untrapped report and the program's end.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>
#if __has_include(<source_location>)
#include <source_location>
#endif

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

using ErrorNumber = int16_t;

// Fatal conditions that no trap catches; stored as the current error, above 255.
enum FatalCondition : int16_t {
  fatalStringSpaceCorrupt = 256,
  fatalOutOfStackSpace = 257,
  fatalBreak = 258,
};

// The message of an error number ("Unprintable error" for a number without one).
std::string_view errorMessage(int number);

// Thrown by raiseError to reach the trap at the program's main level, or prompted input while it
// converts a typed value. Nothing else catches it.
struct RaisedError {
  ErrorNumber number;
};

class Errors {
 public:
  explicit Errors(Platform& platform);

  // Installs the handler that a trapped error runs; an empty handler disarms the trap.
  void armErrorTrap(std::function<void()> handler);

  // Runs `body`; a trapped error abandons it and runs the handler, which must not return.
  void runTrapped(const std::function<void()>& body);

  [[noreturn]] void raiseError(ErrorNumber number,
                               SourceLocation where = SourceLocation::current());

  ErrorNumber errorNumber() const { return currentError_; }
  int32_t errorLine() const { return 0; }

  // A service's step that ends a statement with a channel selected; also run when an error cuts
  // the statement short.
  void registerStatementEndHook(std::function<void()> hook);
  void runStatementEndHooks();
  // Run in registration order when the program ends, whichever way.
  void registerTerminationHook(std::function<void()> hook);

  // While set, raised errors go straight to prompted input instead of the trap.
  void setConverting(bool converting) { converting_ = converting; }
  bool converting() const { return converting_; }

  // Where the untrapped report, "*Break*" and the return prompt are written; the console puts
  // its teletype here when standard output is the screen. Defaults to standard output.
  void setReportWriter(std::function<void(uint8_t)> writer);
  // Called at every flush point of the program's end (the screen is presented).
  void setFlushHook(std::function<void()> flush);

  // The normal end: current error 0, termination hooks, exit status 0.
  [[noreturn]] void endProgram();
  // "*Break*" at the current position, then the end with the return prompt.
  [[noreturn]] void breakStop();
  // An untrappable failure ("String space corrupt", "Out of stack space").
  [[noreturn]] void fatalError(FatalCondition condition,
                               SourceLocation where = SourceLocation::current());

  // The error location of the report: two groups of four hex digits naming the raising site.
  static std::string locationText(const SourceLocation& where);

  bool handlerActive() const { return handlerActive_; }

 private:
  [[noreturn]] void reportUntrapped(const SourceLocation& where);
  [[noreturn]] void finish();
  void write(std::string_view text);

  Platform& platform_;
  std::function<void()> handler_;                        // the trap, or empty
  bool handlerActive_ = false;                           // set on entering the handler, for good
  bool converting_ = false;                              // prompted input is converting a value
  bool ending_ = false;                                  // the program's end is under way
  ErrorNumber currentError_ = 0;                         // 0 until the first error
  std::vector<std::function<void()>> statementEndHooks_;  // in registration order
  std::vector<std::function<void()>> terminationHooks_;   // in registration order
  std::function<void(uint8_t)> reportWriter_;            // where report text goes
  std::function<void()> flush_;                          // presents the screen
};

}  // namespace tw
