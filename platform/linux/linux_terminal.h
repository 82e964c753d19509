// The controlling terminal of a Linux host: the screen drawn on it, its modes, and handing it
// to a child program. Every way out puts the terminal back as it was found.
#pragma once

#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/linux/console_handover.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_frame.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_settings.h"

namespace tw {

// The screen on /dev/tty, its modes, and handing it to a child program.
class LinuxTerminal : public TerminalService, public ConsoleHandover {
 public:
  // Installs the signal handlers, opens the controlling terminal and takes its modes. Without a
  // controlling terminal standard input and output serve when they are one terminal; a batch run
  // (neither of them a terminal) never opens one and keeps its screen in memory only; any other
  // run without a terminal is refused.
  LinuxTerminal();
  ~LinuxTerminal() override;
  LinuxTerminal(const LinuxTerminal&) = delete;
  LinuxTerminal& operator=(const LinuxTerminal&) = delete;

  void present(const ScreenImage& image, const ScreenChanges& changes) override;
  bool presentLater() override;
  void setImageSource(ImageSource source) override;
  void bell() override;
  std::pair<int, int> startCursor() override;

  void releaseConsole() override;
  void retakeConsole() override;
  int foregroundTerminal() override;
  int liveOutputTerminal() override;
  void showChildOutput(const uint8_t* bytes, size_t count) override;
  // Whether the screen's output is the terminal, so that a child's output belongs on it too.
  void setOutputIsTerminal(bool terminal) { outputIsTerminal_ = terminal; }

  // Whether the run needs a terminal and none could be had: the host refuses to start.
  bool refused() const { return refused_; }
  // The terminal's file descriptor, or -1 in a batch run.
  int fd() const { return fd_; }
  // Stops drawing on a terminal that has hung up.
  void hangUp();
  // After something else wrote on descriptor `fd` (a printer): when it is this terminal, what it
  // shows is no longer known, and the next frame draws the whole screen.
  void writtenOverBy(int fd);
  // Before a wait for keys: takes the terminal back (its modes and a full redraw) after the
  // program was stopped and continued, and draws the last image again in full when the terminal
  // was resized since the last frame.
  void catchUpBeforeWait();
  // How the terminal learns whether input is waiting that the program will take without
  // waiting: while it is, a frame is held back (up to kFrameIntervalMs), since the next image
  // follows at once.
  void setInputWaiting(std::function<bool()> waiting) { inputWaiting_ = std::move(waiting); }
  // Sends the frame held back, if any: the program is about to wait.
  void drawPendingFrame();
  // The longest a frame is held back while input keeps coming.
  static constexpr long long kFrameIntervalMs = 50;
  // The answers the terminal owes to the start-up questions, and what they said: the keyboard's
  // decoder takes them out of the bytes it reads, whenever they come.
  TerminalAnswers& answers() { return answers_; }
  // How the answers are waited for: the keyboard reads the terminal, keeping the keys that come
  // with them, until none is owed or `milliseconds` have passed.
  void setAnswerReader(std::function<void(long long milliseconds)> reader) {
    answerReader_ = std::move(reader);
  }
  // Waits, within what is left of kAnswerWaitMs for the whole run, for the answers still owed:
  // before a child program starts, which would take them for typed bytes, before the cursor
  // first shows (its shape may change only once the terminal has said it), and at the end. A
  // terminal that never answers holds the program no longer than that, once.
  void awaitAnswers();
  // How long the program waits, in all, for the answers to its start-up questions.
  static constexpr long long kAnswerWaitMs = 500;
  // Puts the terminal back as found at the end: cursor at the start of a fresh line below the
  // program's screen, the terminal's own colours from there down, the cursor's shape and colour,
  // the keypad and the modes as they were. Safe to call more than once.
  void restore();

 private:
  // Finds the terminal to draw on and takes its modes at start into saved_; fd_ stays -1 when
  // there is none.
  void openTerminal();
  // Writes all of `bytes` to the terminal in one write where the terminal takes them; false when
  // it stopped taking them and a stop request came (or the end's grace ran out).
  bool send(const std::string& bytes);
  // Switches the program's own modes on (raw input, meta sends escape, hidden cursor); `after`
  // goes out in the same write.
  void takeModes(const std::string& after = {});
  // Whether an image that is followed at once by the next may be held back once more: until
  // kFrameIntervalMs have passed since the first one held.
  bool holdBack();
  // Whether a frame now would be held back: input is at hand and holdBack allows it.
  bool mayHoldBack();
  // Takes the image that presentLater told of from the source into last_.
  void takeLaterImage();
  // Keeps `image` as the last one presented.
  void keepImage(const ScreenImage& image);
  // The last image presented: last_, or, after a frame the terminal took, the state's own copy
  // of it, so that a frame sent at once copies no image.
  const ScreenImage& lastImage() const { return lastShown_ ? frame_.shown : last_; }
  // Copies the last image (or the one presentLater told of) into last_ before the state's copy
  // changes other than by a frame.
  void keepLastImage();
  // Sends the frame that brings the terminal up to `image`.
  void sendFrame(const ScreenImage& image);
  // Reads the terminal's size, falling back on 25x80.
  void readSize();
  // The questions for the terminal's cursor shape and position, to be sent; their answers are
  // owed from then on.
  std::string startQuestions();
  // Takes what the answers that have come said: the cursor's shape, given back at the end, may
  // change from now on.
  void applyAnswers();

  int fd_ = -1;                               // the terminal, or -1
  bool ownsDescriptor_ = true;                // fd_ was opened here, not borrowed
  bool refused_ = false;                      // a terminal was needed and none was found
  termios saved_{};                           // the modes found at start
  TerminalGeometry geometry_;                 // the terminal's size and character set
  FrameState frame_;                          // what the terminal shows
  std::string frameBytes_;                    // the last frame's bytes, kept for its room
  ScreenImage last_;                          // the last image presented, for redraws, unless
                                              // lastShown_
  bool lastShown_ = false;                    // the last image is frame_.shown, which the last
                                              // frame brought the terminal up to
  bool presented_ = false;                    // whether last_ holds an image
  bool framePending_ = false;                 // last_ has not been sent yet
  bool imageLater_ = false;                   // the pending image is the source's, not last_
  bool declinedNow_ = false;                  // presentLater declined the image about to be
                                              // presented
  ImageSource imageSource_;                   // the screen's image, put in order
  ScreenChanges changes_;                     // how the last image presented differs from the
                                              // one the last frame drew
  unsigned heldFrames_ = 0;                   // images held back since the last frame sent
  long long holdingSinceMs_ = 0;              // monotonic ms when the first of them was held
  std::function<bool()> inputWaiting_;        // whether the next input is already at hand
  std::optional<std::pair<int, int>> start_;  // the cursor found at start
  std::string shapeBack_;                     // gives the cursor the shape it had; empty: the
                                              // shape was never changed
  std::optional<CursorColour> cursorColour_;  // the cursor's colour while the program runs
  std::string settingsBack_;                  // gives the keypad and the cursor's colour back
  bool outputIsTerminal_ = true;              // standard output is the terminal
  bool childWrote_ = false;                   // a child's output went to the terminal since the
                                              // console was released
  bool childScreen_ = false;                  // the terminal shows what the last child left
  std::optional<ScreenImage> childImage_;     // the console's screen just after that child
  TerminalAnswers answers_;                   // the answers owed, and what they said
  bool shapeApplied_ = false;                 // the shape's answer has been taken
  std::function<void(long long)> answerReader_;  // reads the terminal for the answers owed
  long long answerWaitLeftMs_ = 0;            // how much longer they are waited for
};

}  // namespace tw
