// The pseudo-terminal, the child process and the libvterm screen behind `Session`.
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs a program on a pseudo-terminal, feeds what it writes to a libvterm emulator and lets a test
// read the emulated screen. No thread works in the background: output, due answers and the
// program's exit are noticed while pump runs, and the session's wait functions are loops around
// it. Whatever the emulator produces returns through one output callback, which looks at the
// session's state to capture, drop, queue or write the bytes. The terminal, the emulator and the
// child all come from start, so it precedes sending, resizing and waiting. Reads of the screen go
// to the emulator's cells, while the raw bytes are kept beside them.
extern char** environ;

namespace tw::e2e {
namespace {

// Throws with the failing call's name and errno's text.
[[noreturn]] void failSystemCall(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Appends the UTF-8 encoding of one code point.
void appendUtf8(std::string& out, uint32_t c) {
  // The ranges pick one to four bytes; the first byte's high bits tell the length and the
  // following ones carry six bits each. U+2502 takes the third branch and becomes E2 94 82.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Number of code points in a UTF-8 string.
int codePointCount(std::string_view text) {
  int count = 0;
  for (char c : text) {
    // Bytes of the form 10xxxxxx continue a code point, so the others are counted. waitForText
    // uses the result as a number of cells, which fits text with one code point per column.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The PC colour of an ANSI colour index: red and blue trade places, 8..15 are the bright ones.
int pcColourOfAnsi(int index) {
  int base = index & 7;
  // Bits 0 and 2 change places and bit 1 stays: ANSI 1 becomes 4, 3 becomes 6 and 4 becomes 1. The
  // bright bit is added back afterwards, so 12 becomes 1 + 8 = 9.
  int pc = ((base & 1) << 2) | (base & 2) | ((base & 4) >> 2);
  return pc + (index & 8);
}

// The PC colour of a libvterm colour, -1 for the default or a colour outside the 16.
int pcColour(const VTermColor& colour, bool foreground) {
  // The default mark is a flag beside the colour's type, so a default colour may also hold an
  // index or RGB value. It has to be tested first, or that value would be reported as a chosen
  // colour.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
  return pcColourOfAnsi(colour.indexed.idx);
}

TerminalModes modesOf(const termios& t) {
  TerminalModes modes;
  modes.inputFlags = t.c_iflag;
  modes.outputFlags = t.c_oflag;
  modes.controlFlags = t.c_cflag;
  modes.localFlags = t.c_lflag;
  modes.controlCharacters.assign(t.c_cc, t.c_cc + NCCS);
  return modes;
}

}  // namespace

// libvterm's callbacks, which reach into the session.
struct SessionCallbacks {
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    Session& session = *static_cast<Session*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        session.cursorVisible_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORBLINK:
        session.cursorBlinking_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        session.cursorShape_ =
            value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::underline
            : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::bar
                                                               : CursorShape::block;
        break;
      default:
        break;
    }
    // A result of 1 tells libvterm that the change is accepted, also for the properties ignored
    // above; after 0 it would not store the new value.
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<Session*>(user)->bells_;
    return 1;
  }
  // What the emulator answers (cursor position reports and the like) goes back to the program;
  // typed keys go the same way.
  static void output(const char* bytes, size_t length, void* user) {
    Session& session = *static_cast<Session*>(user);
    // Capture is tested before everything else because keyBytes makes the emulator produce its
    // bytes through this same callback, and they must not reach the program. Typed bytes are
    // handled next, ahead of the answer options, so delays and refusals never apply to keys.
    if (session.keyCapture_ != nullptr) {
      session.keyCapture_->append(bytes, length);
      return;
    }
    if (session.typing_) {
      session.writeToProgram(bytes, length);
      return;
    }
    const Options& options = session.options_;
    if (!options.answersQuestions) return;
    // A terminal that does not answer the request for its status strings (DECRQSS): the answer,
    // a device control string, goes nowhere. It may come in several pieces.
    if (!options.answersStatusRequests) {
      std::string_view piece(bytes, length);
      // The flag stays set across calls until a piece contains the terminator ESC \, and that
      // piece is dropped too. An answer that begins and ends in one piece leaves the flag cleared.
      // Other answers, such as cursor position reports, go on to the code below.
      if (piece.starts_with("\x1bP")) session.droppingAnswer_ = true;
      if (session.droppingAnswer_) {
        if (piece.find("\x1b\\") != std::string_view::npos) session.droppingAnswer_ = false;
        return;
      }
    }
    // A terminal at the far end of a slow line, or one the test gives its answers for.
    if (options.answersHeld || !options.answerDelays.empty()) {
      milliseconds delay{0};
      // With delays of 50 and 200 ms, the first answer gets 50 and the second and later ones 200,
      // since the index stops at the last entry. An empty list, possible here when answers are
      // held, leaves the delay at zero. Each call of this callback counts as one answer.
      if (!options.answerDelays.empty())
        delay =
            options.answerDelays[std::min(session.answersMade_, options.answerDelays.size() - 1)];
      ++session.answersMade_;
      session.lateAnswers_.push_back(
          {std::string(bytes, length), std::chrono::steady_clock::now() + delay});
      return;
    }
    session.writeToProgram(bytes, length);
  }
};

namespace {
// libvterm keeps a pointer to this table instead of copying it, so it must outlive every emulator;
// hence the static storage.
const VTermScreenCallbacks screenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = SessionCallbacks::setTermProp,
    .bell = SessionCallbacks::bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};
}  // namespace

TemporaryDirectory::TemporaryDirectory() {
  // mkdtemp replaces the six X characters in place, so the string must be writable and afterwards
  // holds the real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "tallywise-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) failSystemCall("mkdtemp");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // The overload with an error code is used because an exception leaving a destructor would end
  // the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool eventually(const std::function<bool()>& condition, milliseconds lookAgain,
                milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so it gets at least one look even with a zero
  // timeout, and one more after the last sleep.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(lookAgain);
  }
  return true;
}

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string describeModes(const TerminalModes& modes) {
  std::ostringstream out;
  out << std::hex << "iflag=" << modes.inputFlags << " oflag=" << modes.outputFlags
      << " cflag=" << modes.controlFlags << " lflag=" << modes.localFlags << " cc=";
  // Without the cast an unsigned char would be printed as a character, control codes included,
  // instead of a hex number.
  for (unsigned char c : modes.controlCharacters) out << int(c) << ',';
  return out.str();
}

Session::Session(Options options) : options_(std::move(options)) {}

Session::~Session() {
  // Once checkExit has reaped the child, its number may belong to another process, so only an
  // unreaped child is killed. The wait that follows keeps it from staying behind as a zombie.
  if (running()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  // This also frees the screen and the state, which belong to the emulator and must not be freed
  // on their own.
  if (vterm_ != nullptr) vterm_free(vterm_);
}

void Session::start() {
  // Everything the child needs is made before the fork, so that it only calls async-safe code.
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
  }
  // Three layers are applied in order: the inherited variables, these defaults, then the test's
  // options. A later layer wins, so an option can replace TERM or, with nullopt, remove it.
  environment["TERM"] = "xterm-256color";
  environment["LANG"] = "C.UTF-8";
  environment["LC_ALL"] = "C.UTF-8";
  environment.erase("COMSPEC");
  for (const auto& [name, value] : options_.environment) {
    if (value) {
      environment[name] = *value;
    } else {
      environment.erase(name);
    }
  }
  std::vector<std::string> environmentText;
  for (const auto& [name, value] : environment) environmentText.push_back(name + "=" + value);
  // These pointers lead into the strings of environmentText, so they are taken once that vector is
  // complete. Growing it later would move the strings and leave the pointers dangling.
  std::vector<char*> envp;
  for (std::string& entry : environmentText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argumentText{options_.binary};
  argumentText.insert(argumentText.end(), options_.arguments.begin(), options_.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argumentText) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string directory = options_.workingDirectory.string();
  std::string inputPath = options_.standardInput.string();
  std::string outputPath = options_.standardOutput.string();
  std::string errorPath = options_.standardError.string();
  std::optional<int> user = options_.user;

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) failSystemCall("openpty");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  termios modes{};
  if (::tcgetattr(slave_, &modes) != 0) failSystemCall("tcgetattr");
  // Recorded before the fork, so nothing the program does to the terminal can be part of it; a
  // test can compare currentModes with it.
  initialModes_ = modesOf(modes);

  vterm_ = vterm_new(options_.rows, options_.columns);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, SessionCallbacks::output, this);
  screen_ = vterm_obtain_screen(vterm_);
  state_ = vterm_obtain_state(vterm_);
  vterm_screen_set_callbacks(screen_, &screenCallbacks, this);
  vterm_screen_reset(screen_, 1);
  if (!options_.terminalSetup.empty())
    vterm_input_write(vterm_, options_.terminalSetup.data(), options_.terminalSetup.size());

  pid_ = ::fork();
  if (pid_ < 0) failSystemCall("fork");
  if (pid_ == 0) {
    // The child: the pseudo-terminal becomes its controlling terminal and standard handles,
    // exactly as forkpty() would make it.
    ::close(master_);
    // A blocked-signal mask survives both fork and execve. It is emptied here so that signals
    // blocked in the test process do not stay blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // login_tty starts a new session led by the child, so the child's pid is also the session id
    // that sessionProcesses looks for.
    if (::login_tty(slave_) != 0) ::_exit(126);
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
    // Groups and group id change before the user id, because after giving up root the process may
    // no longer change them. The redirection files below are then opened with the new user's
    // rights.
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(*user)) != 0 ||
                 ::setuid(static_cast<uid_t>(*user)) != 0))
      ::_exit(126);
    // Redirection follows login_tty, which has put the terminal on all three standard handles.
    // Each dup2 replaces just one of them, and the controlling terminal stays.
    if (!inputPath.empty()) {
      int fd = ::open(inputPath.c_str(), O_RDONLY);
      if (fd < 0 || ::dup2(fd, 0) < 0) ::_exit(126);
      ::close(fd);
    }
    if (!outputPath.empty()) {
      int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
      ::close(fd);
    }
    if (!errorPath.empty()) {
      int fd = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
      ::close(fd);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void Session::writeToProgram(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t written = ::write(master_, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      // The master side is non-blocking, so a full input queue shows up as EAGAIN; the loop waits
      // up to 100 ms for room and tries the same bytes again. Partial writes advance the pointer
      // below. Any other error drops the rest without telling the caller.
      if (errno == EAGAIN) {
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

void Session::send(std::string_view bytes) {
  typing_ = true;
  SessionCallbacks::output(bytes.data(), bytes.size(), this);
  typing_ = false;
}

bool Session::giveAnswer() {
  if (lateAnswers_.empty()) return false;
  // Copied out first, because erasing the element destroys it before its bytes are written.
  LateAnswer answer = lateAnswers_.front();
  lateAnswers_.erase(lateAnswers_.begin());
  ++answersGiven_;
  // The temporary stream is closed at the end of its statement, so the new count is in the file
  // before the program can read the answer.
  if (!options_.answersGivenFile.empty())
    std::ofstream(options_.answersGivenFile) << answersGiven_ << "\n";
  writeToProgram(answer.bytes.data(), answer.bytes.size());
  return true;
}

void Session::giveDueAnswers() {
  if (options_.answersHeld) return;
  // Only the oldest answer is looked at, which keeps the order in which they were made. With
  // delays of 200 and 0 ms, the second answer waits behind the first although it is due at once.
  while (!lateAnswers_.empty() && lateAnswers_.front().due <= std::chrono::steady_clock::now())
    giveAnswer();
}

bool Session::sleepsInKeyWait() const {
  std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
  std::string number, descriptors, count, limit;
  // The kernel lists the system call's number and then its arguments in hex. For a process that is
  // not blocked it gives the single word "running", so four fields cannot be read and the result
  // is false.
  if (!(file >> number >> descriptors >> count >> limit)) return false;
  // These are the x86-64 system call numbers, so the test for the key wait holds on that
  // architecture.
  constexpr std::string_view poll = "7", ppoll = "271";
  if (count != "0x2") return false;
  // poll's limit is an int: -1 shows as 32 bits of ones; ppoll's is a null time.
  return (number == poll && limit == "0xffffffff") || (number == ppoll && limit == "0x0");
}

void Session::signal(int number) {
  if (running()) ::kill(pid_, number);
}

void Session::resize(int rows, int columns) {
  // The reading functions take their bounds from the options, so the new size is stored there too;
  // otherwise rowText and screenText would still cover the old one.
  options_.rows = rows;
  options_.columns = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // On the master side the kernel itself signals the terminal's foreground group.
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) failSystemCall("TIOCSWINSZ");
}

void Session::pump(milliseconds wait) {
  if (master_ < 0) return;
  giveDueAnswers();
  int timeout = static_cast<int>(wait.count());
  // A late answer falls due within the wait: it is given on time.
  if (!options_.answersHeld && !lateAnswers_.empty()) {
    auto due = std::chrono::duration_cast<milliseconds>(lateAnswers_.front().due -
                                                        std::chrono::steady_clock::now());
    // The wait is cut to the next answer's time: with 50 ms asked for and an answer due in 20,
    // poll waits 20. One already due gives a negative rest, which becomes 0; a negative timeout
    // would make poll wait without limit.
    timeout = static_cast<int>(std::clamp<long long>(due.count(), 0, timeout));
  }
  char buffer[4096];
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    int ready = ::poll(&p, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    raw_.append(buffer, static_cast<size_t>(got));
    // Parsing may call the output callback before this returns, so an answer can be written or
    // queued here. The second giveDueAnswers after the loop picks up queued ones that are already
    // due.
    vterm_input_write(vterm_, buffer, static_cast<size_t>(got));
    timeout = 0;  // take whatever else is there, but do not wait again
  }
  giveDueAnswers();
  checkExit();
}

void Session::checkExit() {
  // A child can be reaped only once, so the first status is kept and later calls return here.
  if (pid_ <= 0 || status_) return;
  int status = 0;
  pid_t got = ::waitpid(pid_, &status, WNOHANG);
  if (got != pid_) return;
  ExitStatus result;
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : 0;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  status_ = result;
}

bool Session::waitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Output that is already there is taken in before the first test of the condition, even when the
  // timeout is zero. Later pumps wait up to 10 ms but return early when bytes arrive.
  pump();
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump(milliseconds{10});
  }
  return true;
}

bool Session::waitForText(std::string_view text, int row, int column, milliseconds timeout) {
  int length = codePointCount(text);
  return waitUntil([&] { return textAt(row, column, length) == text; }, timeout);
}

bool Session::waitForTextAnywhere(std::string_view text, milliseconds timeout) {
  return waitUntil(
      [&] {
        for (int row = 1; row <= options_.rows; ++row) {
          if (rowText(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

std::optional<ExitStatus> Session::waitForExit(milliseconds timeout) {
  if (!waitUntil([this] { return status_.has_value(); }, timeout)) return std::nullopt;
  // The program's last writes may still sit in the pseudo-terminal.
  size_t before;
  // Reading goes on until a pump of up to 50 ms adds nothing. This comes on top of the caller's
  // timeout.
  do {
    before = raw_.size();
    pump(milliseconds{50});
  } while (raw_.size() != before);
  return status_;
}

std::string Session::textAt(int row, int column, int length) {
  std::string text;
  // Cells past the right edge are left out, so the result can cover fewer than the requested
  // columns.
  for (int c = column; c < column + length && c <= options_.columns; ++c) {
    text += cell(row, c).glyph;
  }
  return text;
}

std::string Session::rowText(int row) {
  return textAt(row, 1, options_.columns);
}

std::string Session::screenText() {
  std::string text;
  for (int row = 1; row <= options_.rows; ++row) {
    text += rowText(row);
    text += '\n';
  }
  return text;
}

CellView Session::cell(int row, int column) {
  CellView view;
  if (screen_ == nullptr) return view;
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  if (!vterm_screen_get_cell(screen_, pos, &cell)) return view;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    // libvterm marks the second column of a wide character with a value above the Unicode range.
    // It is skipped, the glyph stays empty and the column reads as a blank.
    if (cell.chars[i] <= 0x10FFFF) appendUtf8(view.glyph, cell.chars[i]);
  }
  if (view.glyph.empty()) view.glyph.assign(1, ' ');
  view.foreground = pcColour(cell.fg, true);
  view.background = pcColour(cell.bg, false);
  view.bold = cell.attrs.bold;
  view.blink = cell.attrs.blink;
  return view;
}

CursorView Session::cursor() {
  CursorView view;
  if (state_ == nullptr) return view;
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  view.row = pos.row + 1;
  view.column = pos.col + 1;
  view.visible = cursorVisible_;
  view.shape = cursorShape_;
  view.blinking = cursorBlinking_;
  return view;
}

std::string Session::keyBytes(int key) {
  std::string bytes;
  // libvterm calls the output callback before vterm_keyboard_key returns, so the local string is
  // complete by then and the pointer is cleared before it goes out of scope.
  keyCapture_ = &bytes;
  vterm_keyboard_key(vterm_, static_cast<VTermKey>(key), VTERM_MOD_NONE);
  keyCapture_ = nullptr;
  return bytes;
}

void Session::feedTerminal(std::string_view bytes) {
  // These bytes do not enter the raw output, but an answer they draw from the emulator takes the
  // usual way through the output callback.
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

std::vector<int> Session::sessionProcesses() const {
  std::vector<int> found;
  if (pid_ <= 0) return found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = readFileBytes(entry.path() / "stat");
    // A process name may itself hold spaces and parentheses, so the last one is searched for. In
    // "12 (a) b) S 1 12 12" the fields after it give state S, parent 1, group 12 and session 12.
    size_t close = stat.rfind(')');
    // A process that ended after the directory was listed gives an empty text and is passed over
    // here.
    if (close == std::string::npos) continue;
    // After the name: state, parent, process group, session.
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    int parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    if (session == pid_ && state != "Z") found.push_back(std::stoi(name));
  }
  return found;
}

TerminalModes Session::currentModes() const {
  termios modes{};
  // Asked on the slave side, which the session keeps open, so this works after the program has
  // ended. Before start, or when the call fails, the result is an empty set of modes.
  if (slave_ < 0 || ::tcgetattr(slave_, &modes) != 0) return {};
  return modesOf(modes);
}

}  // namespace tw::e2e
