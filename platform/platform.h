// The host services the program stands on. Everything above this layer talks to the host only
// through these interfaces; platform/linux/ implements them for a Linux terminal, platform/web/
// for a browser page, platform/batch/ for standard input and output alone, and tests/fake/ for
// unit tests. platform/kit/ holds pieces any host can put together.
//
// What every host must do, beyond each call's own comment:
// - The screen. The console hands the host the whole screen (present) at each flush point: before
//   it looks for or waits for input, around a child program, and at the end. A host may hold
//   images back and draw only the last, but its display shows the last one handed over before
//   the host blocks for input or pauses, and when the program has ended.
// - Requests from outside (a signal, a closed terminal, a page left) are watched for by every
//   wait and handed back as its answer (WaitEnd); no host call ends the process. A request stays
//   pending, answered by every wait, until acceptStopRequest.
// - Keys are PC key words: Backspace is 8, Enter 13, typed text its code page 437 codes
//   (platform/terminal/key_decoder turns a terminal's bytes into key words).
// - inputIsConsole and outputIsConsole are asked once, at the start, and hold for the run.
// - Standard input that is not the console is read through readInputByte alone, and its lines
//   end in the PC's line end, CR: a host whose text ends lines in LF or CR LF delivers each of
//   them as one CR (LineEndAdapter in platform/terminal/terminal_input.h does it, and the kit's
//   StreamHandles with it). A host that passed LF through would end every line of input in
//   error 62.
// - Standard output that is not the console takes the screen's text, its lines already ended in
//   CR LF, and passes it on unchanged. What a host holds back goes out before the host waits for
//   input (whoever feeds the input sees all that was written) and by Host::endStatus. Output that
//   takes nothing ends the run through its exit path (a wait answers it as a stop request), is
//   said on standard error once, and makes the status 1.
// - Files are named by canonical DOS paths (upper case, "C:\DIR\NAME"). The names of
//   printerPorts are write-only character devices in every directory: found by findFile, refused
//   by removeFile and by a read. Failures are values (HostStatus); a device reports a critical
//   failure; a full disk is a short write with status ok. Handles on one host file share its
//   identity, and a printer that writes to a file has that file's, so that a printer on the open
//   work file is refused.
// - A printer's `setting` is where a host with an environment finds where the printer goes; a
//   host without one decides (the page's sheets, the batch host's standard error).
// - Without COMSPEC in the environment the program carries the delete command out itself on the
//   host's files: a host with no child programs gives no environment and never starts one. A
//   child has the console, and reads standard input from the first byte the program has not
//   taken where the input can be set back.
// - The host's end (host.h): endStatus writes out what the host holds and gives the status; the
//   host's destructor puts back whatever it changed (the terminal's modes), after the program.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

// One character cell: a code page 437 code and a PC attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  uint8_t code = 32;
  uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : uint8_t { hidden, underline, block };

// What the console hands the host at a flush point.
struct ScreenImage {
  Cell cells[screenRows][screenColumns];
  int cursorRow = 1;     // 1..25
  int cursorColumn = 1;  // 1..81; 81 (pending wrap) is shown on column 80
  CursorShape cursor = CursorShape::hidden;
};

// Rows 1..scrollingRows scroll up as one region; the last row never scrolls.
inline constexpr int scrollingRows = screenRows - 1;

// What changed between two screen images, as the console tells it: first the scrolling rows
// moved up by `scrolled` lines, then cells of the rows in `written` were written, from the first
// to the last column noted for each. A row outside `written` shows what the earlier image showed
// on the row `scrolled` lines below it (on the same row when it lies outside the region), and so
// do the cells of a written row outside its columns. So a host draws what changed without
// looking for it, as a terminal multiplexer marks the lines it writes.
struct ScreenChanges {
  static constexpr uint32_t allRows = (1u << screenRows) - 1;
  static constexpr uint32_t regionRows = (1u << scrollingRows) - 1;

  uint32_t written = 0;                  // bit r - 1 set: row r was written
  int scrolled = 0;                      // 0..scrollingRows - 1
  uint8_t firstColumn[screenRows] = {};  // of a row written, the first column written, 1-based
  uint8_t lastColumn[screenRows] = {};   // and the last

  // Every cell changed, nothing is known to have moved: what a first image, or an image that
  // came from anywhere, is told with.
  static constexpr ScreenChanges everything() {
    ScreenChanges changes;
    changes.writeAll();
    return changes;
  }

  constexpr bool none() const { return written == 0 && scrolled == 0; }
  constexpr bool rowWritten(int row) const { return (written >> (row - 1) & 1u) != 0; }
  // Notes a write to columns `first`..`last` of row `row` (all 1-based).
  constexpr void write(int row, int first, int last) {
    uint32_t bit = 1u << (row - 1);
    uint8_t& from = firstColumn[row - 1];
    uint8_t& to = lastColumn[row - 1];
    if ((written & bit) == 0) {
      written |= bit;
      from = static_cast<uint8_t>(first);
      to = static_cast<uint8_t>(last);
      return;
    }
    if (first < from) from = static_cast<uint8_t>(first);
    if (last > to) to = static_cast<uint8_t>(last);
  }
  // Notes a write to the whole of row `row`.
  constexpr void write(int row) { write(row, 1, screenColumns); }
  // Notes a write to every cell: nothing is left to move.
  constexpr void writeAll() {
    written = allRows;
    scrolled = 0;
    for (int row = 0; row < screenRows; ++row) {
      firstColumn[row] = 1;
      lastColumn[row] = screenColumns;
    }
  }
  // Notes the scrolling rows moving up by `lines`: the cells written so far move with them, and
  // the rows that come in at the bottom are new.
  constexpr void scroll(int lines) {
    if (lines <= 0) return;
    if (scrolled + lines >= scrollingRows) {
      // Nothing of the region is left of the image before: all of it is new.
      written &= ~regionRows;
      for (int row = 1; row <= scrollingRows; ++row) write(row);
      scrolled = 0;
      return;
    }
    std::copy(firstColumn + lines, firstColumn + scrollingRows, firstColumn);
    std::copy(lastColumn + lines, lastColumn + scrollingRows, lastColumn);
    uint32_t moved = (written & regionRows) >> lines;
    written = (written & ~regionRows) | moved;
    for (int row = scrollingRows - lines + 1; row <= scrollingRows; ++row) {
      written &= ~(1u << (row - 1));
      write(row);
    }
    scrolled += lines;
  }
  // Adds what changed from the later image to the one after it, so that the record tells the
  // way from the first image to that one: how a host that drew neither merges their records.
  constexpr void add(const ScreenChanges& later) {
    if (none()) {
      *this = later;
      return;
    }
    scroll(later.scrolled);
    for (uint32_t left = later.written; left != 0; left &= left - 1) {
      int row = std::countr_zero(left) + 1;
      write(row, later.firstColumn[row - 1], later.lastColumn[row - 1]);
    }
  }
};

// Cell output, cursor and bell.
class TerminalService {
 public:
  virtual ~TerminalService() = default;
  // Brings the host display up to date with the image, which differs from the image presented
  // before as `changes` tell; only what changed is sent. A host that draws only some of the
  // images adds up the records of those it skips (ScreenChanges::add) for the one it draws.
  virtual void present(const ScreenImage& image, const ScreenChanges& changes) = 0;
  // Says that the screen changed, where the host would only hold the image back (input is
  // waiting, so another image follows at once): then it takes the image and what changed from
  // the image source when it draws, before the program next waits with nothing to read, and
  // this returns true; the screen keeps its record of changes until then. Otherwise it returns
  // false, and the caller presents the image. What it buys (bench_session.py): the time of a run
  // with only standard input redirected against the batch run, which copying and putting in
  // order every image held back makes much longer.
  virtual bool presentLater() { return false; }
  // Where an image told of by presentLater is taken from when it is drawn: the console's
  // screen, which puts its image in order on call and adds to the record it is given what
  // changed since it last told. An empty source takes the image told of from the one before
  // and ends its use.
  using ImageSource = std::function<const ScreenImage&(ScreenChanges& changes)>;
  virtual void setImageSource(ImageSource source) { (void)source; }
  // Sounds the bell at once.
  virtual void bell() = 0;
  // The host cursor position (row, column) when the program started, clipped to 25x80.
  virtual std::pair<int, int> startCursor() = 0;
};

// The PC keyboard's scan codes, as key words carry them. A key without a character (a cursor
// key, a function key, an Alt combination) is known by its code alone; the character keys have
// codes too, which Alt, Ctrl and Shift combinations report.
enum class ScanCode : uint8_t {
  none = 0,
  escape = 1,
  two = 3,  // Ctrl+2 (Ctrl+@) reports the 2 key
  minus = 12,
  equals = 13,
  backspace = 14,
  tab = 15,  // Shift+Tab reports the Tab key
  q = 16,
  w,
  e,
  r,
  t,
  y,
  u,
  i,
  o,
  p,
  leftBracket = 26,
  rightBracket = 27,
  enter = 28,
  a = 30,
  s,
  d,
  f,
  g,
  h,
  j,
  k,
  l,
  semicolon = 39,
  apostrophe = 40,
  graveAccent = 41,
  backslash = 43,
  z = 44,
  x,
  c,
  v,
  b,
  n,
  m,
  comma = 51,
  period = 52,
  slash = 53,
  f1 = 59,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  home = 71,
  up = 72,
  pageUp = 73,
  left = 75,
  center = 76,  // keypad 5 without Num Lock
  right = 77,
  end = 79,
  down = 80,
  pageDown = 81,
  insert = 82,
  del = 83,
  shiftF1 = 84,  // to shiftF10, 93
  ctrlF1 = 94,   // to ctrlF10, 103
  altF1 = 104,   // to altF10, 113
  altF10 = 113,
  ctrlPrintScreen = 114,
  ctrlLeft = 115,
  ctrlRight = 116,
  ctrlEnd = 117,
  ctrlPageDown = 118,
  ctrlHome = 119,
  alt1 = 120,  // Alt+1 to Alt+9, Alt+0, Alt+-, Alt+=: 120 to 131
  altEquals = 131,
  ctrlPageUp = 132,
  f11 = 133,
  f12 = 134,
  shiftF11 = 135,
  shiftF12 = 136,
  ctrlF11 = 137,
  ctrlF12 = 138,
  altF11 = 139,
  altF12 = 140,
  ctrlUp = 141,
  ctrlCenter = 143,
  ctrlDown = 145,
  ctrlInsert = 146,
  ctrlDelete = 147,
  ctrlTab = 148,
  altHome = 151,
  altUp = 152,
  altPageUp = 153,
  altLeft = 155,
  altRight = 157,
  altEnd = 159,
  altDown = 160,
  altPageDown = 161,
  altInsert = 162,
  altDelete = 163,
  altTab = 165,
};

// The scan code `offset` places after `first` (the F-key and Alt+digit runs are consecutive).
constexpr ScanCode scanAfter(ScanCode first, int offset) {
  return static_cast<ScanCode>(static_cast<int>(first) + offset);
}

// A PC key word: a character byte, or 0 and a scan code for a key without a character.
struct KeyWord {
  uint8_t character = 0;
  ScanCode scan = ScanCode::none;
  bool operator==(const KeyWord&) const = default;
};

// What a host wait ended with. Every wait of the host watches for requests from outside to stop
// the program as well, and hands such a request back to its caller instead of acting on it:
// only the program's top loop ends the program.
enum class WaitEnd : uint8_t {
  ready,           // what was waited for came: a key, a byte, the bytes taken, the child's end
  nothing,         // a look that does not wait found nothing
  stopRequested,   // SIGTERM, SIGHUP or the terminal gone: the end through the exit path
  breakRequested,  // SIGINT: the break, as Ctrl+C typed at a prompt
  endOfInput,      // redirected standard input has ended
  deviceStalled,   // the device took no byte, or the child did not end, within its bound
};

// Whether a wait ended on a request from outside to stop the program.
constexpr bool isStopRequest(WaitEnd end) {
  return end == WaitEnd::stopRequested || end == WaitEnd::breakRequested;
}

// A key wait's answer: `key` when `end` is ready. A word of four bytes, so that it is handed
// back in one piece rather than put together from single bytes and read back whole.
struct alignas(4) KeyWait {
  WaitEnd end = WaitEnd::ready;
  KeyWord key{};
};

// The keyboard buffer.
class KeyboardService {
 public:
  virtual ~KeyboardService() = default;
  // The next key word without taking it out (ready), nothing waiting (nothing), or a stop
  // request. Never waits for long.
  virtual KeyWait peekKey() = 0;
  // As peekKey, for gathering keys typed ahead while they keep coming: a host may answer
  // nothing, without looking again, where its last look took all there was. What it buys
  // (bench_editor_bytes): one system call of every typed key's.
  virtual KeyWait peekTypedAhead() { return peekKey(); }
  // Takes the next key word out of the buffer, waiting for one or for a stop request.
  virtual KeyWait readKey() = 0;
  // Discards every key word already typed.
  virtual void flushKeys() = 0;
};

// A read of standard input: `byte` when `end` is ready.
struct ByteWait {
  WaitEnd end = WaitEnd::ready;
  uint8_t byte = 0;
};

// Standard input and output.
class StandardHandles {
 public:
  virtual ~StandardHandles() = default;
  virtual bool inputIsConsole() = 0;
  virtual bool outputIsConsole() = 0;
  // One byte of standard input (ready), its end (endOfInput), or a stop request.
  virtual ByteWait readInputByte() = 0;
  // Up to `most` bytes of standard input, each as readInputByte would give it, while they are at
  // hand without waiting: a run of bytes of 32 or more, and the line end (CR) after it when that
  // is at hand too, so that a typed line comes in one call; any other control code is left for
  // readInputByte. 0 when the next byte is such a code, or is not at hand; a host that reads no
  // input ahead leaves every byte to readInputByte, and a stop request is answered there. Kept
  // for speed: a redirected run takes 400 to 600 fewer instructions a transaction with it
  // (bench_session.py).
  virtual size_t readInputSpan(uint8_t* into, size_t most) {
    (void)into;
    (void)most;
    return 0;
  }
  // Writes bytes to standard output (ready); a stop request that comes while standard output
  // takes nothing drops what is left and is answered.
  virtual WaitEnd writeOutput(const uint8_t* bytes, size_t count) = 0;
};

// The pause of the program's end, and the stop requests it ends on.
class ProgramControl {
 public:
  virtual ~ProgramControl() = default;
  // The fixed pause before "Hit any key to return to system"; a stop request cuts it short.
  virtual WaitEnd pause(int milliseconds) = 0;
  // The program has begun to end on the stop request a wait answered: the request is pending no
  // longer, so that only a later one is answered again, and the child programs and devices of
  // the end are given a grace before they are ended.
  virtual void acceptStopRequest() = 0;
};

// The printers, known by name in every directory of every drive. `setting` is the host's
// setting that says where the printer goes.
struct PrinterPort {
  std::string_view name;     // the device name, "LPT1"
  int number;                // 1..3
  std::string_view setting;  // the environment variable naming the host printer
};
inline constexpr PrinterPort printerPorts[] = {
    {"LPT1", 1, "TALLYWISE_LPT1"},
    {"LPT2", 2, "TALLYWISE_LPT2"},
    {"LPT3", 3, "TALLYWISE_LPT3"},
};

// How a failed host file call is reported upward.
enum class HostFailure : uint8_t {
  none,
  fileNotFound,
  pathNotFound,
  accessDenied,      // plain refusal
  sharingViolation,  // access denied by a sharing or lock violation
  directoryFull,     // a creation refused because the directory or disk is full
  tooManyHandles,
  badDrive,
  other,
  critical,        // a critical-failure report; see CriticalReport
  stopRequested,   // a printer's wait was cut short by SIGTERM or SIGHUP
  breakRequested,  // a printer's wait was cut short by SIGINT
};

// The failure codes of a critical-failure report.
namespace critical {
inline constexpr uint8_t writeProtected = 0;
inline constexpr uint8_t unknownUnit = 1;
inline constexpr uint8_t notReady = 2;
inline constexpr uint8_t unknownMedium = 7;
inline constexpr uint8_t outOfPaper = 9;
inline constexpr uint8_t writeFault = 10;
inline constexpr uint8_t generalFailure = 12;
}  // namespace critical

// A critical-failure report of a device or drive.
struct CriticalReport {
  uint8_t code = 0;               // one of the codes above
  bool notDiskTransfer = false;   // a character device rather than a disk read or write
  bool deviceIsDisk = false;      // bit 7 of the failing device's attribute word
  bool sharingViolation = false;  // the extended error asked afterwards
};

struct HostStatus {
  HostFailure failure = HostFailure::none;
  CriticalReport critical{};
  bool ok() const { return failure == HostFailure::none; }
};

// A printer's critical-failure report with failure code `code`: a character device, no disk.
inline HostStatus printerFailure(uint8_t code) {
  HostStatus status;
  status.failure = HostFailure::critical;
  status.critical.code = code;
  status.critical.notDiskTransfer = true;
  return status;
}

// The identity of a host file (a device and an inode on Linux): two handles on the same file
// have the same identity, whatever names they were opened by.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t node = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct OpenResult {
  int handle = -1;
  HostStatus status;
};

struct TransferResult {
  size_t count = 0;  // bytes moved; fewer than asked with status ok is a short transfer
  HostStatus status;
};

// The files of one directory.
struct FileNames {
  std::vector<std::string> names;  // as the host spells them, in byte order; no directories
  HostStatus status;               // why the directory could not be read, when it could not
};

// Disk files and devices, named by canonical DOS paths ("C:\TWS-PRT.246").
class FileService {
 public:
  virtual ~FileService() = default;
  virtual char currentDrive() = 0;
  // The current directory of a drive, starting and ending with a backslash; nullopt rejects the
  // drive.
  virtual std::optional<std::string> currentDirectory(char drive) = 0;
  virtual OpenResult openFile(const std::string& path, bool forWriting) = 0;
  // Creates an empty file (normal attributes) and returns a handle on it.
  virtual OpenResult createFile(const std::string& path) = 0;
  virtual TransferResult readFile(int handle, uint8_t* buffer, size_t count) = 0;
  // A write of zero bytes cuts the file at the current position.
  virtual TransferResult writeFile(int handle, const uint8_t* bytes, size_t count) = 0;
  virtual HostStatus closeFile(int handle) = 0;
  virtual bool isCharacterDevice(int handle) = 0;
  virtual HostStatus setRawMode(int handle) = 0;
  // The host file behind a handle; nullopt when the host cannot tell.
  virtual std::optional<FileIdentity> identify(int handle) = 0;
  // Whether a canonical path names a file of the drive, the one openFile would open: ok, or why
  // not (fileNotFound, pathNotFound, accessDenied on a way out of the drive). A host may have
  // things in a file's place that are no files of the drive (a link, a FIFO): they are not found.
  virtual HostStatus findFile(const std::string& path) = 0;
  // Removes that one file and nothing else; what findFile does not find is not removed.
  virtual HostStatus removeFile(const std::string& path) = 0;
  // The files of a canonical directory ("C:\" or "C:\SUB"), those findFile would find.
  virtual FileNames listFiles(const std::string& directory) = 0;
};

// The command interpreter's path when the environment names none: the host runs its own
// interpreter for this name.
inline constexpr std::string_view defaultInterpreterPath = "\\COMMAND.COM";

// The value of the first of `environment`'s entries ("NAME=value") that is named `name`; nullopt
// when none is.
inline std::optional<std::string> environmentValue(const std::vector<std::string>& environment,
                                                   std::string_view name) {
  for (const std::string& entry : environment)
    if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name))
      return entry.substr(name.size() + 1);
  return std::nullopt;
}

// Child programs and the environment.
class ProcessService {
 public:
  virtual ~ProcessService() = default;
  // `stopRequested` and `breakRequested`: a stop request came while the child ran, and the child
  // was ended.
  enum class Outcome { ran, notEnoughMemory, notStarted, stopRequested, breakRequested };
  // Environment entries, each "NAME=value", in order.
  virtual std::vector<std::string> environment() = 0;
  // The value of the first entry named `name`, as environmentValue finds it among the entries; a
  // host that can look one name up without copying every entry does so.
  virtual std::optional<std::string> environmentValue(std::string_view name) {
    return tw::environmentValue(environment(), name);
  }
  // Hands the console to the child, runs the interpreter `path` with `arguments` and waits for
  // it. What the child writes to its standard output and error arrives through `output`.
  virtual Outcome runChild(const std::string& path, const std::vector<std::string>& arguments,
                           const std::function<void(const uint8_t*, size_t)>& output) = 0;
};

// A step of a pass in figures, beside the cells the program draws for it. Amounts are exact
// decimal dollars and cents ("-20.50"), rounded as the listing rounds them.
struct PassNote {
  enum class Kind : uint8_t {
    entryAccepted = 1,   // an amount was typed and kept: `entry`, `amount`
    listingStarted = 2,  // the listing begins: `balance` is the pass's starting balance
    lineListed = 3,      // a listed line: `entry`, `amount`, `balance` after it
    finalBalance = 4,    // the listing's end: `balance`, `credits`, `debits`
    errorShown = 5,      // the error screen: `error`
  };
  Kind kind = Kind::entryAccepted;
  int entry = 0;             // 1..60
  std::string_view amount;   // the entry's amount; empty for a kind that carries none
  std::string_view balance;  // the running balance; empty for a kind that carries none
  int credits = 0;           // positive amounts listed in the pass
  int debits = 0;            // negative amounts listed in the pass
  int error = 0;             // the error number
};

// What the program tells the host about a pass as it goes: a host that can say it another way
// (a screen reader's words, the pass as data beside its hard copy) keeps the notes; a terminal
// has no use for them.
class PassNotes {
 public:
  virtual ~PassNotes() = default;
  virtual void note(const PassNote& note) { (void)note; }

  // Whether the host keeps notes at all, as it is when the program starts: a host that keeps
  // none costs a pass no digits and no call.
  bool keepsNotes = false;
};

// The notes of a host that keeps none.
inline PassNotes unheardPassNotes;

// The services together.
struct Platform {
  TerminalService& terminal;
  KeyboardService& keyboard;
  StandardHandles& handles;
  ProgramControl& control;
  FileService& files;
  ProcessService& process;
  PassNotes& passes = unheardPassNotes;
};

}  // namespace tw
