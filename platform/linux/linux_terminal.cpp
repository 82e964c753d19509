// The controlling terminal: raw modes, frames, keys, standard handles, signals and the way back.
#include "platform/linux/linux_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/linux/terminal_flags.h"

namespace tw {
namespace {

// How long a peek at an empty keyboard may wait in poll(): short enough that the key poll still
// answers at once to a person, long enough that the wait does not keep a core busy.
constexpr int kPeekWaitMs = 10;
// Bytes of redirected standard output held before they are written.
constexpr size_t kOutputBufferSize = 16384;
// How long after a lone Esc the next byte must come to count as part of a sequence.
constexpr int kEscapeWaitMs = 25;
// How long the terminal has to answer the question for its cursor.
constexpr int kCursorReportWaitMs = 100;

// What the program switches on, and what puts it back.
constexpr char kTakeModes[] = "\x1b[?1036h\x1b[?25l";
constexpr char kReleaseModes[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1036l";
constexpr char kReleaseConsoleModes[] = "\x1b[0m\x1b[?0c\x1b[?25h\x1b[?1036l";

// Everything a signal handler needs to put the terminal back, kept where a handler reaches it.
struct RestoreRecord {
  int fd = -1;                             // the terminal
  termios saved{};                         // its modes at start
  volatile sig_atomic_t modesTaken = 0;    // the program's modes are on
  volatile sig_atomic_t cursorRow = 0;     // where the program's cursor is on the terminal;
  volatile sig_atomic_t cursorColumn = 0;  // 0 before the first frame: the cursor stays put
  const char* release = kReleaseModes;     // the escapes that put the cursor and colours back
};
RestoreRecord restoreRecord;

// What the signal handlers leave for the program's next wait.
volatile sig_atomic_t terminateRequested = 0;  // SIGTERM, SIGHUP
volatile sig_atomic_t interruptRequested = 0;  // SIGINT
volatile sig_atomic_t resized = 0;             // SIGWINCH
volatile sig_atomic_t resumed = 0;             // continued after a SIGTSTP stop
int wakePipe[2] = {-1, -1};                    // written by the handlers, polled by the waits

long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Appends a decimal number, the way a signal handler may (no allocation, no locale).
size_t appendNumber(char* out, size_t at, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 11);
  while (n > 0) out[at++] = digits[--n];
  return at;
}

// Writes all bytes to a descriptor, retrying after signals; gives up on any other failure.
void writeAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

// Puts the terminal back from any context, a signal handler included: only async-signal-safe
// calls, and nothing done twice.
void restoreTerminal() {
  if (!restoreRecord.modesTaken) return;
  restoreRecord.modesTaken = 0;
  char bytes[64];
  size_t n = 0;
  if (restoreRecord.cursorRow > 0 && restoreRecord.cursorColumn > 0) {
    bytes[n++] = '\x1b';
    bytes[n++] = '[';
    n = appendNumber(bytes, n, restoreRecord.cursorRow);
    bytes[n++] = ';';
    n = appendNumber(bytes, n, restoreRecord.cursorColumn);
    bytes[n++] = 'H';
  }
  size_t length = std::strlen(restoreRecord.release);
  std::memcpy(bytes + n, restoreRecord.release, length);
  n += length;
  int savedErrno = errno;
  writeAll(restoreRecord.fd, bytes, n);
  tcsetattr(restoreRecord.fd, TCSANOW, &restoreRecord.saved);
  errno = savedErrno;
}

void wake() {
  int savedErrno = errno;
  char byte = 0;
  ssize_t ignored = write(wakePipe[1], &byte, 1);
  (void)ignored;
  errno = savedErrno;
}

void onStopSignal(int signal) {
  if (signal == SIGINT) {
    interruptRequested = 1;
  } else {
    terminateRequested = 1;
  }
  wake();
}

void onResize(int) {
  resized = 1;
  wake();
}

// A stop from outside (kill -TSTP; the stop key itself is off): the terminal goes back before
// the process stops, and the program takes it again at its next wait once it is continued.
void onSuspend(int signal) {
  int savedErrno = errno;
  bool hadModes = restoreRecord.modesTaken;
  restoreTerminal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine {};
  sigaction(signal, &stop, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  // Here again after SIGCONT.
  sigaction(signal, &mine, nullptr);
  if (hadModes) {
    resumed = 1;
    wake();
  }
  errno = savedErrno;
}

// A crash or a signal the program does not handle: the terminal goes back, then the process dies
// of the same signal as it would have without the handler.
void onFatalSignal(int signal) {
  restoreTerminal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
}

void installHandler(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | flags;
  sigaction(signal, &action, nullptr);
}

// A stack of its own for the crash handler: a stack overflow leaves none to run it on.
alignas(16) char crashStack[65536];

// Installs every handler once for the whole process.
void installSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  installHandler(SIGTERM, onStopSignal);
  // A hang-up or interrupt that whoever started the program ignores (nohup, a background job)
  // stays ignored.
  for (int signal : {SIGHUP, SIGINT}) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler != SIG_IGN) installHandler(signal, onStopSignal);
  }
  installHandler(SIGWINCH, onResize);
  struct sigaction stopAction {};
  sigaction(SIGTSTP, nullptr, &stopAction);
  if (stopAction.sa_handler != SIG_IGN) installHandler(SIGTSTP, onSuspend);
  stack_t alternate{};
  alternate.ss_sp = crashStack;
  alternate.ss_size = sizeof crashStack;
  bool haveAlternate = sigaltstack(&alternate, nullptr) == 0;
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGPIPE,
                     SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF}) {
    // A signal ignored by whoever started the program stays ignored.
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;
    installHandler(signal, onFatalSignal, haveAlternate ? SA_ONSTACK : 0);
  }
}

// Whether the user's locale writes characters as UTF-8.
bool localeIsUtf8() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale != static_cast<locale_t>(0)) {
    bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    freelocale(locale);
    return utf8;
  }
  // A locale that is not installed still says what its user wants.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
  }
  return false;
}

// Whether two images show the same: the same cells and the same cursor.
bool sameImage(const ScreenImage& a, const ScreenImage& b) {
  return a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn && a.cursor == b.cursor &&
         std::equal(&a.cells[0][0], &a.cells[0][0] + screenRows * screenColumns, &b.cells[0][0]);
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

// ---------------------------------------------------------------------------------------------
// LinuxTerminal

LinuxTerminal::LinuxTerminal() {
  installSignalHandlers();
  geometry_.utf8 = localeIsUtf8();
  const char* term = std::getenv("TERM");
  geometry_.linuxConsole = term != nullptr && std::strcmp(term, "linux") == 0;
  geometry_.backColourErase = terminalHasBackColourErase();
  restoreRecord.release = geometry_.linuxConsole ? kReleaseConsoleModes : kReleaseModes;
  fd_ = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) return;
  if (tcgetattr(fd_, &saved_) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  restoreRecord.fd = fd_;
  restoreRecord.saved = saved_;
  // The program keeps the user's output processing, so the frames know what a line feed does.
  geometry_.lineFeedReturns = (saved_.c_oflag & OPOST) != 0 && (saved_.c_oflag & ONLCR) != 0;
  readSize();
  takeModes();
}

LinuxTerminal::~LinuxTerminal() {
  restore();
  if (fd_ >= 0) close(fd_);
  restoreRecord.fd = -1;
}

void LinuxTerminal::takeModes() {
  termios raw = saved_;
  // No signal keys and no flow control, so Ctrl+C, Ctrl+S and Ctrl+Q arrive as bytes; no echo,
  // no line editing, and CR stays CR. Output processing stays as the user had it.
  raw.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &raw);
  send(kTakeModes);
  frame_.cursorVisible = false;
  restoreRecord.modesTaken = 1;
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

void LinuxTerminal::send(const std::string& bytes) {
  if (fd_ >= 0 && !bytes.empty()) writeAll(fd_, bytes.data(), bytes.size());
}

void LinuxTerminal::present(const ScreenImage& image) {
  // The key poll flushes before every peek; an unchanged screen should cost next to nothing.
  if (presented_ && !resized && frame_.cellsKnown && sameImage(image, last_)) return;
  last_ = image;
  presented_ = true;
  if (fd_ < 0) return;
  /* was the terminal resized? */
  if (resized) {
    resized = 0;
    readSize();
    frame_.forget();
  }
  // A blank first frame waits for the next frame or the next wait for a key: at start-up the
  // delete command runs between two of them, and the terminal is erased once, not twice.
  if (!frame_.cellsKnown && isBlankScreen(image)) {
    framePending_ = true;
    return;
  }
  sendFrame(image);
}

void LinuxTerminal::sendFrame(const ScreenImage& image) {
  framePending_ = false;
  Frame frame = newFrame(frame_, image, geometry_);
  send(frame.bytes);
  frame_ = frame.state;
  restoreRecord.cursorRow = frame_.row;
  restoreRecord.cursorColumn = frame_.column;
}

void LinuxTerminal::redrawIfResized() {
  if (framePending_ && restoreRecord.modesTaken) sendFrame(last_);
  if (resumed) {
    // Back from a stop: the shell had the terminal in its own modes meanwhile.
    resumed = 0;
    takeModes();
    frame_.forget();
    if (presented_) present(last_);
  }
  if (resized && presented_ && restoreRecord.modesTaken) present(last_);
}

void LinuxTerminal::bell() {
  send("\a");
}

std::pair<int, int> LinuxTerminal::startCursor() {
  if (start_) return *start_;
  start_ = std::pair<int, int>{1, 1};
  if (fd_ < 0 || !restoreRecord.modesTaken) return *start_;
  send("\x1b[6n");
  long long deadline = monotonicMs() + kCursorReportWaitMs;
  for (;;) {
    if (auto report = takeCursorReport(earlyInput_)) {
      start_ = std::pair<int, int>{std::clamp(report->first, 1, screenRows),
                                   std::clamp(report->second, 1, screenColumns)};
      break;
    }
    long long left = deadline - monotonicMs();
    if (left <= 0) break;
    pollfd watch{fd_, POLLIN, 0};
    int ready = poll(&watch, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(watch.revents & POLLIN)) break;
    char buffer[256];
    ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    earlyInput_.append(buffer, static_cast<size_t>(got));
  }
  return *start_;
}

std::string LinuxTerminal::takeEarlyInput() {
  return std::exchange(earlyInput_, std::string());
}

void LinuxTerminal::hangUp() {
  restoreRecord.modesTaken = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  restoreRecord.fd = -1;
}

void LinuxTerminal::restore() {
  if (fd_ < 0) return;
  if (framePending_ && restoreRecord.modesTaken) sendFrame(last_);
  restoreRecord.cursorRow = frame_.row;
  restoreRecord.cursorColumn = frame_.column;
  restoreTerminal();
}

void LinuxTerminal::releaseConsole() {
  if (fd_ < 0) return;
  // The terminal is erased when it is taken back anyway.
  framePending_ = false;
  restore();
  // The child may draw, move the cursor and change the colours.
  frame_.row = frame_.column = 0;
  frame_.attribute = -1;
  frame_.cursorVisible.reset();
  frame_.cursorShape.reset();
}

void LinuxTerminal::retakeConsole() {
  if (fd_ < 0) return;
  takeModes();
  // Whatever the child or the user's typing put on the terminal goes at the next frame.
  frame_.cellsKnown = false;
}

// ---------------------------------------------------------------------------------------------
// LinuxControl

LinuxControl::LinuxControl(LinuxTerminal& terminal) : terminal_(terminal) {}

void LinuxControl::exitProcess(int status) {
  flushOutput();
  terminal_.restore();
  std::exit(status);
}

void LinuxControl::pause(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void LinuxControl::setStopRequests(std::function<void()> terminate,
                                   std::function<void()> interrupt) {
  terminate_ = std::move(terminate);
  interrupt_ = std::move(interrupt);
}

void LinuxControl::serviceStopRequests() {
  if (terminateRequested) {
    terminateRequested = 0;
    if (!terminate_) exitProcess(128 + SIGTERM);
    terminate_();
  }
  if (interruptRequested) {
    interruptRequested = 0;
    if (!interrupt_) exitProcess(128 + SIGINT);
    interrupt_();
  }
}

int LinuxControl::wakeFd() const {
  return wakePipe[0];
}

void LinuxControl::clearWake() {
  char buffer[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

void LinuxControl::requestTermination() {
  terminateRequested = 1;
}

// ---------------------------------------------------------------------------------------------
// LinuxKeyboard

LinuxKeyboard::LinuxKeyboard(LinuxTerminal& terminal, LinuxControl& control)
    : terminal_(terminal), control_(control) {}

std::optional<KeyWord> LinuxKeyboard::peekKey() {
  control_.flushOutput();
  control_.serviceStopRequests();
  terminal_.redrawIfResized();
  // poll() returns at once when a key is there, so one wait serves both cases. Only a peek that
  // follows an empty one waits: the editor's single look after each key costs nothing, while a
  // press-any-key loop sleeps between its looks instead of keeping a core busy.
  if (queue_.empty()) pump(lastPeekEmpty_ ? kPeekWaitMs : 0);
  control_.serviceStopRequests();
  lastPeekEmpty_ = queue_.empty();
  if (queue_.empty()) return std::nullopt;
  return queue_.front();
}

KeyWord LinuxKeyboard::readKey() {
  control_.flushOutput();
  for (;;) {
    control_.serviceStopRequests();
    terminal_.redrawIfResized();
    if (!queue_.empty()) {
      KeyWord key = queue_.front();
      queue_.pop_front();
      lastPeekEmpty_ = false;
      return key;
    }
    pump(-1);
  }
}

void LinuxKeyboard::flushKeys() {
  // Everything typed so far goes, whether decoded, half decoded or still in the kernel.
  if (terminal_.fd() >= 0) tcflush(terminal_.fd(), TCIFLUSH);
  terminal_.takeEarlyInput();
  decoder_.clear();
  queue_.clear();
}

void LinuxKeyboard::collect() {
  while (auto key = decoder_.next()) queue_.push_back(*key);
}

void LinuxKeyboard::pump(int milliseconds) {
  std::string early = terminal_.takeEarlyInput();
  if (!early.empty()) {
    decoder_.feed(reinterpret_cast<const uint8_t*>(early.data()), early.size());
    lastByteTime_ = monotonicMs();
    collect();
    if (!queue_.empty()) return;
  }
  /* is the decoder holding the start of a sequence? */
  int timeout = milliseconds;
  if (decoder_.waitingForMore()) {
    long long left = lastByteTime_ + kEscapeWaitMs - monotonicMs();
    if (left <= 0) {
      decoder_.timeout();
      collect();
      return;
    }
    timeout =
        milliseconds < 0 ? static_cast<int>(left) : std::min(milliseconds, static_cast<int>(left));
  }
  pollfd watch[2] = {{terminal_.fd(), POLLIN, 0}, {control_.wakeFd(), POLLIN, 0}};
  int ready = poll(watch, 2, timeout);
  if (ready > 0 && (watch[1].revents & POLLIN)) control_.clearWake();
  if (ready > 0 && watch[0].revents) {
    uint8_t buffer[256];
    ssize_t got = (watch[0].revents & POLLIN) ? read(terminal_.fd(), buffer, sizeof buffer) : 0;
    if (got > 0) {
      decoder_.feed(buffer, static_cast<size_t>(got));
      lastByteTime_ = monotonicMs();
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal has gone: end the program as its hang-up signal would.
      terminal_.hangUp();
      control_.requestTermination();
    }
  }
  if (decoder_.waitingForMore() && monotonicMs() - lastByteTime_ >= kEscapeWaitMs) {
    decoder_.timeout();
  }
  collect();
}

// ---------------------------------------------------------------------------------------------
// LinuxHandles

LinuxHandles::LinuxHandles(LinuxControl& control)
    : control_(control), inputIsConsole_(isatty(0) == 1), outputIsConsole_(isatty(1) == 1) {
  control_.setOutputFlush([this] { flushOutput(); });
}

int LinuxHandles::readInputByte() {
  // Output waits in the buffer while input is at hand; whoever feeds the input sees everything
  // written so far before the program waits for more.
  if (!pendingOutput_.empty()) {
    pollfd ready{0, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) flushOutput();
  }
  while (!inputEnded_) {
    control_.serviceStopRequests();
    pollfd watch[2] = {{0, POLLIN, 0}, {control_.wakeFd(), POLLIN, 0}};
    int ready = poll(watch, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && (watch[1].revents & POLLIN)) {
      control_.clearWake();
      if (!watch[0].revents) continue;
    }
    uint8_t byte = 0;
    ssize_t got = read(0, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      inputEnded_ = true;
      break;
    }
    if (std::optional<uint8_t> delivered = lineEnds_.adapt(byte)) return *delivered;
  }
  return -1;
}

void LinuxHandles::writeOutput(const uint8_t* bytes, size_t count) {
  pendingOutput_.append(reinterpret_cast<const char*>(bytes), count);
  if (pendingOutput_.size() >= kOutputBufferSize) flushOutput();
}

void LinuxHandles::flushOutput() {
  if (pendingOutput_.empty()) return;
  writeAll(1, pendingOutput_.data(), pendingOutput_.size());
  pendingOutput_.clear();
}

}  // namespace tw
