// The controlling terminal: raw modes, frames, the cursor question and the way back.
#include "platform/linux/linux_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "platform/linux/child_processes.h"
#include "platform/linux/locale_keys.h"
#include "platform/linux/polled_write.h"
#include "platform/linux/signals.h"
#include "platform/linux/system_calls.h"
#include "platform/linux/terminfo.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_settings.h"

namespace tw {
namespace {

// How many images in a row are held back between two looks at the clock.
constexpr unsigned kHeldFramesPerClockLook = 16;

// What the program switches on: meta sends escape, with the user's own setting saved first so the
// end can put it back, and the cursor hidden.
constexpr char kTakeModes[] = "\x1b[?1036s\x1b[?1036h\x1b[?25l";
// What the end gives back after the cursor's shape: the cursor shown, meta sends escape as the
// user had it.
constexpr char kGiveModesBack[] = "\x1b[?25h\x1b[?1036r";
// The Linux console's own cursor size escape for its normal cursor.
constexpr char kLinuxConsoleNormalCursor[] = "\x1b[?0c";
// The questions at start: the cursor's shape (DECRQSS for DECSCUSR), then its position. The
// terminal answers in order, so the position's answer ends the wait for both.
constexpr char kCursorShapeQuestion[] = "\x1bP$q q\x1b\\";
constexpr char kCursorPositionQuestion[] = "\x1b[6n";

// The escape that gives the cursor the shape `shape` the terminal reported (DECSCUSR).
std::string cursorShapeEscape(int shape) {
  return "\x1b[" + std::to_string(shape) + " q";
}

// The escapes the end sends after the colours and the erase: `shapeBack` gives the cursor its
// shape back (empty: it was never changed), `settingsBack` the keypad and the cursor's colour.
std::string releaseEscapes(const std::string& shapeBack, const std::string& settingsBack) {
  return shapeBack + kGiveModesBack + settingsBack;
}

// The release escapes where a signal handler reaches them: two buffers, so that the one in use
// is never the one being written, each made once at start as large as the longest release the
// run can set (any reported shape's), so no string is ever cut.
struct ReleaseBuffers {
  std::unique_ptr<char[]> buffers[2];
  size_t capacity = 0;  // bytes of each buffer, the terminating zero included
  int inUse = 0;        // the buffer the record points at
};
ReleaseBuffers releaseBuffers;

// Makes the buffers for a run whose releases are `first` and, later perhaps, one with a reported
// shape and the same `settingsBack`; points the record at `first`.
void makeReleaseBuffers(const std::string& settingsBack, const std::string& first) {
  terminalRestoreRecord().release = nullptr;
  size_t longestShape =
      releaseEscapes(cursorShapeEscape(std::numeric_limits<int>::min()), settingsBack).size();
  releaseBuffers.capacity = std::max(first.size(), longestShape) + 1;
  for (std::unique_ptr<char[]>& buffer : releaseBuffers.buffers)
    buffer = std::make_unique<char[]>(releaseBuffers.capacity);
  std::memcpy(releaseBuffers.buffers[0].get(), first.c_str(), first.size() + 1);
  releaseBuffers.inUse = 0;
  terminalRestoreRecord().release = releaseBuffers.buffers[0].get();
}

// Puts `release` in place of the release in use; it fits by the buffers' making.
void setRelease(const std::string& release) {
  if (release.size() >= releaseBuffers.capacity) return;
  char* buffer = releaseBuffers.buffers[1 - releaseBuffers.inUse].get();
  std::memcpy(buffer, release.c_str(), release.size() + 1);
  releaseBuffers.inUse = 1 - releaseBuffers.inUse;
  terminalRestoreRecord().release = buffer;
}

// Whether the user's locale writes characters as UTF-8; a locale that is not installed still
// says what its user wants by its name.
bool localeIsUtf8() {
  const std::optional<std::string>& characterSet = userCharacterSet();
  return characterSet && *characterSet == "UTF-8";
}

// Whether two images have the same cursor.
bool sameCursor(const ScreenImage& a, const ScreenImage& b) {
  return a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn && a.cursor == b.cursor;
}

// Whether two images show the same: the same cells and the same cursor.
bool sameImage(const ScreenImage& a, const ScreenImage& b) {
  return sameCursor(a, b) && std::memcmp(a.cells, b.cells, sizeof a.cells) == 0;
}

// Whether an image shows nothing but blanks on black, which is what an erase draws.
bool isBlankScreen(const ScreenImage& image) {
  return std::all_of(&image.cells[0][0], &image.cells[0][0] + screenRows * screenColumns,
                     [](const Cell& cell) {
                       bool blankCode = cell.code == ' ' || cell.code == 0 || cell.code == 255;
                       return blankCode && (cell.attribute & 0xF0) == 0;
                     });
}

}  // namespace

LinuxTerminal::LinuxTerminal() {
  installSignalHandlers();
  // A pure batch run, both standard handles redirected, leaves the terminal alone: it is not
  // opened, written to or asked anything, and nothing waits for it.
  if (isatty(0) != 1 && isatty(1) != 1) return;
  geometry_.utf8 = localeIsUtf8();
  const char* term = std::getenv("TERM");
  geometry_.linuxConsole = term != nullptr && std::strcmp(term, "linux") == 0;
  geometry_.backColourErase = terminfoEntry().backColourErase;
  // The cursor's shape changes only where it can be given back: the Linux console's normal
  // cursor is known, any other terminal's only once it has answered the question for it.
  geometry_.cursorShapes = geometry_.linuxConsole;
  if (geometry_.linuxConsole) shapeBack_ = kLinuxConsoleNormalCursor;
  const char* colours = std::getenv("COLORFGBG");
  cursorColour_ = cursorColourFor(term != nullptr ? term : "", colours != nullptr ? colours : "");
  TerminalRestoreRecord& record = terminalRestoreRecord();
  settingsBack_ = terminfoEntry().keypadLocal + (cursorColour_ ? cursorColour_->back : "");
  makeReleaseBuffers(settingsBack_, releaseEscapes(shapeBack_, settingsBack_));
  openTerminal();
  if (fd_ < 0) {
    // A run whose keys or screen are a terminal needs one.
    refused_ = true;
    return;
  }
  record.fd = fd_;
  record.saved = saved_;
  record.sharedDescriptor = !ownsDescriptor_;
  // The program's own descriptor is written without blocking, so that its writes are polled
  // with the stop requests; a shared one stays as the caller set it.
  if (ownsDescriptor_) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  // The program keeps the user's output processing, so the frames know what a line feed does.
  geometry_.lineFeedReturns = (saved_.c_oflag & OPOST) != 0 && (saved_.c_oflag & ONLCR) != 0;
  readSize();
  // Asked at once, in the modes' write, and answered while the program starts; the answers
  // are read where they are first needed, so the title does not wait for them.
  takeModes(startQuestions());
}

void LinuxTerminal::openTerminal() {
  /* the controlling terminal? */
  fd_ = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd_ >= 0 && tcgetattr(fd_, &saved_) == 0) return;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  /* else standard input and output, when they are one terminal */
  struct stat input {};
  struct stat output {};
  if (isatty(0) != 1 || isatty(1) != 1 || fstat(0, &input) != 0 || fstat(1, &output) != 0 ||
      input.st_rdev != output.st_rdev)
    return;
  // A descriptor of its own, so that the program's changes to it stay the program's; with no
  // descriptor left to open, standard output itself where it may be read too.
  fd_ = open("/proc/self/fd/1", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0 && (fcntl(1, F_GETFL) & O_ACCMODE) == O_RDWR) {
    fd_ = 1;
    ownsDescriptor_ = false;
  }
  if (fd_ >= 0 && tcgetattr(fd_, &saved_) == 0) return;
  if (fd_ >= 0 && ownsDescriptor_) close(fd_);
  fd_ = -1;
  ownsDescriptor_ = true;
}

LinuxTerminal::~LinuxTerminal() {
  restore();
  if (fd_ >= 0 && ownsDescriptor_) close(fd_);
  terminalRestoreRecord().fd = -1;
}

void LinuxTerminal::takeModes(const std::string& after) {
  termios raw = saved_;
  // No signal keys and no flow control, so Ctrl+C, Ctrl+S and Ctrl+Q arrive as bytes; no echo,
  // no line editing, and CR stays CR. Output processing stays as the user had it.
  raw.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &raw);
  // Keypad-transmit mode: the key strings of the terminal's entry hold only in it.
  std::string modes = kTakeModes + terminfoEntry().keypadTransmit;
  if (cursorColour_) modes += cursorColour_->set;
  send(modes + after);
  frame_.cursorVisible = false;
  terminalRestoreRecord().modesTaken = 1;
}

void LinuxTerminal::readSize() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    geometry_.rows = size.ws_row;
    geometry_.columns = size.ws_col;
  } else {
    geometry_.rows = screenRows;
    geometry_.columns = screenColumns;
  }
}

bool LinuxTerminal::send(const std::string& bytes) {
  if (fd_ < 0 || bytes.empty()) return true;
  // A terminal that takes nothing (a stuck emulator, a line held) holds the program only until
  // a stop request, and only for the grace once the program ends on one.
  int bound = endingOnRequest() ? childGraceMs : -1;
  PolledWrite sent =
      writePolled(fd_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bound);
  return sent.written == bytes.size();
}

bool LinuxTerminal::mayHoldBack() {
  return fd_ >= 0 && presented_ && frame_.cellsKnown && inputWaiting_ && !resizePending() &&
         inputWaiting_() && holdBack();
}

bool LinuxTerminal::presentLater() {
  // The screen's image is neither put in order nor copied for a frame that is only held back.
  if (!imageSource_) return false;
  // A frame this declines is presented at once, and need not be weighed again there.
  if (!mayHoldBack()) {
    declinedNow_ = true;
    return false;
  }
  imageLater_ = true;
  framePending_ = true;
  return true;
}

void LinuxTerminal::setImageSource(ImageSource source) {
  takeLaterImage();
  imageSource_ = std::move(source);
}

void LinuxTerminal::takeLaterImage() {
  if (!imageLater_) return;
  imageLater_ = false;
  keepImage(imageSource_(changes_));
}

void LinuxTerminal::present(const ScreenImage& image, const ScreenChanges& changes) {
  imageLater_ = false;  // this image is the newer
  changes_.add(changes);
  // With input at hand the program goes on at once, and this image is followed by the next:
  // it is only kept, and drawn when the input is used up or after a while if it keeps coming.
  if (!std::exchange(declinedNow_, false) && mayHoldBack()) {
    keepImage(image);
    framePending_ = true;
    return;
  }
  // The key poll flushes before every peek; an unchanged screen should cost next to nothing.
  if (presented_ && !framePending_ && !resizePending() && frame_.cellsKnown && changes_.none() &&
      sameCursor(image, lastImage()))
    return;
  /* does the terminal still show what a child left, the user's typed answers included? The
     console's screen knows the child's text but not those; it is drawn once it has changed. */
  if (childScreen_ && !resizePending()) {
    if (!childImage_) childImage_ = image;
    if (sameImage(image, *childImage_)) {
      keepImage(image);
      presented_ = true;
      return;
    }
  }
  childScreen_ = false;
  childImage_.reset();
  presented_ = true;
  if (fd_ < 0) {
    keepImage(image);
    return;
  }
  /* was the terminal resized? */
  if (takeResize()) {
    readSize();
    send(releaseScrollRegion(frame_));
    frame_.forget();
  }
  // A blank first frame waits for the next frame or the next wait for a key: at start-up the
  // delete command runs between two of them, and the terminal is erased once, not twice.
  if (!frame_.cellsKnown && isBlankScreen(image)) {
    keepImage(image);
    framePending_ = true;
    return;
  }
  sendFrame(image);
}

void LinuxTerminal::keepImage(const ScreenImage& image) {
  if (&image != &last_) last_ = image;
  lastShown_ = false;
}

void LinuxTerminal::keepLastImage() {
  takeLaterImage();
  if (lastShown_) keepImage(frame_.shown);
}

bool LinuxTerminal::holdBack() {
  // The clock is read at the first image held back after a frame and at every
  // kHeldFramesPerClockLook-th one after it, which is soon enough, since images follow one
  // another within microseconds here; a frame sent at once reads no clock.
  if (heldFrames_++ == 0) {
    holdingSinceMs_ = monotonicMs();
    return true;
  }
  return heldFrames_ % kHeldFramesPerClockLook != 0 ||
         monotonicMs() - holdingSinceMs_ < kFrameIntervalMs;
}

void LinuxTerminal::drawPendingFrame() {
  if (!framePending_ || !terminalRestoreRecord().modesTaken) return;
  takeLaterImage();
  sendFrame(last_);
}

void LinuxTerminal::sendFrame(const ScreenImage& image) {
  // A cursor shown may change its shape, which waits for the terminal's answer about it.
  if (image.cursor != CursorShape::hidden) awaitAnswers();
  applyAnswers();
  framePending_ = false;
  heldFrames_ = 0;
  frameBytes_.clear();
  advanceFrame(frameBytes_, frame_, image, changes_, geometry_);
  changes_ = ScreenChanges{};
  // The end's restore learns where the frame leaves the cursor before the frame goes out: a
  // crash that comes once the terminal shows the frame must not put the cursor back above what
  // the frame drew and erase it. Meanwhile a scroll region that either frame sets is reset.
  TerminalRestoreRecord& record = terminalRestoreRecord();
  record.cursorRow = frame_.row;
  record.cursorColumn = frame_.column;
  if (frame_.scrollRegion != 0) record.scrollRegionSet = 1;
  // A frame the terminal did not take all of leaves it showing what nobody knows; the next frame
  // draws it all. One it took leaves the state holding the image itself.
  if (send(frameBytes_)) {
    lastShown_ = true;
  } else {
    keepImage(image);
    frame_.forget();
  }
  record.cursorRow = frame_.row;
  record.cursorColumn = frame_.column;
  record.scrollRegionSet = frame_.scrollRegion != 0;
}

void LinuxTerminal::catchUpBeforeWait() {
  if (takeResume()) {
    // Back from a stop: the shell had the terminal in its own modes meanwhile.
    takeModes();
    keepLastImage();
    frame_.forget();
    childScreen_ = false;
    if (presented_) present(last_, ScreenChanges{});
  }
  if (resizePending() && presented_ && terminalRestoreRecord().modesTaken) {
    keepLastImage();
    present(last_, ScreenChanges{});
  }
}

void LinuxTerminal::bell() {
  send("\a");
}

std::string LinuxTerminal::startQuestions() {
  std::string questions;
  // The Linux console knows no such question and would show it.
  bool askShape = !geometry_.linuxConsole;
  if (askShape) questions = kCursorShapeQuestion;
  questions += kCursorPositionQuestion;
  answers_.asked(askShape);
  answerWaitLeftMs_ = kAnswerWaitMs;
  return questions;
}

void LinuxTerminal::awaitAnswers() {
  if (fd_ >= 0 && answers_.owed() && answerWaitLeftMs_ > 0 && answerReader_ &&
      terminalRestoreRecord().modesTaken) {
    long long before = monotonicMs();
    answerReader_(answerWaitLeftMs_);
    // A wait cut short (a signal) leaves the rest of the time for the next one.
    answerWaitLeftMs_ -= std::max(monotonicMs() - before, 1LL);
  }
  applyAnswers();
}

void LinuxTerminal::applyAnswers() {
  if (!start_ && answers_.position()) {
    auto [row, column] = *answers_.position();
    start_ =
        std::pair<int, int>{std::clamp(row, 1, screenRows), std::clamp(column, 1, screenColumns)};
  }
  if (shapeApplied_ || !answers_.shape()) return;
  shapeApplied_ = true;
  if (answers_.shape()->shape && !geometry_.linuxConsole) {
    shapeBack_ = cursorShapeEscape(*answers_.shape()->shape);
    geometry_.cursorShapes = true;
    setRelease(releaseEscapes(shapeBack_, settingsBack_));
  }
}

std::pair<int, int> LinuxTerminal::startCursor() {
  awaitAnswers();
  if (!start_) start_ = std::pair<int, int>{1, 1};
  return *start_;
}

int LinuxTerminal::foregroundTerminal() {
  return fd_ >= 0 && terminalRestoreRecord().foregroundLent ? fd_ : -1;
}

int LinuxTerminal::liveOutputTerminal() {
  return outputIsTerminal_ ? fd_ : -1;
}

void LinuxTerminal::showChildOutput(const uint8_t* bytes, size_t count) {
  if (fd_ < 0 || count == 0) return;
  send(std::string(reinterpret_cast<const char*>(bytes), count));
  childWrote_ = true;
}

void LinuxTerminal::hangUp() {
  TerminalRestoreRecord& record = terminalRestoreRecord();
  record.modesTaken = 0;
  record.foregroundLent = 0;
  if (fd_ >= 0 && ownsDescriptor_) close(fd_);
  fd_ = -1;
  record.fd = -1;
}

void LinuxTerminal::writtenOverBy(int fd) {
  if (fd_ < 0 || fd < 0 || isatty(fd) != 1) return;
  // The same terminal device, or, through /dev/tty, the terminal of the program's own session.
  struct stat mine {};
  struct stat theirs {};
  bool sameDevice = fstat(fd_, &mine) == 0 && fstat(fd, &theirs) == 0 && S_ISCHR(theirs.st_mode) &&
                    mine.st_rdev == theirs.st_rdev;
  pid_t session = tcgetsid(fd);
  bool sameSession = session != -1 && session == tcgetsid(fd_);
  if (sameDevice || sameSession) {
    keepLastImage();
    frame_.forget();
  }
}

void LinuxTerminal::restore() {
  if (fd_ < 0) return;
  TerminalRestoreRecord& record = terminalRestoreRecord();
  // Answers still on their way would reach the shell as typed text; and the shape answer
  // decides how the cursor is given back.
  awaitAnswers();
  if (framePending_ && record.modesTaken) {
    takeLaterImage();
    sendFrame(last_);
  }
  // A terminal too small for the screen shows the rows answered last, without the notice.
  if (record.modesTaken && presented_ && frame_.cellsKnown && !frame_.notice.empty()) {
    keepLastImage();
    Frame frame = endFrame(frame_, last_, geometry_);
    send(frame.bytes);
    frame_ = frame.state;
  }
  record.cursorRow = frame_.row;
  record.cursorColumn = frame_.column;
  restoreTerminal(TerminalRelease::end);
  // The restore gave the terminal its whole height back as the scroll region.
  frame_.scrollRegion = 0;
}

void LinuxTerminal::releaseConsole() {
  if (fd_ < 0) return;
  // The child would read answers still on their way as typed text.
  awaitAnswers();
  // The terminal is erased when it is taken back anyway.
  framePending_ = false;
  TerminalRestoreRecord& record = terminalRestoreRecord();
  record.cursorRow = frame_.row;
  record.cursorColumn = frame_.column;
  restoreTerminal(TerminalRelease::toChild);
  // Only a program in the terminal's foreground can lend it to a child.
  if (tcgetpgrp(fd_) == getpgrp()) terminalRestoreRecord().foregroundLent = 1;
  // The child may draw, move the cursor and change the colours.
  frame_.row = frame_.column = 0;
  frame_.attribute = -1;
  frame_.cursorVisible.reset();
  frame_.cursorShape.reset();
}

void LinuxTerminal::retakeConsole() {
  if (fd_ < 0) return;
  takeForegroundBack();
  takeModes();
  // Whatever the child or the user's typing put on the terminal goes at the next frame that
  // changes the screen; until then it stays as the child left it.
  frame_.cellsKnown = false;
  childScreen_ = std::exchange(childWrote_, false);
  childImage_.reset();
}

}  // namespace tw
