// End-to-end test harness: runs the real program in a pseudo-terminal and reads its screen back
// through libvterm, a real terminal emulator, so that tests see what a user would see.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace tw::e2e {

using std::chrono::milliseconds;

// How long a wait lasts before a test gives up; generous, since a loaded CI machine is slow.
inline constexpr milliseconds defaultTimeout{10000};

// The bytes terminals send for some keys, for `Session::send`.
namespace keys {
inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view escape = "\x1b";
inline constexpr std::string_view backspace = "\x7f";
inline constexpr std::string_view tab = "\t";
inline constexpr std::string_view up = "\x1b[A";
inline constexpr std::string_view down = "\x1b[B";
inline constexpr std::string_view right = "\x1b[C";
inline constexpr std::string_view left = "\x1b[D";
inline constexpr std::string_view home = "\x1b[H";
inline constexpr std::string_view end = "\x1b[F";
inline constexpr std::string_view insert = "\x1b[2~";
inline constexpr std::string_view del = "\x1b[3~";
inline constexpr std::string_view f1 = "\x1bOP";
inline constexpr std::string_view ctrlLeft = "\x1b[1;5D";
inline constexpr std::string_view ctrlRight = "\x1b[1;5C";
inline constexpr std::string_view ctrlC = "\x03";
}  // namespace keys

// A fresh directory under the system's temporary directory, removed with everything in it.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Waits until `condition` holds, for a condition that nothing tells of (a tmux pane, a print
// spooler's queue): it is looked at again every `lookAgain`. False after `timeout`.
bool eventually(const std::function<bool()>& condition, milliseconds lookAgain,
                milliseconds timeout = defaultTimeout);

// The whole content of a file as bytes; empty when it cannot be read.
std::string readFileBytes(const std::filesystem::path& path);

// How to start the program.
struct Options {
  std::string binary;                  // program to run
  std::vector<std::string> arguments;  // after argv[0]
  int rows = 25;
  int columns = 80;
  std::filesystem::path workingDirectory;  // empty: the test's own
  // Environment changes over the test's own environment: a value sets the variable, nullopt
  // removes it. By default TERM is xterm-256color, the locale C.UTF-8 and COMSPEC unset.
  std::map<std::string, std::optional<std::string>> environment;
  std::filesystem::path standardInput;   // empty: the terminal; else read from this file
  std::filesystem::path standardOutput;  // empty: the terminal; else written to this file
  std::filesystem::path standardError;   // empty: the terminal; else written to this file
  std::string terminalSetup;  // what the terminal was sent before the program (the user's settings)
  std::optional<int> user;    // run as this user id (and group id), for a start as root
  bool answersStatusRequests = true;  // the emulator answers DECRQSS (the cursor's shape)
  bool answersQuestions = true;       // the emulator answers anything at all
  // How late the emulator's answers reach the program, as over a slow line: the n-th answer
  // `answerDelays[n]` after the question came (the last delay for any later one). Empty: at once.
  std::vector<milliseconds> answerDelays;
  // Answers wait until the test gives them (Session::giveAnswer), however long that is.
  bool answersHeld = false;
  // Where given: a file that holds how many delayed or held answers have been given, rewritten
  // just before each is written to the program, so that a child program can tell.
  std::filesystem::path answersGivenFile;
};

// How the program ended.
struct ExitStatus {
  bool exited = false;  // ended by exit(); otherwise killed by `signal`
  int code = 0;
  int signal = 0;
};

enum class CursorShape { block, underline, bar };

// What one cell of the terminal shows.
struct CellView {
  std::string glyph;    // UTF-8; a blank for an empty cell
  int foreground = -1;  // PC colour number 0..15, -1 for the terminal's default
  int background = -1;  // PC colour number 0..7, -1 for the terminal's default
  bool bold = false;
  bool blink = false;
};

// Where the cursor is and how it looks.
struct CursorView {
  int row = 1;  // 1-based, like the program's own rows and columns
  int column = 1;
  bool visible = true;
  CursorShape shape = CursorShape::block;
  bool blinking = true;
};

// The modes of the pseudo-terminal (its termios flags and control characters).
struct TerminalModes {
  unsigned inputFlags = 0;
  unsigned outputFlags = 0;
  unsigned controlFlags = 0;
  unsigned localFlags = 0;
  std::vector<unsigned char> controlCharacters;
  bool operator==(const TerminalModes&) const = default;
};
// The modes in words, for failure messages.
std::string describeModes(const TerminalModes& modes);

// One run of the program in its own pseudo-terminal.
class Session {
 public:
  explicit Session(Options options);
  // Kills the program if it still runs.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts the program; the terminal modes at this moment are `initialModes`.
  void start();

  // Writes bytes to the terminal as if typed.
  void send(std::string_view bytes);
  // Sends a signal to the program.
  void signal(int number);
  // Gives the terminal a new size, as a window resize does: the emulator takes the size and
  // the kernel sends the program SIGWINCH.
  void resize(int rows, int columns);

  // Reads what the program wrote, for at most `wait`.
  void pump(milliseconds wait = milliseconds{0});
  // Pumps until `condition` holds; false after the timeout.
  bool waitUntil(const std::function<bool()>& condition, milliseconds timeout = defaultTimeout);
  // Waits until `text` stands at `row`, `column` (1-based).
  bool waitForText(std::string_view text, int row, int column,
                   milliseconds timeout = defaultTimeout);
  // Waits until `text` stands anywhere on the screen (within one row).
  bool waitForTextAnywhere(std::string_view text, milliseconds timeout = defaultTimeout);
  // Waits for the program to end; nullopt after the timeout.
  std::optional<ExitStatus> waitForExit(milliseconds timeout = defaultTimeout);

  // The text of a row, one glyph per column, blanks included.
  std::string rowText(int row);
  // The text of `length` cells from `row`, `column`.
  std::string textAt(int row, int column, int length);
  // The whole screen, rows joined by newlines, for failure messages.
  std::string screenText();
  CellView cell(int row, int column);
  CursorView cursor();
  int bellCount() const { return bells_; }

  // The bytes the terminal would send now for a libvterm key (VTERM_KEY_*): in keypad-transmit
  // mode the cursor and keypad keys send their application strings.
  std::string keyBytes(int key);
  // Writes bytes to the terminal as whatever runs after the program would (a shell's prompt).
  void feedTerminal(std::string_view bytes);

  // Gives the program the oldest answer the emulator made and holds (Options::answersHeld);
  // false when none is held.
  bool giveAnswer();
  // How many answers the emulator holds back now, and how many it has given late.
  size_t answersWaiting() const { return lateAnswers_.size(); }
  size_t answersGiven() const { return answersGiven_; }
  // Whether the program sleeps in its key wait: poll (or ppoll) on the terminal and the wake-up
  // with no time limit. A screen already drawn does not mean the program got there.
  bool sleepsInKeyWait() const;

  // Everything the program wrote to the terminal.
  const std::string& rawOutput() const { return raw_; }
  // The terminal's modes before the program started, and now.
  const TerminalModes& initialModes() const { return initialModes_; }
  TerminalModes currentModes() const;
  bool running() const { return !status_.has_value() && pid_ > 0; }
  const std::filesystem::path& workingDirectory() const { return options_.workingDirectory; }
  // The processes alive in the program's session (the program, its children and theirs).
  std::vector<int> sessionProcesses() const;
  int pid() const { return pid_; }

 private:
  friend struct SessionCallbacks;
  // Reaps the program if it has ended.
  void checkExit();

  Options options_;
  int master_ = -1;  // our side of the pseudo-terminal
  int slave_ = -1;   // kept open so the modes can be read after the program ends
  int pid_ = -1;
  std::optional<ExitStatus> status_;
  TerminalModes initialModes_;
  std::string raw_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  bool cursorVisible_ = true;
  bool cursorBlinking_ = true;
  CursorShape cursorShape_ = CursorShape::block;
  int bells_ = 0;
  // Writes bytes to the program as the terminal's input.
  void writeToProgram(const char* bytes, size_t length);
  // Writes the late answers whose time has come.
  void giveDueAnswers();

  bool droppingAnswer_ = false;        // an unanswered status request's answer is being dropped
  std::string* keyCapture_ = nullptr;  // where the emulator's answers go instead of the program
  bool typing_ = false;                // the bytes written are typed keys, not answers
  // An answer the emulator made that reaches the program later.
  struct LateAnswer {
    std::string bytes;
    std::chrono::steady_clock::time_point due;  // when it is given, unless held
  };
  std::vector<LateAnswer> lateAnswers_;  // oldest first
  size_t answersMade_ = 0;               // answers the emulator made that were held back
  size_t answersGiven_ = 0;              // of them, those given to the program
};

}  // namespace tw::e2e
