// The hard copy through the system's real print spooler (a private CUPS scheduler with a raw
// queue whose device is a listener of the test's own on loopback, and a PDF printer where
// cups-pdf is installed), and on a serial line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/linux/print_queue.h"
#include "tests/e2e/checkbook_session.h"

namespace tw::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view queueName = "tallywise";

// The worked example's hard copy as a print queue receives it: the page up to its form feed.
const std::string queuedWorkedExamplePage =
    workedExamplePage.substr(0, workedExamplePage.rfind('\f') + 1);

// The pages of a print job as a page printer makes them: one at each form feed, and one more
// for anything after the last form feed.
struct JobPages {
  int formFeeds = 0;     // the pages the job ends itself
  std::string trailing;  // what follows the last form feed, which would start another sheet
};
JobPages pagesOf(std::string_view job) {
  JobPages pages;
  for (char byte : job) pages.formFeeds += byte == '\f';
  size_t last = job.rfind('\f');
  pages.trailing = std::string(last == std::string_view::npos ? job : job.substr(last + 1));
  return pages;
}

// Runs `command` with the shell and gives what it wrote on its standard output.
std::string outputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (size_t part; (part = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, part);
  pclose(pipe);
  return output;
}

// How often the scheduler and its backends, which tell the test of no change, are asked again.
constexpr milliseconds lookAgain{10};

// Whether `program` is an executable in one of PATH's directories or in /usr/sbin.
bool installed(const std::string& program) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  path += ":/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    fs::path candidate = fs::path(path.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Makes the worked example's hard copy on `port` ("" for the default, LPT1).
void printWorkedExampleOn(CheckbookTest& test, Options o, std::string_view port) {
  Session& s = test.start(std::move(o));
  test.enterWorkedExample();
  s.send("x");
  test.typeLine("y", portQuestion);
  test.typeLine(port, "Input NEW STARTING BALANCE?");
}

// A printer on loopback: takes each connection's bytes up to its end as one job.
class JobListener {
 public:
  JobListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(socket_, 4) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~JobListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
  }

  int port() const { return port_; }

  // Waits until `count` jobs have arrived; gives the jobs that did.
  std::vector<std::string> waitForJobs(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, defaultTimeout, [&] { return jobs_.size() >= count; });
    return jobs_;
  }

 private:
  // Accepts connections until stopped, reading each to its end.
  void serve() {
    while (!stop_) {
      pollfd waiting{socket_, POLLIN, 0};
      if (poll(&waiting, 1, 100) != 1) continue;
      int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string job;
      char buffer[4096];
      while (!stop_) {
        pollfd readable{connection, POLLIN, 0};
        if (poll(&readable, 1, 100) != 1) continue;
        ssize_t part = read(connection, buffer, sizeof buffer);
        if (part <= 0) break;
        job.append(buffer, static_cast<size_t>(part));
      }
      ::close(connection);
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(job);
      arrived_.notify_all();
    }
  }

  int socket_ = -1;                  // the listening socket
  int port_ = 0;                     // its port on 127.0.0.1
  std::thread thread_;               // accepts and reads the connections
  std::atomic<bool> stop_{false};    // set to end the accepting thread
  std::mutex mutex_;                 // guards `jobs_`
  std::condition_variable arrived_;  // signalled at each job's end
  std::vector<std::string> jobs_;    // every job received, in order
};

// A CUPS scheduler of the test's own: its configuration, spool, cache and logs in a temporary
// directory, listening only on a unix socket there, with one raw queue as the default.
class PrivateSpooler {
 public:
  PrivateSpooler(const fs::path& root, int printerPort) : root_(root) {
    // The scheduler's filters and backends run as the unprivileged user, who must reach the
    // spool directory.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const char* folder : {"spool", "cache", "state", "log"})
      fs::create_directory(root_ / folder);
    writeConfiguration();
    setenv("CUPS_SERVER", server().c_str(), 1);
    if (!startScheduler()) return;
    std::string device = "socket://127.0.0.1:" + std::to_string(printerPort);
    if (!run("lpadmin -p " + std::string(queueName) + " -E -v " + device) ||
        !run("lpadmin -d " + std::string(queueName)))
      return;
    ready_ = true;
  }
  ~PrivateSpooler() {
    if (!pdfSettings_.empty()) fs::remove(pdfSettings_);
    if (scheduler_ > 0) {
      kill(scheduler_, SIGKILL);
      kill(scheduler_, SIGCONT);
      waitpid(scheduler_, nullptr, 0);
    }
  }

  bool ready() const { return ready_; }

  // Adds a cups-pdf printer named `name` that writes each job as a PDF into `output`, and makes
  // it the default queue. cups-pdf reads its settings for a printer from the system's own
  // folder, so that file is made there and removed with the scheduler.
  bool addDefaultPdfPrinter(const std::string& name, const fs::path& output) {
    pdfSettings_ = fs::path(pdfSettingsFolder) / ("cups-pdf-" + name + ".conf");
    std::ofstream(pdfSettings_) << "Out " << output.string() << "\n"
                                << "Log " << (root_ / "log").string() << "\n";
    return run("lpadmin -p " + name + " -E -v cups-pdf:/" + name + " -m " +
               std::string(pdfPrinterModel) +
               " -o pdftops-renderer-default=pdftocairo 2>/dev/null") &&
           run("lpadmin -d " + name);
  }
  // The scheduler's own words, for a failure message.
  std::string log() const {
    return readFileBytes(root_ / "cupsd.out") + readFileBytes(root_ / "log" / "error_log");
  }
  // Where the clients reach the scheduler (CUPS_SERVER).
  std::string server() const { return (root_ / "cups.sock").string(); }
  // Sends the scheduler `number`; after SIGKILL it is also reaped.
  void signal(int number) {
    kill(scheduler_, number);
    if (number == SIGKILL) {
      waitpid(scheduler_, nullptr, 0);
      scheduler_ = -1;
    }
  }

 private:
  // Writes cupsd.conf (where it listens and logs, who may use it) and cups-files.conf (its
  // directories and the user its backends run as).
  void writeConfiguration() {
    std::ofstream(root_ / "cupsd.conf")
        << "Listen " << server() << "\n"
        << "LogLevel warn\n"
        << "ErrorLog " << (root_ / "log" / "error_log").string() << "\n"
        << "AccessLog " << (root_ / "log" / "access_log").string() << "\n"
        << "PageLog " << (root_ / "log" / "page_log").string() << "\n"
        << "Browsing No\n"
        << "WebInterface No\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n"
        << "</Location>\n";
    // The scheduler runs as root but refuses root for its filters and backends.
    std::ofstream(root_ / "cups-files.conf") << "ServerRoot " << root_.string() << "\n"
                                             << "RequestRoot " << (root_ / "spool").string() << "\n"
                                             << "TempDir " << (root_ / "spool").string() << "\n"
                                             << "CacheDir " << (root_ / "cache").string() << "\n"
                                             << "StateDir " << (root_ / "state").string() << "\n"
                                             << "User lp\nGroup lp\nSystemGroup root\n";
  }

  // Starts cupsd in the foreground and waits until its socket takes connections.
  bool startScheduler() {
    scheduler_ = fork();
    if (scheduler_ < 0) return false;
    if (scheduler_ == 0) {
      int output = open((root_ / "cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(output, 1);
      dup2(output, 2);
      execlp("cupsd", "cupsd", "-f", "-c", (root_ / "cupsd.conf").c_str(), "-s",
             (root_ / "cups-files.conf").c_str(), static_cast<char*>(nullptr));
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (root_ / "cupsd.conf").c_str(), "-s",
            (root_ / "cups-files.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    bool ended = false;
    eventually(
        [&] {
          ended = waitpid(scheduler_, nullptr, WNOHANG) == scheduler_;
          return ended || acceptsConnections();
        },
        lookAgain);
    if (ended) scheduler_ = -1;
    return !ended && acceptsConnections();
  }

  // Whether the scheduler's socket takes a connection yet.
  bool acceptsConnections() const {
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", server().c_str());
    bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
  }

  // Runs a spooler client against this scheduler; true when it succeeds.
  bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

  // Where cups-pdf looks for a printer's settings, and the driver of its printers.
  static constexpr std::string_view pdfSettingsFolder = "/etc/cups";
  static constexpr std::string_view pdfPrinterModel = "lsb/usr/cups-pdf/CUPS-PDF_noopt.ppd";

  fs::path root_;         // the scheduler's directory
  pid_t scheduler_ = -1;  // the cupsd process
  bool ready_ = false;    // running, with the raw queue as the default
  fs::path pdfSettings_;  // the settings file of a cups-pdf printer, removed at the end
};

// A checkbook run whose LPT1, when unset, finds the private spooler's default queue.
class PrintSpoolerTest : public CheckbookTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "a private cupsd must start as root to run its backends as lp";
    for (const char* program : {"cupsd", "lpadmin", "lpstat", "lp"})
      if (!installed(program))
        GTEST_SKIP() << program << " is missing: the cups package is not installed";
    // The user's own choices must not pick another queue.
    for (const char* setting : {"LPDEST", "PRINTER"}) unsetenv(setting);
    setenv("HOME", spoolerDirectory.path().c_str(), 1);
    listener = std::make_unique<JobListener>();
    ASSERT_NE(listener->port(), 0) << "no loopback listener";
    spooler = std::make_unique<PrivateSpooler>(spoolerDirectory.path(), listener->port());
    ASSERT_TRUE(spooler->ready()) << "cupsd did not come up:\n" << spooler->log();
  }

  // The program's settings: LPT1 unset, the scheduler named for the spooler's clients.
  Options spoolerOptions() {
    Options o = options();
    o.environment["TALLYWISE_LPT1"] = std::nullopt;
    o.environment["CUPS_SERVER"] = spooler->server();
    o.environment["HOME"] = spoolerDirectory.path().string();
    return o;
  }

  // The one job the listener received: one page, the worked example's, ending with its form
  // feed, with nothing after it that would start a second sheet.
  void expectWorkedExampleJob() {
    std::vector<std::string> jobs = listener->waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << spooler->log();
    JobPages pages = pagesOf(jobs[0]);
    std::printf("listener received %zu bytes, %d form feed(s), %zu byte(s) after the last\n",
                jobs[0].size(), pages.formFeeds, pages.trailing.size());
    EXPECT_EQ(pages.formFeeds, 1);
    EXPECT_EQ(pages.trailing, "");
    EXPECT_EQ(jobs[0], queuedWorkedExamplePage);
  }

  // The one line after the end that starts with `lead`, without its line end; empty when there
  // is none, and a failure when there are two.
  std::string lineAfterTheEnd(Session& s, const std::string& lead) {
    const std::string& output = s.rawOutput();
    size_t at = output.find(lead);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no line " << lead << " in what the terminal got:\n"
                    << output.substr(output.size() > 600 ? output.size() - 600 : 0);
      return {};
    }
    EXPECT_EQ(output.find(lead, at + 1), std::string::npos) << "given twice";
    std::string line = output.substr(at);
    // One line, the last thing the terminal got: below everything the program drew.
    EXPECT_TRUE(line.ends_with("\r\n")) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    return line.substr(0, line.size() - 2);
  }

  // With the scheduler as `before` made it, a hard copy on LPT1 ends in error 24, Device timeout,
  // and the line after the end names the printer and says `why`.
  void expectNotReady(const std::function<void()>& before, Options o, const std::string& why) {
    Session& s = start(std::move(o));
    enterWorkedExample();
    // The spooler is asked when the printer opens, not when the program starts.
    before();
    s.send("x");
    typeLine("y", portQuestion);
    s.send("\r");
    ASSERT_TRUE(s.waitForText("AN ERROR HAS OCCURED... EXITING TO DOS!", 2, 1)) << screen();
    EXPECT_EQ(s.textAt(4, 1, 16), "ERROR CODE:  24 ") << screen();
    std::optional<ExitStatus> status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_FALSE(fs::exists(printerFile(1)));
    EXPECT_EQ(lineAfterTheEnd(s, lpt1Lead), lpt1Lead + why);
  }
  void expectNotReadyAfter(int signal, const std::string& why) {
    expectNotReady([this, signal] { spooler->signal(signal); }, spoolerOptions(), why);
  }

  // How the line after the end begins for LPT1 unset, which goes to the default print queue.
  const std::string lpt1Lead = "tallywise: LPT1 (the default print queue): ";

  TemporaryDirectory spoolerDirectory;
  std::unique_ptr<JobListener> listener;
  std::unique_ptr<PrivateSpooler> spooler;
};

TEST_F(PrintSpoolerTest, UnsetLpt1WithoutAParallelPortPrintsOnTheDefaultQueue) {
  if (fs::exists("/dev/lp0")) GTEST_SKIP() << "this machine has /dev/lp0, which LPT1 uses";
  printWorkedExampleOn(*this, spoolerOptions(), "");
  expectWorkedExampleJob();
  EXPECT_FALSE(fs::exists(printerFile(1)));
}

TEST_F(PrintSpoolerTest, Lpt2CommandPrintsOnANamedQueue) {
  Options o = spoolerOptions();
  o.environment["TALLYWISE_LPT2"] = "|lp -d " + std::string(queueName);
  printWorkedExampleOn(*this, o, printerPorts[1].name);
  expectWorkedExampleJob();
  EXPECT_FALSE(fs::exists(printerFile(2)));
}

// A print queue that cannot be reached: the scheduler gone or hung, or the user's LPDEST naming
// a queue the spooler does not have. The printer is not ready, and after the end one line says
// why, in the spooler's words where it has them.
TEST_F(PrintSpoolerTest, AKilledSpoolerIsNotReady) {
  if (fs::exists("/dev/lp0")) GTEST_SKIP() << "this machine has /dev/lp0, which LPT1 uses";
  expectNotReadyAfter(SIGKILL, "scheduler is not running");
}

TEST_F(PrintSpoolerTest, AHungSpoolerIsNotReadyRatherThanAHang) {
  if (fs::exists("/dev/lp0")) GTEST_SKIP() << "this machine has /dev/lp0, which LPT1 uses";
  expectNotReadyAfter(SIGSTOP, "the print spooler did not answer within " +
                                   std::to_string(spoolerAnswerTime.count() / 1000) + " s");
}

TEST_F(PrintSpoolerTest, AnLpdestNamingAMissingQueueIsNotReady) {
  if (fs::exists("/dev/lp0")) GTEST_SKIP() << "this machine has /dev/lp0, which LPT1 uses";
  Options o = spoolerOptions();
  o.environment["LPDEST"] = "tallywise-no-such-queue";
  expectNotReady([] {}, o,
                 "lpstat: error - LPDEST environment variable names non-existent destination "
                 "\"tallywise-no-such-queue\".");
}

// A disabled default queue takes the job and holds it: the hard copy goes through, and after
// the end one line says that the job waits there, in the spooler's words about the queue.
TEST_F(PrintSpoolerTest, ADisabledQueueHoldsTheJobAndSaysSoAfterTheEnd) {
  if (fs::exists("/dev/lp0")) GTEST_SKIP() << "this machine has /dev/lp0, which LPT1 uses";
  ASSERT_EQ(std::system(("cupsdisable " + std::string(queueName)).c_str()), 0) << spooler->log();
  printWorkedExampleOn(*this, spoolerOptions(), "");
  session->send("\r");
  typeLine("", pressAnyKey);
  exitFromTheFinalWait();
  const std::string lead = "tallywise: LPT1 (the default print queue " + std::string(queueName) +
                           "): printer " + std::string(queueName) + " disabled since ";
  std::string line = lineAfterTheEnd(*session, lead);
  EXPECT_TRUE(line.ends_with("; the job waits there")) << line;
  // The job waits in the queue: the printer has received nothing.
  std::string jobs = outputOf("lpstat -o " + std::string(queueName));
  EXPECT_NE(jobs.find(std::string(queueName) + "-"), std::string::npos) << jobs;
}

// A spooler command that fails: the user sees the error screen, and once the program has ended
// and the terminal is back, the spooler's own message in one line that names the printer.
TEST_F(PrintSpoolerTest, AFailingSpoolersMessageIsGivenAfterTheEnd) {
  Options o = spoolerOptions();
  o.environment["TALLYWISE_LPT2"] = "|lp -d tallywise-no-such-queue";
  Session& s = start(o);
  enterWorkedExample();
  s.send("x");
  typeLine("y", portQuestion);
  s.send("LPT2\r");
  ASSERT_TRUE(s.waitForText("AN ERROR HAS OCCURED... EXITING TO DOS!", 2, 1)) << screen();
  std::string shown = s.textAt(4, 1, 16);
  EXPECT_TRUE(shown == "ERROR CODE:  25 " || shown == "ERROR CODE:  57 ") << screen();
  std::optional<ExitStatus> status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  s.pump(std::chrono::milliseconds{200});
  // The spooler's own words follow the printer's name and command (lp's wording varies by
  // version; this one says the queue does not exist).
  const std::string lead = "tallywise: LPT2 (lp -d tallywise-no-such-queue): lp: ";
  const std::string& output = s.rawOutput();
  size_t at = output.find(lead);
  ASSERT_NE(at, std::string::npos) << "the terminal got:\n"
                                   << output.substr(output.size() > 600 ? output.size() - 600 : 0);
  EXPECT_EQ(output.find(lead, at + 1), std::string::npos) << "given twice";
  std::string line = output.substr(at);
  EXPECT_NE(line.find("does not exist"), std::string::npos) << line;
  // One line, the last thing the terminal got, with the line end of its own modes again: below
  // everything the program drew.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << line;
  EXPECT_EQ(s.currentModes(), s.initialModes()) << describeModes(s.currentModes());
}

// With a PDF printer of cups-pdf as the default queue and no printer settings, LPT1's hard copy
// is a one-page PDF that reads as the page. The printer is made as Debian's cups-pdf package
// makes its own (the Cairo renderer, whose text can be read back). The page's picture is kept
// in the build tree for a person to look at.
TEST_F(PrintSpoolerTest, ThroughCupsPdfTheHardCopyIsOnePage) {
  if (fs::exists("/dev/lp0")) GTEST_SKIP() << "this machine has /dev/lp0, which LPT1 uses";
  if (!fs::exists("/usr/lib/cups/backend/cups-pdf"))
    GTEST_SKIP() << "cups-pdf is missing: the printer-driver-cups-pdf package is not installed";
  for (const char* program : {"pdfinfo", "pdftotext", "pdftoppm"})
    if (!installed(program))
      GTEST_SKIP() << program << " is missing: the poppler-utils package is not installed";
  fs::path output = spoolerDirectory.path() / "pdf";
  fs::create_directory(output);
  fs::permissions(output, fs::perms::all);
  std::string printer = "tallywise-pdf-" + std::to_string(getpid());
  ASSERT_TRUE(spooler->addDefaultPdfPrinter(printer, output)) << spooler->log();

  printWorkedExampleOn(*this, spoolerOptions(), "");
  // The file is complete once the job is: the scheduler counts it completed when cups-pdf,
  // which writes it, has ended.
  ASSERT_TRUE(
      eventually([&] { return !outputOf("lpstat -W completed -o " + printer).empty(); }, lookAgain))
      << "the job never completed\n"
      << spooler->log();
  fs::path pdf;
  for (const fs::directory_entry& entry : fs::directory_iterator(output))
    if (entry.path().extension() == ".pdf") pdf = entry.path();
  ASSERT_FALSE(pdf.empty()) << "no PDF in " << output << "\n" << spooler->log();
  std::string information = outputOf("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  EXPECT_NE(information.find("\nPages:           1\n"), std::string::npos) << information;
  // The page's text, read back from the PDF (its spacing is the layout's, not the page's).
  std::string text = outputOf("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
  for (std::string_view expected : {"CREDIT:", "$150.00", "DEBIT:", "-$20.50", "Total CREDITS: 1",
                                    "Total DEBITS: 1", "FINAL BALANCE:", "$129.50"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " is not in:\n" << text;
  EXPECT_NE(text.find(std::string(ruleWidth, '-')), std::string::npos) << text;
  fs::path picture = fs::path(TALLYWISE_BINARY).parent_path() / "hard-copy-cups-pdf";
  fs::remove(picture.string() + ".png");
  EXPECT_EQ(std::system(("pdftoppm -png -r 60 -singlefile '" + pdf.string() + "' '" +
                         picture.string() + "' 2>/dev/null")
                            .c_str()),
            0);
  EXPECT_TRUE(fs::exists(picture.string() + ".png"));
  std::printf("the hard copy's PDF page is kept as a picture in %s.png\n", picture.c_str());
}

using TerminalLinePrinterTest = CheckbookTest;

TEST_F(TerminalLinePrinterTest, APseudoTerminalAsLpt3GetsTheHardCopyExactly) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string line = ptsname(master);
  // Held open by the test so the line keeps its modes between the printer's open and close.
  int watcher = open(line.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(watcher, 0);
  termios before;
  ASSERT_EQ(tcgetattr(watcher, &before), 0);
  ASSERT_NE(before.c_oflag & OPOST, 0u) << "a fresh line processes its output";

  Options o = options();
  o.environment["TALLYWISE_LPT3"] = line;
  printWorkedExampleOn(*this, o, printerPorts[2].name);
  std::string received;
  char buffer[512];
  pollfd readable{master, POLLIN, 0};
  // The printer was closed before the next pass began, so every byte is waiting already.
  while (poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN)) {
    ssize_t part = read(master, buffer, sizeof buffer);
    if (part <= 0) break;
    received.append(buffer, static_cast<size_t>(part));
  }
  EXPECT_EQ(received, workedExamplePage);
  termios after;
  ASSERT_EQ(tcgetattr(watcher, &after), 0);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  close(watcher);
  close(master);
}

}  // namespace
}  // namespace tw::e2e
