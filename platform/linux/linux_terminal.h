// The controlling terminal of a Linux host: the screen drawn on it, the keys read from it,
// standard input and output, the program's end, and the signals that stop the program from
// outside. Every way out puts the terminal back as it was found.
#pragma once

#include <termios.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/linux/console_handover.h"
#include "platform/linux/key_decoder.h"
#include "platform/linux/terminal_frame.h"
#include "platform/platform.h"

namespace tw {

// The screen on /dev/tty, its modes, and handing it to a child program.
class LinuxTerminal : public TerminalService, public ConsoleHandover {
 public:
  // Opens the controlling terminal, takes its modes and installs the signal handlers. Without a
  // controlling terminal the screen lives in memory only.
  LinuxTerminal();
  ~LinuxTerminal() override;
  LinuxTerminal(const LinuxTerminal&) = delete;
  LinuxTerminal& operator=(const LinuxTerminal&) = delete;

  void present(const ScreenImage& image) override;
  void bell() override;
  std::pair<int, int> startCursor() override;

  void releaseConsole() override;
  void retakeConsole() override;

  // The terminal's file descriptor, or -1 in a batch run.
  int fd() const { return fd_; }
  // Stops drawing on a terminal that has hung up.
  void hangUp();
  // Draws the last image again in full when the terminal was resized since the last frame.
  void redrawIfResized();
  // Key bytes that arrived while the terminal was asked for its cursor.
  std::string takeEarlyInput();
  // Puts the terminal back as found: cursor at the program's cursor in its normal shape,
  // colours and modes as they were. Safe to call more than once.
  void restore();

 private:
  // Writes all of `bytes` to the terminal in one write where the terminal takes them.
  void send(const std::string& bytes);
  // Switches the program's own modes on (raw input, meta sends escape, hidden cursor).
  void takeModes();
  // Sends the frame that brings the terminal up to `image`.
  void sendFrame(const ScreenImage& image);
  // Reads the terminal's size, falling back on 25x80.
  void readSize();

  int fd_ = -1;                               // /dev/tty, or -1
  termios saved_{};                           // the modes found at start
  TerminalGeometry geometry_;                 // the terminal's size and character set
  FrameState frame_;                          // what the terminal shows
  ScreenImage last_;                          // the last image presented, for redraws
  bool presented_ = false;                    // whether last_ holds an image
  bool framePending_ = false;                 // last_ is a blank first frame not yet sent
  std::optional<std::pair<int, int>> start_;  // the cursor found at start
  std::string earlyInput_;                    // key bytes read while asking for the cursor
};

// Program end, the pause, and the stop requests that signals leave behind.
class LinuxControl : public ProgramControl {
 public:
  explicit LinuxControl(LinuxTerminal& terminal);

  [[noreturn]] void exitProcess(int status) override;
  void pause(int milliseconds) override;
  void setStopRequests(std::function<void()> terminate, std::function<void()> interrupt) override;

  // Runs the stop requests that arrived since the last call (SIGTERM and SIGHUP end the program,
  // SIGINT breaks it). Called from every wait for input.
  void serviceStopRequests();
  // A descriptor that becomes readable when a signal arrives, for poll().
  int wakeFd() const;
  // Drains the wake-up descriptor after poll() found it readable.
  void clearWake();
  // Asks for the program's end as SIGHUP does (the terminal has gone).
  void requestTermination();
  // How buffered standard output is written out: before every wait for a key and at the end.
  void setOutputFlush(std::function<void()> flush) { outputFlush_ = std::move(flush); }
  void flushOutput() {
    if (outputFlush_) outputFlush_();
  }

 private:
  LinuxTerminal& terminal_;
  std::function<void()> outputFlush_;
  std::function<void()> terminate_;
  std::function<void()> interrupt_;
};

// The keyboard behind the terminal: bytes decoded to key words.
class LinuxKeyboard : public KeyboardService {
 public:
  LinuxKeyboard(LinuxTerminal& terminal, LinuxControl& control);

  std::optional<KeyWord> peekKey() override;
  KeyWord readKey() override;
  void flushKeys() override;

 private:
  // Waits up to `milliseconds` (-1: without end) for terminal bytes or a signal, and decodes
  // what came. A lone Esc becomes Esc once nothing followed it for a while.
  void pump(int milliseconds);
  // Moves the decoded key words into the queue.
  void collect();

  LinuxTerminal& terminal_;
  LinuxControl& control_;
  KeyDecoder decoder_;
  std::deque<KeyWord> queue_;   // decoded key words not yet taken
  long long lastByteTime_ = 0;  // monotonic ms of the last byte received
  bool lastPeekEmpty_ = false;  // the previous peek found nothing and no key was read since
};

// Standard input and output, with Linux line ends adapted on input.
class LinuxHandles : public StandardHandles {
 public:
  explicit LinuxHandles(LinuxControl& control);

  bool inputIsConsole() override { return inputIsConsole_; }
  bool outputIsConsole() override { return outputIsConsole_; }
  int readInputByte() override;
  void writeOutput(const uint8_t* bytes, size_t count) override;
  // Writes out what writeOutput holds.
  void flushOutput();

 private:
  LinuxControl& control_;
  bool inputIsConsole_;
  bool outputIsConsole_;
  LineEndAdapter lineEnds_;  // LF and CR LF to CR
  bool inputEnded_ = false;  // end of input seen
  std::string pendingOutput_; // standard output not yet written
};

}  // namespace tw
