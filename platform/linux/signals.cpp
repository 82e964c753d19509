#include "platform/linux/signals.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/linux/system_calls.h"

namespace tw {
namespace {

TerminalRestoreRecord restoreRecord;

// What the signal handlers leave for the program's waits.
volatile sig_atomic_t terminateRequested = 0;  // SIGTERM, SIGHUP: pending until accepted
volatile sig_atomic_t interruptRequested = 0;  // SIGINT: pending until accepted
volatile sig_atomic_t endingRequested = 0;     // the program ends on an accepted request
volatile sig_atomic_t resized = 0;             // SIGWINCH
volatile sig_atomic_t resumed = 0;             // continued after a SIGTSTP stop
int wakePipe[2] = {-1, -1};                    // written by the handlers, polled by the waits
// The process groups of running children, 0 in a free slot: a crash kills them.
constexpr int kChildGroupSlots = 4;
volatile sig_atomic_t childGroups[kChildGroupSlots] = {};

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

void wake() {
  int savedErrno = errno;
  char byte = 0;
  ssize_t ignored = write(wakePipe[1], &byte, 1);
  (void)ignored;
  errno = savedErrno;
}

// After a hang-up nothing may wait on the terminal: its writes fail at once instead of waiting
// for a reader that has gone. Only a descriptor of the program's own is changed, never one it
// shares with whoever started it.
void makeTerminalWritesFailFast() {
  if (restoreRecord.fd < 0 || restoreRecord.sharedDescriptor) return;
  int flags = fcntl(restoreRecord.fd, F_GETFL);
  if (flags != -1) fcntl(restoreRecord.fd, F_SETFL, flags | O_NONBLOCK);
}

void onStopSignal(int signal) {
  int savedErrno = errno;
  if (signal == SIGINT) {
    interruptRequested = 1;
  } else {
    terminateRequested = 1;
  }
  if (signal == SIGHUP) makeTerminalWritesFailFast();
  errno = savedErrno;
  wake();
}

void onChildChange(int) {
  wake();
}

// Kills every running child's group: a program that dies takes its children with it.
void killChildGroups() {
  for (volatile sig_atomic_t& group : childGroups)
    if (group > 0) kill(-group, SIGKILL);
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
  killChildGroups();
  takeForegroundBack();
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

// The action that runs `handler`, with `flags` beside SA_RESTART.
struct sigaction handlerAction(void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // The stop requests do not interrupt one another.
  if (handler == onStopSignal)
    for (int stop : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&action.sa_mask, stop);
  action.sa_flags = SA_RESTART | flags;
  return action;
}

void installHandler(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action = handlerAction(handler, flags);
  sigaction(signal, &action, nullptr);
}

// Installs `handler` for `signal` unless whoever started the program set the signal to be
// ignored. One call both installs and tells what was there; an ignored signal is then put back
// as it was. The caller blocks the signals meanwhile, so none arrives in between to find the
// handler where it must not be.
void installUnlessIgnored(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action = handlerAction(handler, flags);
  struct sigaction before {};
  if (sigaction(signal, &action, &before) == 0 && before.sa_handler == SIG_IGN)
    sigaction(signal, &before, nullptr);
}

// A stack of its own for the crash handler: a stack overflow leaves none to run it on.
alignas(16) char crashStack[65536];

// Takes a flag the handlers set, clearing it.
bool take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

TerminalRestoreRecord& terminalRestoreRecord() {
  return restoreRecord;
}

// What the end sends before the release escapes: the terminal's own colours, the start of a
// fresh line, everything below erased.
constexpr char kOwnColours[] = "\x1b[0m";
constexpr char kFreshLine[] = "\r\n";
constexpr char kEraseBelow[] = "\x1b[J";

void restoreTerminal(TerminalRelease how) {
  if (!restoreRecord.modesTaken) return;
  restoreRecord.modesTaken = 0;
  // The cursor move, the colours, the fresh line and the erase are made here, in a buffer their
  // longest forms fit; the release escapes were made at start and are sent from where they are.
  constexpr size_t longestNumber = 11;
  constexpr char wholeRegion[] = "\x1b[r";
  char bytes[sizeof wholeRegion - 1 + 2 + longestNumber + 1 + longestNumber + 1 +
             sizeof kOwnColours + sizeof kFreshLine + sizeof kEraseBelow];
  size_t n = 0;
  auto append = [&](const char* text) {
    for (; *text != 0; ++text) bytes[n++] = *text;
  };
  // The region goes first: setting it homes the cursor, which the move then puts back.
  if (restoreRecord.scrollRegionSet) {
    append(wholeRegion);
    restoreRecord.scrollRegionSet = 0;
  }
  bool cursorKnown = restoreRecord.cursorRow > 0 && restoreRecord.cursorColumn > 0;
  if (cursorKnown) {
    append("\x1b[");
    n = appendNumber(bytes, n, restoreRecord.cursorRow);
    bytes[n++] = ';';
    n = appendNumber(bytes, n, restoreRecord.cursorColumn);
    bytes[n++] = 'H';
  }
  // The terminal's own colours first: a line feed that scrolls fills the new row with them.
  append(kOwnColours);
  if (how == TerminalRelease::end && cursorKnown && restoreRecord.cursorColumn > 1)
    append(kFreshLine);
  append(kEraseBelow);
  int savedErrno = errno;
  writeAll(restoreRecord.fd, bytes, n);
  if (const char* release = restoreRecord.release)
    writeAll(restoreRecord.fd, release, std::strlen(release));
  tcsetattr(restoreRecord.fd, TCSANOW, &restoreRecord.saved);
  errno = savedErrno;
}

void installSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Every signal waits until all are in place: one that comes meanwhile is then taken by its
  // handler, or dropped if it stays ignored, just as if it had come after.
  sigset_t all, before;
  sigfillset(&all);
  bool blocked = sigprocmask(SIG_BLOCK, &all, &before) == 0;
  watchChildren();
  installHandler(SIGTERM, onStopSignal);
  // A hang-up or interrupt that whoever started the program ignores (nohup, a background job)
  // stays ignored.
  for (int signal : {SIGHUP, SIGINT}) installUnlessIgnored(signal, onStopSignal);
  installHandler(SIGWINCH, onResize);
  installUnlessIgnored(SIGTSTP, onSuspend);
  stack_t alternate{};
  alternate.ss_sp = crashStack;
  alternate.ss_size = sizeof crashStack;
  bool haveAlternate = sigaltstack(&alternate, nullptr) == 0;
  // A write past the file size limit fails as a full disk does, and a write to a pipe nobody
  // reads any more (standard output into `head`, a spooler gone) fails as well: the program
  // reports it and ends as usual instead of dying with its work file left behind.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGALRM,
                     SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF})
    installUnlessIgnored(signal, onFatalSignal, haveAlternate ? SA_ONSTACK : 0);
  if (blocked) sigprocmask(SIG_SETMASK, &before, nullptr);
}

WaitEnd pendingStopRequest() {
  if (terminateRequested) return WaitEnd::stopRequested;
  if (interruptRequested) return WaitEnd::breakRequested;
  return WaitEnd::ready;
}
void acceptStopRequests() {
  endingRequested = 1;
  terminateRequested = 0;
  interruptRequested = 0;
}
bool takeResume() {
  return take(resumed);
}
bool takeResize() {
  return take(resized);
}
bool resizePending() {
  return resized != 0;
}
void requestTermination() {
  terminateRequested = 1;
  // A request made by the program itself wakes a wait already under way, as a signal's does.
  wake();
}
bool endingOnRequest() {
  return endingRequested != 0;
}

void watchChildren() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  // Installed even where SIGCHLD was ignored at start: ignoring it would reap children before
  // the program could wait for them. Stops are reported too, so a stopped child can be continued.
  installHandler(SIGCHLD, onChildChange);
}

void rememberChildGroup(pid_t group) {
  for (volatile sig_atomic_t& slot : childGroups) {
    if (slot == 0) {
      slot = group;
      return;
    }
  }
}

void forgetChildGroup(pid_t group) {
  for (volatile sig_atomic_t& slot : childGroups)
    if (slot == group) slot = 0;
}

void takeForegroundBack() {
  if (!restoreRecord.foregroundLent || restoreRecord.fd < 0) return;
  int savedErrno = errno;
  // A process outside the foreground group that sets it is sent SIGTTOU unless it blocks it.
  sigset_t block, saved;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &saved);
  tcsetpgrp(restoreRecord.fd, getpgrp());
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  restoreRecord.foregroundLent = 0;
  errno = savedErrno;
}

int wakeDescriptor() {
  return wakePipe[0];
}

void clearWake() {
  char buffer[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace tw
