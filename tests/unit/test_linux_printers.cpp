// The printers of the Linux host: TALLYWISE_LPTn as a file, a spooler command or a device, a
// terminal line as a printer, and LPT1 on the system's default print queue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/linux/child_processes.h"
#include "platform/linux/linux_control.h"
#include "platform/linux/linux_printers.h"
#include "platform/linux/print_queue.h"
#include "platform/linux/signals.h"
#include "tests/unit/program_signal_handlers.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

class LinuxPrintersTest : public testing::Test {
 protected:
  LinuxPrintersTest() {
    std::string pattern = (fs::temp_directory_path() / "tw-printers-XXXXXX").string();
    directory = mkdtemp(pattern.data());
  }
  ~LinuxPrintersTest() override {
    unsetenv("TALLYWISE_LPT1");
    fs::remove_all(directory);
  }

  // Opens LPT1 with its setting.
  int open(const std::string& setting) {
    setenv("TALLYWISE_LPT1", setting.c_str(), 1);
    OpenResult opened = printers.open(1);
    EXPECT_TRUE(opened.status.ok());
    EXPECT_TRUE(printers.owns(opened.handle));
    return opened.handle;
  }

  TransferResult write(int handle, std::string_view text) {
    return printers.write(handle, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }

  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A printer's failure: a critical report of a character device with `code`.
  static void expectCritical(const HostStatus& status, uint8_t code) {
    EXPECT_EQ(status.failure, HostFailure::critical);
    EXPECT_EQ(status.critical.code, code);
    EXPECT_TRUE(status.critical.notDiskTransfer);
    EXPECT_FALSE(status.critical.deviceIsDisk);
    EXPECT_FALSE(status.critical.sharingViolation);
  }

  fs::path directory;
  LinuxControl control;  // keeps what the printers tell for the end, as the host's does
  LinuxPrinters printers{nullptr, deviceStallMs, nullptr,
                         [this](std::string line) { control.tellAtEnd(std::move(line)); }};
};

TEST_F(LinuxPrintersTest, AFileIsCreatedAndHardCopiesPileUpInIt) {
  fs::path file = directory / "printer.txt";
  for (std::string_view page : {"first\r\n\f\r\n", "second\r\n\f\r\n"}) {
    int handle = open(file.string());
    TransferResult result = write(handle, page);
    EXPECT_TRUE(result.status.ok());
    EXPECT_EQ(result.count, page.size());
    EXPECT_TRUE(printers.close(handle).ok());
    EXPECT_FALSE(printers.owns(handle));
  }
  EXPECT_EQ(contents(file), "first\r\n\f\r\nsecond\r\n\f\r\n");
}

TEST_F(LinuxPrintersTest, ASpoolerCommandReceivesTheBytesOnItsInput) {
  fs::path file = directory / "spooled.txt";
  int handle = open("|cat > '" + file.string() + "'; echo noise; echo more >&2");
  std::string page = "line\r\n";
  page += '\0';
  page += "\x1a\xff\f\r\n";
  for (char c : page) EXPECT_TRUE(write(handle, std::string_view(&c, 1)).status.ok());
  EXPECT_TRUE(printers.close(handle).ok());
  EXPECT_EQ(contents(file), page);
}

TEST_F(LinuxPrintersTest, ASpoolerHoldsNoDescriptorsBeyondItsStandardOnes) {
  fs::path file = directory / "descriptors.txt";
  // Lists the spooler shell's descriptors 3 to 9 that lead to /dev/null, where the program sends
  // the spooler's output; the shell keeps its own saved descriptors above 9.
  int handle = open(
      "|cat > /dev/null; for n in 3 4 5 6 7 8 9; do "
      "[ \"$(readlink /proc/$$/fd/$n)\" = /dev/null ] && echo $n; done > '" +
      file.string() + "'; true");
  EXPECT_TRUE(write(handle, "page\r\n").status.ok());
  EXPECT_TRUE(printers.close(handle).ok());
  EXPECT_EQ(contents(file), "");
}

TEST_F(LinuxPrintersTest, ASpoolerThatFailsMakesTheCloseFail) {
  int handle = open("|cat > /dev/null; exit 1");
  EXPECT_TRUE(write(handle, "page\r\n").status.ok());
  expectCritical(printers.close(handle), 12);
  EXPECT_FALSE(printers.owns(handle));
}

TEST_F(LinuxPrintersTest, ASpoolerThatHasGoneIsAWriteFault) {
  int handle = open("|exit 0");
  std::string block(1 << 16, 'x');
  TransferResult result;
  // The pipe takes some bytes before the command's end is noticed.
  for (int i = 0; i < 64 && result.status.ok(); ++i) result = write(handle, block);
  expectCritical(result.status, 10);
  printers.close(handle);
}

// A failed spooler's own words are kept for the end, in one line that names the printer, and
// reach standard error when the end's lines are said; a spooler that succeeds leaves nothing.
// Each run is a process of its own (a death test in its thread-safe style, which starts the
// test program afresh), whose exit status says whether the close reported the spooler's end
// (without failing the run, whose screen showed it) and whose standard error is read.
TEST_F(LinuxPrintersTest, AFailedSpoolersMessageIsGivenOnStandardErrorAtTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::string_view what;
    std::string command;    // the spooler command on LPT1, without its "|"
    std::string errorLine;  // what the end's lines write on standard error
  };
  const Case cases[] = {
      {"a spooler that says why",
       "cat > /dev/null; echo 'lp: The printer or class does not exist.' >&2; exit 1",
       "tallywise: LPT1 (cat > /dev/null; echo 'lp: The printer or class does not exist.' >&2; "
       "exit 1): lp: The printer or class does not exist.\n"},
      {"a spooler that says nothing", "exit 3",
       "tallywise: LPT1 (exit 3): the command ended with status 3\n"},
      {"a spooler that succeeds and talks", "cat > /dev/null; echo chatter >&2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto printAndEnd = [&] {
      int handle = open("|" + c.command);
      write(handle, "page\r\n");
      bool failed = !printers.close(handle).ok();
      control.writeEndNotices();
      // std::exit runs no destructor: the fixture's directory, made afresh in this process,
      // goes first.
      fs::remove_all(directory);
      std::exit(failed == !c.errorLine.empty() && !control.failed() ? 0 : 1);
    };
    EXPECT_EXIT(printAndEnd(), testing::ExitedWithCode(0), testing::Eq(c.errorLine));
  }
}

// A printer the program left open is closed with the others at the end, and its failed
// spooler's line is told then, before the end's lines are said.
TEST_F(LinuxPrintersTest, APrinterLeftOpenTellsItsSpoolersFailureWhenAllAreClosed) {
  std::vector<std::string> told;
  LinuxPrinters own(nullptr, deviceStallMs, nullptr,
                    [&](std::string line) { told.push_back(std::move(line)); });
  setenv("TALLYWISE_LPT1", "|cat > /dev/null; exit 3", 1);
  int handle = own.open(1).handle;
  uint8_t byte = 'x';
  EXPECT_TRUE(own.write(handle, &byte, 1).status.ok());
  EXPECT_TRUE(told.empty());
  own.closeAll();
  EXPECT_FALSE(own.owns(handle));
  EXPECT_EQ(told, std::vector<std::string>{
                      "LPT1 (cat > /dev/null; exit 3): the command ended with status 3"});
}

// A spooler that says more on its standard error than a pipe holds before it reads its input,
// while the page is more than its input's pipe holds: the program reads what it says while it
// waits to write, so neither waits for the other; its first words are kept for the end.
TEST_F(LinuxPrintersTest, AChattySpoolerIsReadWhileThePageWaitsForRoom) {
  fs::path copy = directory / "copy.txt";
  std::vector<std::string> told;
  LinuxPrinters bounded(nullptr, deviceStallMs, nullptr,
                        [&](std::string line) { told.push_back(std::move(line)); });
  const std::string command =
      "echo 'lp: a word first' >&2; head -c 1000000 /dev/zero >&2; cat > '" + copy.string() +
      "'; exit 1";
  setenv("TALLYWISE_LPT1", ("|" + command).c_str(), 1);
  int handle = bounded.open(1).handle;
  std::string page(1 << 18, 'x');  // four times what the pipe holds
  TransferResult result =
      bounded.write(handle, reinterpret_cast<const uint8_t*>(page.data()), page.size());
  EXPECT_TRUE(result.status.ok());
  EXPECT_EQ(result.count, page.size());
  expectCritical(bounded.close(handle), critical::generalFailure);
  EXPECT_EQ(contents(copy), page);
  EXPECT_EQ(told, std::vector<std::string>{"LPT1 (" + command + "): lp: a word first"});
}

TEST_F(LinuxPrintersTest, AFullDeviceIsOutOfPaper) {
  int handle = open("/dev/full");
  expectCritical(write(handle, "x").status, 9);
  EXPECT_TRUE(printers.close(handle).ok());
}

TEST_F(LinuxPrintersTest, AMissingDeviceOpensAndIsNotReadyAtTheFirstWrite) {
  int handle = open("/dev/tallywise-no-such-printer");
  TransferResult result = write(handle, "x");
  EXPECT_EQ(result.count, 0u);
  expectCritical(result.status, 2);
  EXPECT_FALSE(fs::exists("/dev/tallywise-no-such-printer"));
  printers.close(handle);
}

TEST_F(LinuxPrintersTest, AFileInADirectoryThatIsNotThereIsAPathNotFound) {
  // A wrong path, not a printer that is not ready: the open fails, and creates nothing.
  for (const fs::path& path :
       {directory / "none" / "printer.txt", directory / "none" / "deeper" / "printer.txt"}) {
    SCOPED_TRACE(path);
    setenv("TALLYWISE_LPT1", path.c_str(), 1);
    OpenResult opened = printers.open(1);
    EXPECT_EQ(opened.status.failure, HostFailure::pathNotFound);
    EXPECT_FALSE(printers.owns(opened.handle));
  }
  EXPECT_FALSE(fs::exists(directory / "none"));
}

TEST_F(LinuxPrintersTest, APipeWithoutAReaderOpensAndIsNotReadyAtTheFirstWrite) {
  fs::path fifo = directory / "printer.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alarm(20);  // a blocked open would otherwise hang the test run instead of failing it
  int handle = open(fifo.string());
  expectCritical(write(handle, "x").status, 2);
  printers.close(handle);
  // With a reader the bytes go through.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  handle = open(fifo.string());
  EXPECT_TRUE(write(handle, "page\f").status.ok());
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 5);
  EXPECT_EQ(std::string(got), "page\f");
  EXPECT_TRUE(printers.close(handle).ok());
  ::close(reader);
  alarm(0);
}

TEST_F(LinuxPrintersTest, UnsetMeansTheParallelPort) {
  unsetenv("TALLYWISE_LPT3");
  if (fs::exists("/dev/lp2")) GTEST_SKIP() << "this host has /dev/lp2";
  int handle = printers.open(3).handle;
  expectCritical(write(handle, "x").status, 2);
  printers.close(handle);
}

TEST_F(LinuxPrintersTest, ARefusedFileIsAPermissionFailure) {
  fs::path file = directory / "locked.txt";
  std::ofstream(file) << "";
  fs::permissions(file, fs::perms::owner_read);
  // Root may write anything: the check then runs in a child that is nobody.
  bool asNobody = geteuid() == 0;
  if (asNobody) fs::permissions(directory, fs::perms::all);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    setenv("TALLYWISE_LPT1", file.c_str(), 1);
    LinuxPrinters own;
    OpenResult opened = own.open(1);
    uint8_t byte = 'x';
    HostStatus status = own.write(opened.handle, &byte, 1).status;
    own.close(opened.handle);
    _exit(status.failure == HostFailure::critical && status.critical.sharingViolation ? 0 : 1);
  }
  int result = 0;
  ASSERT_EQ(waitpid(child, &result, 0), child);
  ASSERT_TRUE(WIFEXITED(result));
  EXPECT_NE(WEXITSTATUS(result), 2) << "could not run as nobody";
  EXPECT_EQ(WEXITSTATUS(result), 0) << "the refused file is not a permission failure";
  EXPECT_EQ(contents(file), "");
}

TEST_F(LinuxPrintersTest, HandlesThatAreNoPrintersAreRefused) {
  EXPECT_FALSE(printers.owns(3));
  EXPECT_EQ(printers.close(3).failure, HostFailure::other);
}

// The terminal modes that a printer line must get back, field by field.
void expectSameModes(const termios& got, const termios& expected) {
  EXPECT_EQ(got.c_iflag, expected.c_iflag);
  EXPECT_EQ(got.c_oflag, expected.c_oflag);
  EXPECT_EQ(got.c_cflag, expected.c_cflag);
  EXPECT_EQ(got.c_lflag, expected.c_lflag);
  EXPECT_EQ(cfgetospeed(&got), cfgetospeed(&expected));
  for (int i = 0; i < NCCS; ++i) EXPECT_EQ(got.c_cc[i], expected.c_cc[i]) << "control " << i;
}

// Everything the master side of a pseudo-terminal has to read now.
std::string readWaiting(int master) {
  std::string got;
  char buffer[256];
  pollfd readable{master, POLLIN, 0};
  while (poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN)) {
    ssize_t part = read(master, buffer, sizeof buffer);
    if (part <= 0) break;
    got.append(buffer, static_cast<size_t>(part));
  }
  return got;
}

TEST_F(LinuxPrintersTest, ATerminalLinePrinterGetsTheHardCopyAsItIsAndItsModesBack) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string line = ptsname(master);
  // The test holds the line open too, to see its modes while the printer has it and after.
  int watcher = ::open(line.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(watcher, 0);
  // Modes a user might have set for a serial printer, with output processing and XON/XOFF on.
  termios userModes;
  ASSERT_EQ(tcgetattr(watcher, &userModes), 0);
  userModes.c_oflag |= OPOST | ONLCR;
  userModes.c_iflag |= IXON | IXOFF;
  userModes.c_cflag = (userModes.c_cflag & ~CSIZE) | CS7 | PARENB;
  cfsetospeed(&userModes, B9600);
  cfsetispeed(&userModes, B9600);
  ASSERT_EQ(tcsetattr(watcher, TCSANOW, &userModes), 0);
  ASSERT_EQ(tcgetattr(watcher, &userModes), 0);

  int handle = open(line);
  termios printing;
  ASSERT_EQ(tcgetattr(watcher, &printing), 0);
  EXPECT_EQ(printing.c_oflag & OPOST, 0u);
  EXPECT_EQ(printing.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(printing.c_iflag & (IXON | IXOFF | IXANY), 0u);
  EXPECT_EQ(cfgetospeed(&printing), static_cast<speed_t>(B9600));

  // Line ends, a lone line feed, a tab, flow-control and high bytes all go out unchanged.
  std::string page = "CREDIT:     $50.00\r\n\tx\n\x11\x13\x7f\xff\xe9";
  page += '\0';
  page += "\f\r\n";
  TransferResult result = write(handle, page);
  EXPECT_TRUE(result.status.ok());
  EXPECT_EQ(result.count, page.size());
  EXPECT_TRUE(printers.close(handle).ok());
  EXPECT_EQ(readWaiting(master), page);

  termios after;
  ASSERT_EQ(tcgetattr(watcher, &after), 0);
  expectSameModes(after, userModes);
  ::close(watcher);
  ::close(master);
}

// The waits of a printer, with the program's signal handlers, so that a stop request is what a
// signal leaves pending; the stall bound is made short where a test waits it out.
class PrinterWaitTest : public LinuxPrintersTest {
 protected:
  static constexpr int shortStallMs = 300;

  static void SetUpTestSuite() { installProgramSignalHandlersOnce(); }
  // A request a test left pending is taken, as the program's top loop takes the one it ends on.
  void TearDown() override { acceptStopRequests(); }

  // A FIFO with a reader that reads only when the test says, as the printer.
  fs::path makeFifo() {
    fs::path fifo = directory / "printer.fifo";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader, 0);
    return fifo;
  }
  ~PrinterWaitTest() override {
    if (reader >= 0) ::close(reader);
  }

  // The time since `start`, in the clock's whole precision: a bound checked on a count of
  // whole milliseconds could be passed most of a millisecond early.
  static std::chrono::steady_clock::duration since(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start;
  }
  static constexpr std::chrono::milliseconds ms(int count) {
    return std::chrono::milliseconds{count};
  }

  int reader = -1;  // the FIFO's reader
};

TEST_F(PrinterWaitTest, APrinterThatTakesNoByteIsNotReadyAfterTheBound) {
  LinuxPrinters bounded(nullptr, shortStallMs);
  setenv("TALLYWISE_LPT1", makeFifo().c_str(), 1);
  int handle = bounded.open(1).handle;
  std::string page(1 << 17, 'x');  // twice what the pipe holds
  auto start = std::chrono::steady_clock::now();
  TransferResult result =
      bounded.write(handle, reinterpret_cast<const uint8_t*>(page.data()), page.size());
  auto took = since(start);
  expectCritical(result.status, critical::notReady);
  EXPECT_GT(result.count, 0u);
  EXPECT_LT(result.count, page.size());
  EXPECT_GE(took, ms(shortStallMs));
  EXPECT_TRUE(bounded.close(handle).ok());
}

TEST_F(PrinterWaitTest, APrinterThatTakesBytesSlowlyIsNotStalled) {
  LinuxPrinters bounded(nullptr, shortStallMs);
  setenv("TALLYWISE_LPT1", makeFifo().c_str(), 1);
  int handle = bounded.open(1).handle;
  // The reader takes a little at a time, more often than the bound, for longer than the bound.
  std::atomic<bool> done{false};
  size_t taken = 0;
  std::thread slowReader([&] {
    char buffer[4096];
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds{shortStallMs / 3});
      ssize_t got = read(reader, buffer, sizeof buffer);
      if (got > 0) taken += static_cast<size_t>(got);
    }
  });
  std::string page((1 << 16) + 8 * 4096, 'x');
  TransferResult result =
      bounded.write(handle, reinterpret_cast<const uint8_t*>(page.data()), page.size());
  done = true;
  slowReader.join();
  EXPECT_TRUE(result.status.ok()) << static_cast<int>(result.status.failure);
  EXPECT_EQ(result.count, page.size());
  EXPECT_GE(taken, 8u * 4096);
  EXPECT_TRUE(bounded.close(handle).ok());
}

TEST_F(PrinterWaitTest, AStopRequestWhileThePrinterTakesNothingIsAnsweredAtOnce) {
  const std::pair<int, HostFailure> cases[] = {{SIGTERM, HostFailure::stopRequested},
                                               {SIGINT, HostFailure::breakRequested}};
  for (auto [signal, answered] : cases) {
    SCOPED_TRACE(signal);
    // The whole stall bound: only the request can end this wait early.
    setenv("TALLYWISE_LPT1", makeFifo().c_str(), 1);
    int handle = printers.open(1).handle;
    // The request comes once the printer's pipe is full, while the write waits for room (or,
    // should it never fill, after the wait has had all the time a test gives).
    std::thread requester([signal = signal, fifoReader = reader] {
      int capacity = fcntl(fifoReader, F_GETPIPE_SZ);
      auto giveUp = std::chrono::steady_clock::now() + ms(childGraceMs);
      for (int held = 0; ioctl(fifoReader, FIONREAD, &held) == 0 && held < capacity &&
                         std::chrono::steady_clock::now() < giveUp;)
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
      kill(getpid(), signal);
    });
    std::string page(1 << 17, 'x');
    auto start = std::chrono::steady_clock::now();
    TransferResult result = write(handle, page);
    auto took = since(start);
    requester.join();
    EXPECT_EQ(result.status.failure, answered);
    EXPECT_LT(took, ms(childGraceMs));
    EXPECT_TRUE(printers.close(handle).ok());
    ::close(reader);
    reader = -1;
    fs::remove(directory / "printer.fifo");
    acceptStopRequests();
  }
}

TEST_F(PrinterWaitTest, ASpoolerThatHasItsInputAndDoesNotEndIsNotReadyAfterTheBound) {
  LinuxPrinters bounded(nullptr, shortStallMs);
  setenv("TALLYWISE_LPT1", "|cat > /dev/null; exec sleep 30", 1);
  int handle = bounded.open(1).handle;
  EXPECT_TRUE(bounded.write(handle, reinterpret_cast<const uint8_t*>("page\f"), 5).status.ok());
  auto start = std::chrono::steady_clock::now();
  expectCritical(bounded.close(handle), critical::notReady);
  auto took = since(start);
  EXPECT_GE(took, ms(shortStallMs));
  EXPECT_LT(took, ms(shortStallMs + childGraceMs));  // SIGTERM ends it
}

// A stop request that comes in the window before the spooler starts (here from the host's own
// preparation for the child) is pending when the close waits for the spooler: the wait ends the
// spooler at once and answers the request, which stays pending for the program.
TEST_F(PrinterWaitTest, AStopRequestJustBeforeTheSpoolerStartsEndsItsWait) {
  LinuxPrinters hooked([] { kill(getpid(), SIGTERM); });
  setenv("TALLYWISE_LPT1", "|exec sleep 30", 1);
  int handle = hooked.open(1).handle;
  ASSERT_EQ(pendingStopRequest(), WaitEnd::stopRequested);
  auto start = std::chrono::steady_clock::now();
  HostStatus closed = hooked.close(handle);
  EXPECT_EQ(closed.failure, HostFailure::stopRequested);
  EXPECT_LT(since(start), ms(childGraceMs));
  EXPECT_EQ(pendingStopRequest(), WaitEnd::stopRequested);
  // A write with the request pending answers it before asking the printer.
  setenv("TALLYWISE_LPT1", (directory / "printer.txt").c_str(), 1);
  handle = hooked.open(1).handle;
  EXPECT_EQ(hooked.write(handle, reinterpret_cast<const uint8_t*>("x"), 1).status.failure,
            HostFailure::stopRequested);
  hooked.close(handle);
  EXPECT_EQ(contents(directory / "printer.txt"), "");
}

TEST(DefaultQueueAnswer, NamesTheQueueOnlyWhenTheSpoolerHasOne) {
  struct Case {
    std::string_view answer;  // what lpstat -d printed
    std::string_view queue;   // the default queue it names
  };
  const Case cases[] = {
      {"system default destination: office\n", "office"},
      {"system default destination: office/duplex\n", "office/duplex"},
      {"system default destination: office", "office"},
      {"lpstat: warning\nsystem default destination: hall \r\n", "hall"},
      {"no system default destination\n", ""},
      {"", ""},
      {"lpstat: Scheduler is not running.\n", ""},
      {"  system default destination: office\n", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(defaultQueueFromAnswer(c.answer), c.queue) << "answer: " << c.answer;
}

TEST(BoundedRun, CollectsOutputAndExitStatusInTheCLocale) {
  setenv("LANG", "de_DE.UTF-8", 1);
  setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
  BoundedRun run =
      runBounded({"sh", "-c", "echo \"$LC_ALL|$LANG|$LC_MESSAGES\"; echo x >&2; exit 3"},
                 std::chrono::milliseconds{20000});
  unsetenv("LANG");
  unsetenv("LC_MESSAGES");
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.output, "C||\n");
  // A program that is not there ends as the shell's "not found" would.
  run = runBounded({"tallywise-no-such-program"}, std::chrono::milliseconds{20000});
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 127);
}

// A print queue's job ends with the page's last form feed: the line ends after it are held
// back while nothing else follows, and dropped at the end. Whatever the pieces the bytes come in.
TEST(QueuedPage, HoldsBackOnlyTheLineEndsAfterTheLastFormFeed) {
  struct Case {
    std::vector<std::string_view> pieces;  // the writes, in order
    std::string_view sent;                 // what reaches the queue in all
  };
  const Case cases[] = {
      {{"page\r\n\f\r\n"}, "page\r\n\f"},
      {{"page\r\n", "\f", "\r\n"}, "page\r\n\f"},
      {{"page\r\n\f", "\r", "\n"}, "page\r\n\f"},
      {{"one\r\n\f\r\n", "two\r\n\f\r\n"}, "one\r\n\f\r\ntwo\r\n\f"},
      {{"\f\r\n", "\r\n", "more"}, "\f\r\n\r\nmore"},
      {{"no page end\r\n\r\n"}, "no page end\r\n\r\n"},
      {{"\r\n", "\r\n"}, "\r\n\r\n"},
      {{"\f \r\n"}, "\f \r\n"},
      {{"\f\f\r\n"}, "\f\f"},
      {{""}, ""},
  };
  for (const Case& c : cases) {
    QueuedPage page;
    std::string sent;
    std::string given;
    for (std::string_view piece : c.pieces) {
      QueuedPage::Sending sending = page.take(piece);
      // What was held from earlier goes first, and is counted as earlier.
      EXPECT_LE(sending.earlier, sending.bytes.size());
      sent += sending.bytes;
      given += piece;
    }
    EXPECT_EQ(sent, c.sent) << "given: " << testing::PrintToString(given);
  }
}

TEST(QueuedPage, AProgramThatQueuesIsTheSpoolersClient) {
  struct Case {
    std::string_view command;
    bool queues;
  };
  const Case cases[] = {
      {"lp -d office", true},
      {"lp", true},
      {"  /usr/bin/lp -s", true},
      {"lpr -P hall", true},
      {"lp;echo done", true},
      {"lpstat -d", false},
      {"cat > page.txt", false},
      {"nice lp", false},
      {"lpq", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(queuesOnASpooler(c.command), c.queues) << c.command;
}

TEST(SpoolerFailureLine, NamesThePrinterAndGivesTheSpoolersWordsInOneLine) {
  struct Case {
    std::string_view message;  // the spooler's standard error
    int waitStatus;
    std::string_view line;
  };
  const Case cases[] = {
      {"lp: The printer or class does not exist.\n", 1 << 8,
       "LPT2 (lp -d hall): lp: The printer or class does not exist."},
      {"first\n\n  second  \n", 2 << 8, "LPT2 (lp -d hall): first; second"},
      {"bell\a and \x1b[2J escape\n", 1 << 8, "LPT2 (lp -d hall): bell  and  [2J escape"},
      {"", 4 << 8, "LPT2 (lp -d hall): the command ended with status 4"},
      {" \n", SIGKILL, "LPT2 (lp -d hall): the command was ended by signal 9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(spoolerFailureLine("LPT2", "lp -d hall", c.message, c.waitStatus), c.line);
  // A long message is cut, and stays one line.
  std::string flood(10000, 'x');
  std::string line = spoolerFailureLine("LPT1", "lp", flood, 1 << 8);
  EXPECT_LT(line.size(), 600u);
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

// Whether process `pid` is gone, or only left for whoever inherited it to reap; a killed
// process takes a moment to die, so this waits a few seconds for it.
bool processEnds(pid_t pid) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (text.empty() || (close != std::string::npos && text.substr(close + 2, 1) == "Z"))
      return true;
    usleep(10000);
  }
  return false;
}

// LPT1 unset on a machine without /dev/lp0, with stand-ins for the spooler's clients `lp` and
// `lpstat` as the only programs on PATH. The real spooler is tried end to end.
class DefaultQueueTest : public LinuxPrintersTest {
 protected:
  DefaultQueueTest() {
    if (const char* path = std::getenv("PATH")) savedPath = path;
    clients = directory / "bin";
    fs::create_directory(clients);
    setenv("PATH", clients.c_str(), 1);
    unsetenv("TALLYWISE_LPT1");
  }
  ~DefaultQueueTest() override {
    if (savedPath) setenv("PATH", savedPath->c_str(), 1);
  }
  void SetUp() override {
    if (fs::exists("/dev/lp0")) GTEST_SKIP() << "this host has /dev/lp0, which LPT1 uses";
  }

  // Writes the stand-in client `name` as a shell script with `body`.
  void writeClient(const std::string& name, const std::string& body) {
    fs::path script = clients / name;
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  // An `lp` that keeps its arguments and the job it receives.
  void writeQueueingClient() {
    writeClient("lp", "echo \"$@\" > '" + (directory / "lp-arguments").string() +
                          "'\nexec /bin/cat > '" + (directory / "job").string() + "'");
  }

  std::optional<std::string> savedPath;
  fs::path clients;
};

TEST_F(DefaultQueueTest, WithADefaultQueueTheHardCopyGoesToLpOnItsInput) {
  writeQueueingClient();
  writeClient("lpstat",
              "[ \"$*\" = -d ] || exit 2\n[ \"$LC_ALL\" = C ] || exit 3\n"
              "echo 'system default destination: office'");
  OpenResult opened = printers.open(1);
  ASSERT_TRUE(opened.status.ok());
  std::string page = "FINAL BALANCE:     $129.50\r\n\f";
  TransferResult written = write(opened.handle, page + "\r\n");
  EXPECT_TRUE(written.status.ok());
  EXPECT_EQ(written.count, page.size() + 2);
  EXPECT_TRUE(printers.close(opened.handle).ok());
  // The queue's job ends with the page's form feed.
  EXPECT_EQ(contents(directory / "job"), page);
  EXPECT_EQ(contents(directory / "lp-arguments"), "-s\n");
}

// A command that queues with lp is a print queue too: its job ends with the page. A command
// that is not the spooler's client gets every byte (ASpoolerCommandReceivesTheBytesOnItsInput).
TEST_F(DefaultQueueTest, ACommandThatQueuesWithLpGetsThePageUpToItsFormFeed) {
  writeQueueingClient();
  int handle = open("|lp -d office");
  std::string page = "FINAL BALANCE:     $129.50\r\n\f";
  EXPECT_TRUE(write(handle, page).status.ok());
  EXPECT_TRUE(write(handle, "\r\n").status.ok());
  EXPECT_TRUE(printers.close(handle).ok());
  EXPECT_EQ(contents(directory / "job"), page);
  EXPECT_EQ(contents(directory / "lp-arguments"), "-d office\n");
}

// Without a default queue LPT1 is not ready, and the end says why in one line that names the
// printer, in the spooler's words where it has them.
TEST_F(DefaultQueueTest, WithoutADefaultQueueOrTheClientsLpt1IsNotReady) {
  const std::string lead = "LPT1 (the default print queue): ";
  const std::string noClients = lead + "the print spooler's clients (lp, lpstat) are not installed";
  struct Case {
    std::string_view what;
    bool queueingClient;                // whether `lp` is installed
    std::optional<std::string> lpstat;  // the body of `lpstat`, or nullopt for none
    std::string told;                   // the line kept for the end
  };
  const Case cases[] = {
      {"no default queue", true, "echo 'no system default destination'",
       lead + "no system default destination"},
      {"scheduler not running", true,
       "[ \"$*\" = -r ] && echo 'scheduler is not running' && exit 0\n"
       "echo 'no system default destination'",
       lead + "scheduler is not running"},
      {"a setting naming no queue", true,
       "echo 'lpstat: error - LPDEST environment variable names non-existent destination "
       "\"gone\".' >&2",
       lead + "lpstat: error - LPDEST environment variable names non-existent destination "
              "\"gone\"."},
      {"a client that fails", true, "echo 'lpstat: Scheduler is not running.' >&2; exit 1",
       lead + "lpstat: Scheduler is not running."},
      {"no lp client", false, "echo 'system default destination: office'", noClients},
      {"no lpstat client", true, std::nullopt, noClients},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(clients / "lp");
    fs::remove(clients / "lpstat");
    fs::remove(directory / "job");
    if (c.queueingClient) writeQueueingClient();
    if (c.lpstat) writeClient("lpstat", *c.lpstat);
    std::vector<std::string> told;
    LinuxPrinters own(nullptr, deviceStallMs, nullptr,
                      [&](std::string line) { told.push_back(std::move(line)); });
    OpenResult opened = own.open(1);
    ASSERT_TRUE(opened.status.ok());
    uint8_t byte = 'x';
    TransferResult result = own.write(opened.handle, &byte, 1);
    EXPECT_EQ(result.count, 0u);
    expectCritical(result.status, 2);
    own.close(opened.handle);
    EXPECT_FALSE(fs::exists(directory / "job"));
    EXPECT_EQ(told, std::vector<std::string>{c.told});
  }
}

// A default queue that takes the job but holds it (a disabled one): the job is through, and the
// end says that it waits there, in the spooler's words. One that prints says nothing.
TEST_F(DefaultQueueTest, AQueueThatHoldsTheJobSaysSoAtTheEnd) {
  writeQueueingClient();
  struct Case {
    std::string_view what;
    std::string state;              // what `lpstat -p office` answers
    std::vector<std::string> told;  // the lines kept for the end
  };
  const Case cases[] = {
      {"disabled",
       "printer office disabled since Mon Jan  4 14:58:55 2027 -\n\tPaused",
       {"LPT1 (the default print queue office): printer office disabled since Mon Jan  4 "
        "14:58:55 2027 - Paused; the job waits there"}},
      {"idle", "printer office is idle.  enabled since Mon Jan  4 14:58:55 2027", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeClient("lpstat", "[ \"$*\" = '-p office' ] && printf '%s\\n' '" + c.state +
                              "' && exit 0\necho 'system default destination: office'");
    std::vector<std::string> told;
    LinuxPrinters own(nullptr, deviceStallMs, nullptr,
                      [&](std::string line) { told.push_back(std::move(line)); });
    OpenResult opened = own.open(1);
    ASSERT_TRUE(opened.status.ok());
    std::string page = "FINAL BALANCE:     $129.50\r\n\f";
    EXPECT_TRUE(own.write(opened.handle, reinterpret_cast<const uint8_t*>(page.data()), page.size())
                    .status.ok());
    EXPECT_TRUE(own.close(opened.handle).ok());
    EXPECT_EQ(contents(directory / "job"), page);
    EXPECT_EQ(told, c.told);
  }
}

TEST_F(DefaultQueueTest, ASpoolerThatDoesNotAnswerIsNotReadyAndItsClientIsKilled) {
  writeQueueingClient();
  // The client waits on a child of its own, as one stuck on a hung scheduler would.
  fs::path waiter = directory / "waiter";
  writeClient("lpstat", "/bin/sleep 600 &\necho $! > '" + waiter.string() + "'\nwait");
  std::vector<std::string> told;
  LinuxPrinters own(nullptr, deviceStallMs, nullptr,
                    [&](std::string line) { told.push_back(std::move(line)); });
  OpenResult opened = own.open(1);
  ASSERT_TRUE(opened.status.ok());
  uint8_t byte = 'x';
  expectCritical(own.write(opened.handle, &byte, 1).status, 2);
  own.close(opened.handle);
  EXPECT_FALSE(fs::exists(directory / "job"));
  EXPECT_EQ(told, std::vector<std::string>{
                      "LPT1 (the default print queue): the print spooler did not answer within " +
                      std::to_string(spoolerAnswerTime.count() / 1000) + " s"});
  pid_t sleeper = std::stoi(contents(waiter));
  EXPECT_TRUE(processEnds(sleeper)) << "the client's child " << sleeper << " still runs";
  kill(sleeper, SIGKILL);
}

TEST_F(DefaultQueueTest, Lpt2AndLpt3KeepTheirPortsWhenUnset) {
  writeQueueingClient();
  writeClient("lpstat", "echo 'system default destination: office'");
  for (int number : {2, 3}) {
    std::string device = "/dev/lp" + std::to_string(number - 1);
    if (fs::exists(device)) continue;
    unsetenv(("TALLYWISE_LPT" + std::to_string(number)).c_str());
    OpenResult opened = printers.open(number);
    expectCritical(write(opened.handle, "x").status, 2);
    printers.close(opened.handle);
  }
  EXPECT_FALSE(fs::exists(directory / "job"));
}

}  // namespace
}  // namespace tw
