// Faults from outside, one row each: printers and spoolers that fail or hang, disks that fill
// up or refuse writes, signals at every kind of wait, a child program that hangs, files planted
// where the work file goes, a second run in the same directory. Every row ends the same checks:
// the error number shown (or the documented end), the exit status, the terminal's modes and
// cursor put back, the work file gone where the program ended through its exit path, no process
// of the program's session left, and the time from the fault to the end within a bound, so that
// a hang fails its row instead of the run. Rows about the directory's other files also compare
// each of them before and after the run, and look for anything new left behind.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/linux/polled_write.h"
#include "tests/e2e/checkbook_session.h"

namespace tw::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view returnPrompt = "Hit any key to return to system";

// Where in the program a row's fault strikes.
enum class Wait {
  title,             // the title screen's key wait
  entryPrompt,       // the first amount prompt
  listingPause,      // the listing's pause after its 20th line
  hardCopyQuestion,  // "Print HardCopy?"
  returnPrompt,      // "Hit any key to return to system" after an untrapped error
  hardCopy,          // the hard copy of a full pass: the fault is in the printer
  shortHardCopy,     // the hard copy of the worked example
  listing,           // the listing itself: the fault is in the disk
  childRuns,         // the command interpreter runs at start-up (it writes "started")
  ownEnd,            // none: the run ends by itself (its redirected input ends)
};

// How a row's run must end.
struct Ending {
  std::vector<int> errors;      // the number the error screen shows (any of these); empty: none
  int signal = 0;               // 0: exits with `status`; else killed by this signal
  bool workFileGone = true;     // the end went through the exit path and its delete command
  bool keyAfterReport = false;  // the untrapped report or the break waits for a key
  std::chrono::milliseconds bound{5000};  // from the fault to the end
  // How long after the fault the error screen may come, and how long it must not come before.
  std::chrono::milliseconds errorWithin = defaultTimeout;
  std::chrono::milliseconds errorNotBefore{0};
  int status = 0;  // the exit status when it exits
};

// What a row that plants files expects of the directory's other files.
struct Neighbours {
  bool checked = false;         // every other file is compared before and after the run
  std::set<std::string> goes;   // the files the run removes
  std::set<std::string> stays;  // the files the run may leave that were not there before
};

struct Row {
  std::string name;
  Wait wait;
  std::function<void(Options&, const std::filesystem::path& directory)> setup = nullptr;
  int signal = 0;  // sent once the program waits at `wait`; 0: the fault is in the setup
  Ending ending;
  bool needsRoot = false;                          // a mount namespace
  std::function<void(Session&)> strike = nullptr;  // brings the fault about once it waits
  bool needsNoParallelPort = false;                // LPT1 unset must not find /dev/lp0
  std::function<void(Session&)> verify = nullptr;  // what else the row checks at the end
  Neighbours neighbours{};
  // Setup that also uses a directory outside the program's (for a COMSPEC wrapper, a file that
  // a link names), and a last look at both once the run has ended.
  std::function<void(Options&, const std::filesystem::path& directory,
                     const std::filesystem::path& outside)>
      plant = nullptr;
  std::function<void(Session&, const std::filesystem::path& directory,
                     const std::filesystem::path& outside)>
      check = nullptr;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// Runs the program in a mount namespace of its own, on a fresh tmpfs over its directory that
// `prepare` (shell commands run there first) fills or locks.
void inMountNamespace(Options& o, const std::string& mountOptions, const std::string& prepare) {
  std::string script = "set -e; d=$(pwd); mount -t tmpfs -o " + mountOptions +
                       " tmpfs \"$d\"; cd \"$d\"; " + prepare + "; exec \"$0\"";
  o.arguments = {"-m", "/bin/sh", "-c", script, o.binary};
  o.binary = "/usr/bin/unshare";
}

// A checksum of a file's bytes (FNV-1a), of a link's target for a link; anything else (a
// FIFO, a directory) is known by its kind, so that looking never opens it.
uint64_t checksum(const std::filesystem::path& path) {
  std::filesystem::file_status status = std::filesystem::symlink_status(path);
  std::string bytes = std::filesystem::is_symlink(status)
                          ? "link " + std::filesystem::read_symlink(path).string()
                      : std::filesystem::is_regular_file(status)
                          ? readFileBytes(path)
                          : "kind " + std::to_string(static_cast<int>(status.type()));
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// Every entry of a directory with its checksum.
std::map<std::string, uint64_t> snapshot(const std::filesystem::path& directory) {
  std::map<std::string, uint64_t> entries;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    entries[entry.path().filename().string()] = checksum(entry.path());
  return entries;
}

class FaultTable : public CheckbookTest, public testing::WithParamInterface<Row> {
 protected:
  TemporaryDirectory outside;  // beside the program's directory, for what a row keeps there

  // Brings the program to the row's wait.
  void reach(Wait wait) {
    Session& s = *session;
    if (wait == Wait::ownEnd) return;
    if (wait == Wait::childRuns) {
      ASSERT_TRUE(s.waitUntil([&] {
        return std::filesystem::exists(directory.path() / "started");
      })) << screen();
      return;
    }
    if (wait == Wait::returnPrompt) {
      ASSERT_TRUE(s.waitForTextAnywhere(returnPrompt)) << screen();
      return;
    }
    ASSERT_TRUE(s.waitForText(pressAnyKey, 18, 25)) << screen();
    if (wait == Wait::title) return;
    s.send("x");
    ASSERT_TRUE(s.waitForText(startingBalancePrompt, 1, 1)) << screen();
    if (wait == Wait::entryPrompt) {
      typeLine("100", amountPrompt(1));
      return;
    }
    if (wait == Wait::listing) {
      // Enough lines that the work file's 512-byte buffer is written out.
      typeLine("100", amountPrompt(1));
      for (int i = 1; i <= 14; ++i) typeLine("1", amountPrompt(i + 1));
      session->send("\r");
      return;
    }
    if (wait == Wait::listingPause) {
      typeLine("100", amountPrompt(1));
      for (int i = 1; i <= 21; ++i) typeLine("1", amountPrompt(i + 1));
      typeLine("", pressAnyKey);
      return;
    }
    if (wait == Wait::hardCopy) {
      // A full pass, so the page is long enough for a spooler to go away in the middle.
      typeLine("100", amountPrompt(1));
      for (int i = 1; i < entriesPerPass; ++i) typeLine("1", amountPrompt(i + 1));
      typeLine("1", "Last transaction entered for this pass!");
      // One key for each wait: the notice, the listing's pauses, the total.
      s.send(std::string(fullPassPauses().size() + 2, 'x'));
    } else {
      enterWorkedExample();
      s.send("x");
    }
    ASSERT_TRUE(s.waitForTextAnywhere(hardCopyQuestion)) << screen();
    if (wait == Wait::hardCopyQuestion) return;
    typeLine("y", portQuestion);
    s.send("\r");
  }
};

TEST_P(FaultTable, EndsCleanlyAndInTime) {
  const Row& row = GetParam();
  if (row.needsRoot && geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
  if (row.needsNoParallelPort && std::filesystem::exists("/dev/lp0"))
    GTEST_SKIP() << "this host has /dev/lp0, which LPT1 uses when unset";
#ifdef TW_SANITIZED
  if (row.name == "MemoryRunsOut")
    GTEST_SKIP() << "the sanitizers' allocator stands where this row's failing one would";
#endif
  Options o = options();
  if (row.setup) row.setup(o, directory.path());
  if (row.plant) row.plant(o, directory.path(), outside.path());
  std::map<std::string, uint64_t> before;
  if (row.neighbours.checked) before = snapshot(directory.path());
  session = std::make_unique<Session>(o);
  Session& s = *session;
  s.start();
  reach(row.wait);
  if (HasFatalFailure()) return;
  Clock::time_point fault = Clock::now();
  if (row.signal != 0) s.signal(row.signal);
  if (row.strike) row.strike(s);

  const Ending& end = row.ending;
  if (!end.errors.empty()) {
    ASSERT_TRUE(s.waitForText("AN ERROR HAS OCCURED... EXITING TO DOS!", 2, 1, end.errorWithin))
        << screen();
    auto shownAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - fault);
    EXPECT_GE(shownAfter, end.errorNotBefore)
        << "the error came " << shownAfter.count() << " ms after the fault";
    fault = Clock::now();
    std::string shown = s.textAt(4, 1, 16);
    bool expected = false;
    for (int error : end.errors)
      expected = expected || shown.starts_with("ERROR CODE:  " + std::to_string(error) + " ");
    EXPECT_TRUE(expected) << shown << "\n" << screen();
  }
  if (end.keyAfterReport) {
    ASSERT_TRUE(s.waitForTextAnywhere(returnPrompt)) << screen();
    // Keys typed during the prompt's pause are discarded; this one comes after it.
    s.pump(std::chrono::milliseconds{400});
    s.send("x");
    fault = Clock::now();
  }
  std::optional<ExitStatus> status = s.waitForExit(end.bound + std::chrono::seconds{5});
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - fault);
  ASSERT_TRUE(status.has_value()) << "still running " << took.count() << " ms after the fault\n"
                                  << screen();
  EXPECT_LE(took, end.bound) << "the end took " << took.count() << " ms";
  if (end.signal == 0) {
    EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
    EXPECT_EQ(status->code, end.status);
  } else {
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, end.signal);
  }
  // One failure, one report: the untrapped report's prompt only where the row expects it.
  bool reportExpected = end.keyAfterReport || row.wait == Wait::returnPrompt;
  EXPECT_EQ(s.screenText().find(returnPrompt) != std::string::npos, reportExpected) << screen();

  EXPECT_EQ(s.currentModes(), s.initialModes()) << describeModes(s.currentModes());
  EXPECT_TRUE(s.cursor().visible);
  if (end.workFileGone) {
    EXPECT_FALSE(std::filesystem::exists(spoolFile()));
  }
  EXPECT_TRUE(
      s.waitUntil([&] { return s.sessionProcesses().empty(); }, std::chrono::milliseconds{2000}))
      << s.sessionProcesses().size() << " processes of the program are left";

  if (row.neighbours.checked) {
    // The other files as they were, the ones the run removes gone, and nothing new.
    std::map<std::string, uint64_t> after = snapshot(directory.path());
    for (const auto& [name, sum] : before) {
      if (row.neighbours.goes.count(name)) {
        EXPECT_FALSE(after.count(name)) << name << " is left";
      } else {
        EXPECT_TRUE(after.count(name)) << name << " is gone";
        if (after.count(name)) {
          EXPECT_EQ(after[name], sum) << name << " has changed";
        }
      }
    }
    for (const auto& [name, sum] : after)
      EXPECT_TRUE(before.count(name) || row.neighbours.stays.count(name)) << name << " is new";
  }
  if (row.check) row.check(s, directory.path(), outside.path());
  if (row.verify) row.verify(s);
}

// A cursor reset of 61 bytes, longer than any a terminal needs: a shape and colour resets. As
// terminfo source, and as the bytes it stands for.
const std::string longCursorResetSource = "\\E[2 q" + [] {
  std::string resets;
  for (int i = 0; i < 14; ++i) resets += "\\E[0m";
  return resets;
}();
const std::string longCursorReset = "\x1b[2 q" + [] {
  std::string resets;
  for (int i = 0; i < 14; ++i) resets += "\x1b[0m";
  return resets;
}();
static_assert(sizeof "\x1b[2 q" - 1 + 14 * (sizeof "\x1b[0m" - 1) == 61);
// A keypad reset (rmkx) as long, 63 bytes, the same way.
const std::string longKeypadLocalSource = "\\E[?1l\\E>" + [] {
  std::string resets;
  for (int i = 0; i < 14; ++i) resets += "\\E[0m";
  return resets;
}();
const std::string longKeypadLocal = "\x1b[?1l\x1b>" + [] {
  std::string resets;
  for (int i = 0; i < 14; ++i) resets += "\x1b[0m";
  return resets;
}();
static_assert(sizeof "\x1b[?1l\x1b>" - 1 + 14 * (sizeof "\x1b[0m" - 1) == 63);

// A FIFO as LPT1 whose reader never reads, its pipe filled up before the program writes. The
// reader stays open for the rest of the test's process.
void stuckFifoPrinter(Options& o, const std::filesystem::path& directory) {
  std::filesystem::path fifo = directory / "printer.fifo";
  ::mkfifo(fifo.c_str(), 0600);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0 || writer < 0) ADD_FAILURE() << "the FIFO did not open";
  std::string block(4096, ' ');
  size_t filled = 0;
  for (ssize_t part; (part = ::write(writer, block.data(), block.size())) > 0;)
    filled += static_cast<size_t>(part);
  if (filled < 65536) ADD_FAILURE() << "the pipe took only " << filled << " bytes";
  ::close(writer);
  o.environment["TALLYWISE_LPT1"] = fifo.string();
}

// The most memory the program may hold, whatever a child program writes.
constexpr size_t programMemoryBound = size_t{8} << 20;

// The memory process `pid` holds: its peak resident size, and the files in memory it holds open
// (memfd files, and deleted files, which may lie on a tmpfs). The sanitizers' own memory is
// left out, since their shadow alone is larger than the bound: only the files count there.
std::optional<size_t> memoryHeld(int pid) {
  std::filesystem::path process = "/proc/" + std::to_string(pid);
  size_t held = 0;
#ifndef TW_SANITIZED
  std::string status = readFileBytes(process / "status");
  size_t at = status.find("VmHWM:");
  if (at == std::string::npos) return std::nullopt;
  held += std::stoull(status.substr(at + 6)) * 1024;  // the figure is in kB
#endif
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(process / "fd", error)) {
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    struct stat info {};
    bool inMemory = target.starts_with("/memfd:") || target.ends_with(" (deleted)");
    if (inMemory && ::stat(entry.path().c_str(), &info) == 0)
      held += static_cast<size_t>(info.st_size);
  }
  return held;
}

// A spooler that takes the page, then writes a few words and 300 MB more on its standard error,
// says so in `marks`, waits there until the test has measured, and fails.
constexpr std::string_view floodingSpoolersWords = "lp: flooding the messages";
std::string floodingSpooler(const std::filesystem::path& marks) {
  return "|cat >/dev/null; echo '" + std::string(floodingSpoolersWords) +
         "' >&2; head -c 300000000 /dev/zero >&2; : > '" + marks.string() +
         "/flooded'; while [ ! -e '" + marks.string() + "/measured' ]; do sleep 0.01; done; exit 1";
}

// Whether `said` stands once in what the terminal got (standard error is the terminal here).
::testing::AssertionResult saidOnce(const Session& s, const std::string& said) {
  size_t at = s.rawOutput().find(said);
  if (at == std::string::npos)
    return ::testing::AssertionFailure() << "not said: " << said << "\nthe terminal got:\n"
                                         << s.rawOutput();
  if (s.rawOutput().find(said, at + 1) != std::string::npos)
    return ::testing::AssertionFailure() << "said twice: " << said;
  return ::testing::AssertionSuccess();
}

// Whether process `pid` holds `file` open.
bool holdsOpen(int pid, const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(descriptors, error))
    if (std::filesystem::read_symlink(entry.path(), error) == file) return true;
  return false;
}

// The setting of LPT1 for a row.
auto printer(std::string setting) {
  return [setting](Options& o, const std::filesystem::path&) {
    o.environment["TALLYWISE_LPT1"] = setting;
  };
}

// A file with `text` in it.
void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The work file's name as the program spells it, and two other spellings of it: all in lower
// case, and each word capitalised (which comes first in byte order, so the name stands for it
// when the program's own spelling is not there).
const std::string workFileName(spoolFileName);
std::string lowerSpelling(std::string_view name) {
  std::string spelled(name);
  for (char& c : spelled) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return spelled;
}
std::string capitalisedSpelling(std::string_view name) {
  std::string spelled = lowerSpelling(name);
  bool wordStart = true;
  for (char& c : spelled) {
    bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
    if (letter && wordStart) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    wordStart = !letter;
  }
  return spelled;
}

// The files a user keeps beside the work file: other spellings of its name, and a ledger.
void plantNeighbours(const std::filesystem::path& directory) {
  writeFile(directory / "ledger.txt", "the user's own ledger\n");
  writeFile(directory / lowerSpelling(workFileName), "mine\n");
  writeFile(directory / capitalisedSpelling(workFileName), "also\n");
}

// Runs the program under the launcher that answers openat2 with `answer` (ENOSYS or EPERM).
void refuseOpenat2(Options& o, const std::string& answer) {
  o.arguments.insert(o.arguments.begin(), {answer, o.binary});
  o.binary = TW_REFUSE_OPENAT2;
}

// The rows where the work file meets other files: other spellings of its name, links and
// second names planted where it goes, openat2 refused, a file size limit, a second run in the
// same directory, standard output and printer files that fail, a printer on the own terminal.
// The unprivileged user a row runs as when the test runs as root, and the rights of a directory
// that may be written and entered but not read.
constexpr uid_t nobody = 65534;
constexpr std::filesystem::perms writeAndEnter =
    std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec |
    std::filesystem::perms::group_write | std::filesystem::perms::group_exec |
    std::filesystem::perms::others_write | std::filesystem::perms::others_exec;

// The question that starts every pass after the first.
constexpr std::string_view newBalanceQuestion = "Input NEW STARTING BALANCE? (Y/N, NO=Default) ?";

// GCC 12 optimising sees the vector of a designated row's ending as used before it is made;
// it is made, and clang sees nothing wrong.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void addWorkFileRows(std::vector<Row>& table) {
  Ending exitPath{};
  Neighbours printerLeft{.checked = true, .goes = {}, .stays = {"printer1.txt"}};

  // The delete command removes the work file of exactly its own spelling: other spellings of the
  // name are other files of the user's, and stay. Standard input ends at the title, so the
  // start-up delete is the only one.
  auto noInput = [](Options& o, const std::filesystem::path& directory) {
    plantNeighbours(directory);
    o.standardInput = "/dev/null";
  };
  table.push_back({.name = "EveryOtherSpellingOfTheWorkFileStays",
                   .wait = Wait::ownEnd,
                   .setup = noInput,
                   .ending = exitPath,
                   .neighbours = {.checked = true, .goes = {}, .stays = {}}});
  table.push_back({.name = "OnlyTheExactSpellingIsDeleted",
                   .wait = Wait::ownEnd,
                   .setup =
                       [noInput](Options& o, const std::filesystem::path& directory) {
                         noInput(o, directory);
                         writeFile(directory / workFileName, "left by an earlier run\r\n");
                       },
                   .ending = exitPath,
                   .neighbours = {.checked = true, .goes = {workFileName}, .stays = {}}});
  // A whole run through a pass and its hard copy, with other spellings of the work file beside
  // it: the listing, the hard copy and both deletes reach the program's own spelling only.
  table.push_back(
      {.name = "OtherSpellingsStayThroughAWholeRun",
       .wait = Wait::shortHardCopy,
       .setup =
           [](Options& o, const std::filesystem::path& directory) {
             plantNeighbours(directory);
             o.environment["TALLYWISE_LPT1"] = (directory / "printer1.txt").string();
           },
       .ending = exitPath,
       .strike =
           [](Session& s) {
             ASSERT_TRUE(s.waitForTextAnywhere(newBalanceQuestion)) << s.screenText();
             s.signal(SIGTERM);
           },
       .neighbours = {.checked = true, .goes = {}, .stays = {"printer1.txt"}},
       .check =
           [](Session&, const std::filesystem::path& directory, const std::filesystem::path&) {
             EXPECT_EQ(readFileBytes(directory / "printer1.txt"), workedExamplePage);
           }});

  // Something that is no plain file with one name, where the work file goes before the start:
  // the start-up delete leaves it where it is, the listing's open is refused with 75, and the
  // exit's delete leaves it too.
  struct Standing {
    const char* name;
    std::function<void(const std::filesystem::path& directory)> plant;
  };
  const Standing standing[] = {
      {"LinkToAFileInside",
       [](const std::filesystem::path& directory) {
         std::filesystem::create_symlink("ledger.txt", directory / workFileName);
       }},
      {"Fifo",
       [](const std::filesystem::path& directory) {
         ::mkfifo((directory / workFileName).c_str(), 0600);
       }},
      {"SecondNameOfAFileInside",
       [](const std::filesystem::path& directory) {
         std::filesystem::create_hard_link(directory / "ledger.txt", directory / workFileName);
       }},
  };
  for (const Standing& planted : standing) {
    auto plant = planted.plant;
    table.push_back({.name = std::string(planted.name) + "WhereTheWorkFileGoesBeforeTheStart",
                     .wait = Wait::listing,
                     .setup =
                         [plant](Options&, const std::filesystem::path& directory) {
                           plantNeighbours(directory);
                           plant(directory);
                         },
                     .ending = {.errors = {75}, .workFileGone = false},
                     .neighbours = {.checked = true, .goes = {}, .stays = {}}});
  }

  // Something planted where the work file goes once the start-up delete has run (a COMSPEC
  // wrapper plants it): the listing's open is refused, and what it leads to is not touched.
  struct Planted {
    const char* name;
    std::string command;  // run in the directory; $OUT is the directory outside
  };
  const Planted planted[] = {
      {"LinkToAFileInside", "ln -s ledger.txt " + workFileName},
      {"DanglingLink", "ln -s made.txt " + workFileName},
      {"LinkOutOfTheDirectory", "ln -s \"$OUT/outside.txt\" " + workFileName},
      {"HardLinkToAFileOutside", "ln \"$OUT/outside.txt\" " + workFileName},
  };
  const char* launchers[] = {"", "ENOSYS", "EPERM"};
  for (const char* launcher : launchers) {
    std::string under = *launcher ? std::string("WithOpenat2Refused") + launcher : "";
    for (const Planted& plant : planted) {
      std::string command = plant.command;
      std::string answer = launcher;
      table.push_back(
          {.name = std::string(plant.name) + "WhereTheWorkFileGoes" + under,
           .wait = Wait::listing,
           // Other spellings stay; the planted entry is no file of the drive, and the exit's
           // delete leaves it where it is.
           .ending = {.errors = {75}, .workFileGone = false},
           .neighbours = {.checked = true, .goes = {}, .stays = {workFileName}},
           .plant =
               [command, answer](Options& o, const std::filesystem::path& directory,
                                 const std::filesystem::path& outside) {
                 plantNeighbours(directory);
                 writeFile(outside / "outside.txt", "outside the directory\n");
                 std::filesystem::path wrapper = outside / "comspec.sh";
                 writeFile(wrapper,
                           "#!/bin/sh\n\"" + std::string(TALLYWISE_COMMAND) + "\" \"$@\"\nOUT='" +
                               outside.string() +
                               "'\nif [ ! -e \"$OUT/planted\" ]; then : > \"$OUT/planted\"; " +
                               command + "; fi\n");
                 std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
                 o.environment["COMSPEC"] = wrapper.string();
                 if (!answer.empty()) refuseOpenat2(o, answer);
               },
           .check =
               [](Session&, const std::filesystem::path& directory,
                  const std::filesystem::path& outside) {
                 EXPECT_TRUE(std::filesystem::exists(outside / "planted"));
                 EXPECT_EQ(readFileBytes(outside / "outside.txt"), "outside the directory\n");
                 EXPECT_NE(std::filesystem::symlink_status(directory / workFileName).type(),
                           std::filesystem::file_type::not_found);
               }});
    }
    if (!*launcher) continue;
    // Where openat2 is refused the work file is written, read back and deleted all the same.
    std::string answer = launcher;
    table.push_back(
        {.name = "HardCopy" + under,
         .wait = Wait::shortHardCopy,
         .setup =
             [answer](Options& o, const std::filesystem::path& directory) {
               writeFile(directory / "ledger.txt", "the user's own ledger\n");
               refuseOpenat2(o, answer);
             },
         .ending = exitPath,
         .strike =
             [](Session& s) {
               ASSERT_TRUE(s.waitForTextAnywhere(newBalanceQuestion)) << s.screenText();
               s.signal(SIGTERM);
             },
         .neighbours = printerLeft,
         .check =
             [](Session&, const std::filesystem::path& directory, const std::filesystem::path&) {
               EXPECT_EQ(readFileBytes(directory / "printer1.txt"), workedExamplePage);
             }});
  }

  // A second run in the same directory while the first waits at the hard-copy question: it says
  // so in one line and ends before it touches the terminal or the work file; the first run's
  // page then holds its own lines only.
  table.push_back(
      {.name = "SecondRunInTheSameDirectory",
       .wait = Wait::hardCopyQuestion,
       .ending = exitPath,
       .strike =
           [](Session& first) {
             std::filesystem::path directory = first.workingDirectory();
             std::string workFile = readFileBytes(directory / workFileName);
             Options o;
             o.binary = TALLYWISE_BINARY;
             o.workingDirectory = directory;
             o.environment["TALLYWISE_LPT1"] = (directory / "printer1.txt").string();
             Session second(o);
             second.start();
             std::optional<ExitStatus> status = second.waitForExit();
             ASSERT_TRUE(status.has_value());
             EXPECT_TRUE(status->exited);
             EXPECT_EQ(status->code, 1);
             EXPECT_EQ(second.rawOutput(), "tallywise: " + directory.string() +
                                               " is in use by another Tallywise run (process " +
                                               std::to_string(first.pid()) +
                                               "); one run at a time in a directory\r\n");
             EXPECT_EQ(readFileBytes(directory / workFileName), workFile);
             first.send("y\r");
             ASSERT_TRUE(first.waitForTextAnywhere(portQuestion)) << first.screenText();
             first.send("\r");
             ASSERT_TRUE(first.waitForTextAnywhere(newBalanceQuestion)) << first.screenText();
             EXPECT_EQ(readFileBytes(directory / "printer1.txt"), workedExamplePage);
             first.signal(SIGTERM);
           },
       .neighbours = printerLeft});

  // A start directory the user may write and enter but not read (mode 333), as a user without
  // the right to read it (nobody, where the test runs as root): the lock cannot be had there,
  // which one line says once the program has ended; the run goes on, and the exit's delete
  // removes the work file, since removing a name needs no right to read the directory.
  table.push_back(
      {.name = "StartDirectoryWithoutTheRightToReadIt",
       .wait = Wait::hardCopyQuestion,
       .setup =
           [](Options& o, const std::filesystem::path& directory) {
             plantNeighbours(directory);
             if (geteuid() == 0) {
               o.user = nobody;
               if (::chown(directory.c_str(), nobody, nobody) != 0)
                 ADD_FAILURE() << "the directory cannot be given to nobody";
             }
             std::filesystem::permissions(directory, writeAndEnter);
           },
       .signal = SIGTERM,
       .ending = exitPath,
       .neighbours = {.checked = true, .goes = {}, .stays = {}},
       .check =
           [](Session& s, const std::filesystem::path& directory, const std::filesystem::path&) {
             const std::string said = "tallywise: " + directory.string() +
                                      " cannot be locked (Permission denied); one run at a time "
                                      "in a directory is not guarded there\r\n";
             EXPECT_TRUE(saidOnce(s, said));
             // The line stands below the last screen: nothing follows it.
             EXPECT_TRUE(s.rawOutput().ends_with(said));
           }});

  // A file size limit: the write past it is short, as on a full disk, not the program's death.
  table.push_back({.name = "FileSizeLimitDuringTheListing",
                   .wait = Wait::listing,
                   .setup =
                       [](Options& o, const std::filesystem::path&) {
                         o.arguments = {"--fsize=256", o.binary};
                         o.binary = "/usr/bin/prlimit";
                       },
                   .ending = {.errors = {61}}});
  // On a printer file the same limit is the paper running out, as a full disk is there.
  table.push_back({.name = "FileSizeLimitOnAPrinterFile",
                   .wait = Wait::shortHardCopy,
                   .setup =
                       [](Options& o, const std::filesystem::path& directory) {
                         writeFile(directory / "printer1.txt", std::string(90, 'x'));
                         o.arguments = {"--fsize=100", o.binary};
                         o.binary = "/usr/bin/prlimit";
                       },
                   .ending = {.errors = {27}}});

  // Standard output that takes nothing: said on standard error (the terminal here), status 1.
  table.push_back({.name = "StandardOutputThatCannotBeWritten",
                   .wait = Wait::ownEnd,
                   .setup =
                       [](Options& o, const std::filesystem::path&) {
                         o.standardInput = std::filesystem::path(TALLYWISE_SOURCE_DIR) / "tests" /
                                           "e2e" / "transcripts" / "worked_example.in";
                         o.standardOutput = "/dev/full";
                       },
                   .ending = {.errors = {}, .status = 1},
                   .check =
                       [](Session& s, const std::filesystem::path&, const std::filesystem::path&) {
                         const std::string said = "tallywise: cannot write to standard output: ";
                         EXPECT_TRUE(saidOnce(s, said));
                       }});

  // A batch run (both standard handles redirected) started from a shell with a terminal: while
  // it waits for its input it holds no descriptor of the terminal but the standard error it was
  // given, and it has written nothing to it, not even a question.
  auto inputWriter = std::make_shared<int>(-1);
  table.push_back(
      {.name = "BatchRunLeavesTheTerminalAlone",
       .wait = Wait::ownEnd,
       .ending = exitPath,
       .strike =
           [writer = inputWriter.get()](Session& s) {
             std::filesystem::path out = std::filesystem::path(s.workingDirectory()) / "out.txt";
             // The title's wait reads the input, which holds nothing yet.
             ASSERT_TRUE(s.waitUntil([&] {
               return readFileBytes(out).find(pressAnyKey) != std::string::npos;
             })) << readFileBytes(out);
             // The terminal by its device, whatever name it was opened by (/dev/tty too).
             std::filesystem::path descriptors = "/proc/" + std::to_string(s.pid()) + "/fd";
             struct stat terminal {};
             ASSERT_EQ(::stat((descriptors / "2").c_str(), &terminal), 0);
             std::error_code error;
             for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
               if (entry.path().filename() == "2") continue;
               struct stat info {};
               bool isTerminal = std::filesystem::read_symlink(entry.path(), error) == "/dev/tty" ||
                                 (::stat(entry.path().c_str(), &info) == 0 &&
                                  S_ISCHR(info.st_mode) && info.st_rdev == terminal.st_rdev);
               EXPECT_FALSE(isTerminal)
                   << "descriptor " << entry.path().filename() << " is the terminal";
             }
             EXPECT_EQ(s.rawOutput(), "");
             ::close(*writer);
             *writer = -1;
           },
       .verify = [](Session& s) { EXPECT_EQ(s.rawOutput(), ""); },
       .plant =
           [inputWriter](Options& o, const std::filesystem::path& directory,
                         const std::filesystem::path& outside) {
             std::filesystem::path fifo = outside / "input.fifo";
             ::mkfifo(fifo.c_str(), 0600);
             // Held open for reading and writing, so that the program's open does not wait and
             // its input ends when the test lets go.
             *inputWriter = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
             if (*inputWriter < 0) ADD_FAILURE() << "the FIFO did not open";
             o.standardInput = fifo;
             o.standardOutput = directory / "out.txt";
           }});

  // Standard output whose reader goes once it has what it wanted (`tallywise < passes | head -c
  // 10`): the write fails, and the run ends as on a full disk, not killed by SIGPIPE: one line,
  // the exit path with its delete, status 1.
  auto outputReader = std::make_shared<int>(-1);
  table.push_back({.name = "StandardOutputClosedByItsReader",
                   .wait = Wait::ownEnd,
                   .ending = {.errors = {}, .status = 1},
                   .strike =
                       [reader = outputReader.get()](Session& s) {
                         pollfd readable{*reader, POLLIN, 0};
                         EXPECT_TRUE(s.waitUntil([&] { return ::poll(&readable, 1, 0) == 1; }))
                             << "nothing came on standard output";
                         char taken[10];
                         EXPECT_GT(::read(*reader, taken, sizeof taken), 0);
                         ::close(*reader);
                         *reader = -1;
                       },
                   .plant =
                       [outputReader](Options& o, const std::filesystem::path&,
                                      const std::filesystem::path& outside) {
                         // Far more passes than a pipe holds the output of; each declines the hard
                         // copy and the exit and keeps the balance, and the last one exits.
                         std::string passes = "k100\n50\n\nk\n";
                         for (int pass = 0; pass < 1000; ++pass) passes += "\n\n50\n\nk\n";
                         passes += "\nY\n";
                         writeFile(outside / "passes.in", passes);
                         o.standardInput = outside / "passes.in";
                         std::filesystem::path fifo = outside / "output.fifo";
                         ::mkfifo(fifo.c_str(), 0600);
                         // Open before the program starts, so that its open for writing does not
                         // wait.
                         *outputReader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                         if (*outputReader < 0) ADD_FAILURE() << "the FIFO did not open";
                         o.standardOutput = fifo;
                       },
                   .check =
                       [](Session& s, const std::filesystem::path&, const std::filesystem::path&) {
                         const std::string said = "tallywise: cannot write to standard output: ";
                         EXPECT_TRUE(saidOnce(s, said));
                       }});

  // A printer file in a directory that is not there is a wrong path.
  table.push_back(
      {.name = "PrinterFileInAMissingDirectory",
       .wait = Wait::shortHardCopy,
       .setup =
           [](Options& o, const std::filesystem::path& directory) {
             o.environment["TALLYWISE_LPT1"] =
                 (directory / "no-such-directory" / "printer.txt").string();
           },
       .ending = {.errors = {76}},
       .check =
           [](Session&, const std::filesystem::path& directory, const std::filesystem::path&) {
             EXPECT_FALSE(std::filesystem::exists(directory / "no-such-directory"));
           }});

  // A printer that is the program's own terminal prints over the screen; the next pass's frame
  // is drawn whole, so no printed row is left on it.
  table.push_back({.name = "PrinterIsTheProgramsOwnTerminal",
                   .wait = Wait::shortHardCopy,
                   .setup = printer("/dev/tty"),
                   .ending = exitPath,
                   .strike = [](Session& s) {
                     ASSERT_TRUE(s.waitForText(newBalanceQuestion, 3, 1)) << s.screenText();
                     s.pump(std::chrono::milliseconds{200});
                     // The pass's first screen and nothing else: no printed row is left.
                     EXPECT_EQ(s.textAt(1, 1, 30), "STARTING BALANCE:     $129.50 ");
                     for (int row = 2; row <= 25; ++row) {
                       if (row == 3) continue;
                       EXPECT_EQ(s.rowText(row), std::string(80, ' ')) << "row " << row << "\n"
                                                                       << s.screenText();
                     }
                     s.signal(SIGTERM);
                   }});
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::vector<Row> rows() {
  std::vector<Row> table;
  auto exitPath = Ending{};
  auto brokenOff = Ending{.errors = {}, .signal = 0, .workFileGone = false, .keyAfterReport = true};
  auto crashed = Ending{.errors = {}, .signal = SIGSEGV, .workFileGone = false};
  // The user asked the program to stop: at every wait it ends as the exit question would.
  struct Signal {
    const char* name;
    int number;
    Ending ending;
  };
  const Signal signals[] = {
      {"SIGTERM", SIGTERM, exitPath},
      {"SIGHUP", SIGHUP, exitPath},
      {"SIGINT", SIGINT, brokenOff},
      {"SIGSEGV", SIGSEGV, crashed},
  };
  const std::pair<const char*, Wait> waits[] = {
      {"Title", Wait::title},
      {"EntryPrompt", Wait::entryPrompt},
      {"ListingPause", Wait::listingPause},
      {"HardCopyQuestion", Wait::hardCopyQuestion},
  };
  for (const auto& [where, wait] : waits)
    for (const Signal& signal : signals)
      table.push_back(
          {std::string(signal.name) + "At" + where, wait, nullptr, signal.number, signal.ending});
  // At the return prompt after an untrapped error the program is ending already: a stop
  // request ends it at once.
  auto missingInterpreter = [](Options& o, const std::filesystem::path& directory) {
    o.environment["COMSPEC"] = (directory / "no-such-shell").string();
  };
  for (const Signal& signal : signals) {
    Ending ending{
        .errors = {}, .signal = signal.number == SIGSEGV ? SIGSEGV : 0, .workFileGone = false};
    table.push_back({std::string(signal.name) + "AtTheReturnPrompt", Wait::returnPrompt,
                     missingInterpreter, signal.number, ending});
  }
  // Every other signal the program does not handle ends it as it would have ended without the
  // program's handlers, of the same signal, once the terminal is put back.
  for (int fatal : {SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS, SIGALRM, SIGUSR1,
                    SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF}) {
    Ending killed{.errors = {}, .signal = fatal, .workFileGone = false};
    table.push_back({std::string("SIG").append(sigabbrev_np(fatal)).append("AtTitle"), Wait::title,
                     nullptr, fatal, killed});
  }
  // Signals that whoever started the program ignores (nohup, a shell's trap) stay ignored: they
  // are none of the program's, and it goes on as if they had not come.
  static constexpr int ignoredAtStart[] = {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGUSR1, SIGALRM};
  table.push_back(
      {.name = "SignalsIgnoredAtStartStayIgnored",
       .wait = Wait::title,
       .setup =
           [](Options& o, const std::filesystem::path&) {
             std::string script = "trap ''";
             for (int signal : ignoredAtStart) script.append(" ").append(sigabbrev_np(signal));
             script.append("; exec \"$0\"");
             o.arguments = {"-c", script, o.binary};
             o.binary = "/bin/sh";
           },
       .ending = exitPath,
       .strike =
           [](Session& s) {
             // The kernel's view: each still ignored and none caught, while SIGTERM is caught.
             auto mask = [&](std::string_view field) {
               std::string status = readFileBytes(
                   std::string("/proc/").append(std::to_string(s.pid())).append("/status"));
               size_t at = status.find(std::string(field).append(":"));
               return at == std::string::npos
                          ? 0ull
                          : std::stoull(status.substr(at + field.size() + 1), nullptr, 16);
             };
             auto bit = [](int signal) { return 1ull << (signal - 1); };
             unsigned long long ignoredMask = mask("SigIgn"), caughtMask = mask("SigCgt");
             EXPECT_NE(caughtMask & bit(SIGTERM), 0u);
             for (int signal : ignoredAtStart) {
               EXPECT_NE(ignoredMask & bit(signal), 0u) << sigabbrev_np(signal);
               EXPECT_EQ(caughtMask & bit(signal), 0u) << sigabbrev_np(signal);
               s.signal(signal);
             }
             // A signal handled would have ended the run before the key is read.
             s.send("x");
             EXPECT_TRUE(s.waitForText(startingBalancePrompt, 1, 1)) << s.screenText();
             s.signal(SIGTERM);
           }});
  // The interpreter that cannot be started is named on standard error once, though the start's
  // delete command and the error screen's both failed to start it.
  table.push_back({.name = "MissingInterpreter",
                   .wait = Wait::returnPrompt,
                   .setup = missingInterpreter,
                   .ending = {.errors = {5}, .workFileGone = false, .keyAfterReport = true},
                   .check = [](Session& s, const std::filesystem::path& directory,
                               const std::filesystem::path&) {
                     const std::string line = "tallywise: cannot run the command interpreter '" +
                                              (directory / "no-such-shell").string() +
                                              "' (COMSPEC): ";
                     EXPECT_TRUE(saidOnce(s, line));
                   }});

  // Printers.
  table.push_back({"FullDevice", Wait::hardCopy, printer("/dev/full"), 0, {.errors = {27}}});
  table.push_back({"FifoWithoutReader",
                   Wait::hardCopy,
                   [](Options& o, const std::filesystem::path& directory) {
                     std::filesystem::path fifo = directory / "printer.fifo";
                     ::mkfifo(fifo.c_str(), 0600);
                     o.environment["TALLYWISE_LPT1"] = fifo.string();
                   },
                   0,
                   {.errors = {24}}});
  // A spooler that fails: it goes before the page is through (25) or says so at the close (57);
  // either way once.
  table.push_back(
      {"SpoolerThatFailsOnAFullPage", Wait::hardCopy, printer("|false"), 0, {.errors = {25, 57}}});
  table.push_back({"SpoolerThatFailsOnAShortPage",
                   Wait::shortHardCopy,
                   printer("|false"),
                   0,
                   {.errors = {25, 57}}});
  // A reader that goes away in the middle of the page. The pipe is made as small as it gets and
  // filled almost up, so the program is still writing, or waiting to, when the reader goes.
  auto pipeEnds = std::make_shared<std::pair<int, int>>(-1, -1);
  table.push_back({"ReaderThatLeavesEarly",
                   Wait::hardCopy,
                   [pipeEnds](Options& o, const std::filesystem::path& directory) {
                     std::filesystem::path fifo = directory / "printer.fifo";
                     ::mkfifo(fifo.c_str(), 0600);
                     pipeEnds->first = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                     pipeEnds->second = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                     int size = ::fcntl(pipeEnds->second, F_SETPIPE_SZ, 4096);
                     std::string filler(static_cast<size_t>(size > 0 ? size : 4096) - 64, ' ');
                     if (::write(pipeEnds->second, filler.data(), filler.size()) < 0)
                       ADD_FAILURE() << "the pipe took no filler";
                     o.environment["TALLYWISE_LPT1"] = fifo.string();
                   },
                   0,
                   {.errors = {25}},
                   false,
                   // Borrows the ends the setup's copies keep alive; a plain pointer, since
                   // GCC 12 warns falsely (-Wmaybe-uninitialized) about the row's error list
                   // when both functions hold a shared_ptr.
                   [ends = pipeEnds.get()](Session& s) {
                     // The reader goes once the program holds the printer and has filled its
                     // pipe: the program waits to write the rest of the page.
                     std::filesystem::path fifo =
                         std::filesystem::path(s.workingDirectory()) / "printer.fifo";
                     int capacity = ::fcntl(ends->first, F_GETPIPE_SZ);
                     EXPECT_TRUE(s.waitUntil([&] {
                       int held = 0;
                       return holdsOpen(s.pid(), fifo) &&
                              ::ioctl(ends->first, FIONREAD, &held) == 0 && held >= capacity;
                     })) << "the program never filled its printer's pipe";
                     ::close(ends->first);
                     ::close(ends->second);
                   }});
  // A printer whose reader never reads, its pipe full before the hard copy: it takes no byte, and
  // after the bound it is not ready; a stop request while the write waits ends the program at
  // once through the exit path.
  table.push_back({"FifoThatNeverReads",
                   Wait::shortHardCopy,
                   stuckFifoPrinter,
                   0,
                   {.errors = {24},
                    .errorWithin = std::chrono::milliseconds{deviceStallMs} + defaultTimeout,
                    .errorNotBefore = std::chrono::milliseconds{deviceStallMs} -
                                      std::chrono::milliseconds{1000}}});
  Ending inThreeSeconds = exitPath;
  inThreeSeconds.bound = std::chrono::milliseconds{3000};
  // The request comes once the program holds the printer open: from there to the end of the page
  // it waits for nothing but the printer.
  table.push_back({"SIGTERMWhileAFifoTakesNothing", Wait::shortHardCopy, stuckFifoPrinter, 0,
                   inThreeSeconds, false, [](Session& s) {
                     std::filesystem::path fifo =
                         std::filesystem::path(s.workingDirectory()) / "printer.fifo";
                     EXPECT_TRUE(s.waitUntil([&] { return holdsOpen(s.pid(), fifo); }))
                         << "the program never opened its printer";
                     s.signal(SIGTERM);
                   }});
  // The request comes before the spooler starts, in the window between the port's answer and the
  // spooler's start: the client that names the default queue sends it, and the spooler never
  // ends. The printer's wait sees the request pending and does not wait for the spooler.
  table.push_back({"StopRequestJustBeforeTheSpoolerStarts",
                   Wait::shortHardCopy,
                   [](Options& o, const std::filesystem::path& directory) {
                     std::filesystem::path clients = directory / "bin";
                     std::filesystem::create_directory(clients);
                     auto client = [&clients](const std::string& name, const std::string& body) {
                       std::ofstream(clients / name) << "#!/bin/sh\n" << body << "\n";
                       std::filesystem::permissions(clients / name,
                                                    std::filesystem::perms::owner_all);
                     };
                     client("lpstat", "kill -TERM $PPID\necho 'system default destination: x'");
                     client("lp", "exec sleep 30");
                     const char* path = std::getenv("PATH");
                     o.environment["PATH"] = clients.string() + ":" + (path ? path : "/bin");
                     o.environment["TALLYWISE_LPT1"] = std::nullopt;
                   },
                   0,
                   {},
                   false,
                   nullptr,
                   true});
  // LPT1 unset on a machine without /dev/lp0, and no print scheduler to be reached: not ready,
  // and after the end one line names the printer and says why in the spooler's words (or that
  // its clients are not installed, on a machine without them).
  table.push_back({.name = "NoPrintSchedulerForTheDefaultQueue",
                   .wait = Wait::shortHardCopy,
                   .setup =
                       [](Options& o, const std::filesystem::path& directory) {
                         o.environment["TALLYWISE_LPT1"] = std::nullopt;
                         o.environment["CUPS_SERVER"] = (directory / "no-scheduler.sock").string();
                         for (const char* setting : {"LPDEST", "PRINTER"})
                           o.environment[setting] = std::nullopt;
                       },
                   .ending = {.errors = {24}},
                   .needsNoParallelPort = true,
                   .check =
                       [](Session& s, const std::filesystem::path&, const std::filesystem::path&) {
                         bool clients = std::system(
                                            "command -v lp >/dev/null && command -v lpstat "
                                            ">/dev/null") == 0;
                         const std::string said =
                             "tallywise: LPT1 (the default print queue): " +
                             std::string(clients
                                             ? "scheduler is not running"
                                             : "the print spooler's clients (lp, lpstat) are not "
                                               "installed") +
                             "\r\n";
                         EXPECT_TRUE(saidOnce(s, said));
                       }});
  // A terminal that answers the start-up questions late (a slow line), or never, with a command
  // interpreter to start at once: the worked example goes through as typed, the answers are no
  // keys, and a terminal that never answers holds nothing up.
  struct Answering {
    const char* name;
    std::function<void(Options&)> terminal;
  };
  const Answering answering[] = {
      {"TerminalThatAnswersLate",
       [](Options& o) { o.answerDelays = {std::chrono::milliseconds{150}}; }},
      {"TerminalThatNeverAnswers", [](Options& o) { o.answersQuestions = false; }},
  };
  for (const Answering& terminal : answering) {
    auto answers = terminal.terminal;
    table.push_back({.name = std::string(terminal.name) + "WithAnInterpreter",
                     .wait = Wait::hardCopyQuestion,
                     .setup =
                         [answers](Options& o, const std::filesystem::path&) {
                           answers(o);
                           o.environment["COMSPEC"] = TALLYWISE_COMMAND;
                         },
                     .signal = SIGTERM,
                     .ending = {}});
  }
  // A terminal whose terminfo entry has long strings (made by tic), and which does not answer
  // for its cursor's shape: the entry's `rmkx` is what the end sends last, all of it, and its
  // `Se` never goes out, since the shape was never changed.
  table.push_back({"LongTerminfoStrings", Wait::title,
                   [](Options& o, const std::filesystem::path& directory) {
                     std::filesystem::path source = directory / "long.ti";
                     std::ofstream(source)
                         << "tallywise-long|xterm with long strings,\n\tSe="
                         << longCursorResetSource << ",\n\trmkx=" << longKeypadLocalSource
                         << ",\n\tuse=xterm-256color,\n";
                     std::filesystem::path compiled = directory / "terminfo";
                     std::string tic = "tic -x -o '" + compiled.string() + "' '" + source.string() +
                                       "' 2>/dev/null";
                     if (std::system(tic.c_str()) != 0) ADD_FAILURE() << "tic failed";
                     o.environment["TERMINFO"] = compiled.string();
                     o.environment["TERM"] = "tallywise-long";
                     o.answersStatusRequests = false;
                   },
                   SIGTERM, exitPath, false, nullptr, false,
                   [](Session& s) {
                     std::string release = "\x1b[J\x1b[?25h\x1b[?1036r" + longKeypadLocal;
                     EXPECT_TRUE(s.rawOutput().ends_with(release))
                         << "the end sent no whole release";
                     EXPECT_EQ(s.rawOutput().find(longCursorReset), std::string::npos);
                   }});
  // The work file itself as the printer would read back its own output for ever.
  table.push_back({"PrinterIsTheWorkFile",
                   Wait::shortHardCopy,
                   printer(std::string(spoolFileName)),
                   0,
                   {.errors = {55}}});

  // A spooler that says far more than anyone reads on its standard error (300 MB): what is kept
  // of it is its first words, the rest is read and dropped, and the program's memory stays
  // within its bound whatever the spooler writes. Its first words are said after the end.
  table.push_back(
      {.name = "SpoolerThatFloodsItsStandardError",
       .wait = Wait::shortHardCopy,
       .setup =
           [](Options& o, const std::filesystem::path& directory) {
             o.environment["TALLYWISE_LPT1"] = floodingSpooler(directory);
           },
       .ending = {.errors = {57}},
       .strike =
           [](Session& s) {
             std::filesystem::path marks = s.workingDirectory();
             ASSERT_TRUE(s.waitUntil([&] { return std::filesystem::exists(marks / "flooded"); }))
                 << "the spooler never finished its messages";
             std::optional<size_t> held = memoryHeld(s.pid());
             ASSERT_TRUE(held.has_value());
             EXPECT_LE(*held, programMemoryBound) << "the program holds " << *held << " bytes";
             writeFile(marks / "measured", "");
           },
       .check =
           [](Session& s, const std::filesystem::path& directory, const std::filesystem::path&) {
             const std::string said = "tallywise: LPT1 (" + floodingSpooler(directory).substr(1) +
                                      "): " + std::string(floodingSpoolersWords) + "\r\n";
             EXPECT_TRUE(saidOnce(s, said));
           }});
  // A spooler that never ends: the close waits for it, and a stop request ends it and the program.
  table.push_back({"SpoolerThatNeverEnds", Wait::shortHardCopy, printer("|sleep 30"), SIGTERM, {}});
  // An interpreter that hangs every time it runs, at start-up and again on the way out.
  auto hangingInterpreter = [](Options& o, const std::filesystem::path& directory) {
    std::filesystem::path script = directory / "hang.sh";
    std::ofstream(script) << "#!/bin/sh\n: > '" << (directory / "started").string()
                          << "'\nexec sleep 30\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    o.environment["COMSPEC"] = script.string();
  };
  for (const Signal& signal : signals) {
    Ending ending = signal.ending;
    ending.bound = std::chrono::milliseconds{8000};  // two interpreters ended, each in its grace
    table.push_back({std::string(signal.name) + "WhileTheInterpreterHangs", Wait::childRuns,
                     hangingInterpreter, signal.number, ending});
  }
  // Memory runs out after start-up: one allocation fails when the title's key is typed.
  table.push_back({"MemoryRunsOut",
                   Wait::title,
                   [](Options& o, const std::filesystem::path& directory) {
                     o.binary = TALLYWISE_SHARED_LIBC_BINARY;
                     o.environment["LD_PRELOAD"] = TW_FAIL_ALLOCATION_LIBRARY;
                     o.environment["TW_FAIL_ALLOCATION_WHEN"] = (directory / "fail-now").string();
                   },
                   0,
                   {.errors = {7}},
                   false,
                   [](Session& s) {
                     // The next allocation after the marker must be the key's, not one of the
                     // tail of start-up, which may meet a failure without raising. A frame that
                     // fits the room of the one before allocates nothing, so the starting
                     // balance is typed too: its line is held, which allocates.
                     ASSERT_TRUE(s.waitUntil([&s] { return s.sleepsInKeyWait(); }))
                         << "the program never slept in its key wait";
                     std::ofstream(std::filesystem::path(s.workingDirectory()) / "fail-now");
                     s.send("x");
                     s.send("5\r");
                   }});

  // Disks, each on a tmpfs of its own in a mount namespace.
  auto disk = [](std::string mountOptions, std::string prepare) {
    return [mountOptions, prepare](Options& o, const std::filesystem::path&) {
      inMountNamespace(o, mountOptions, prepare);
    };
  };
  // The work file vanishes with the namespace's tmpfs, so only the rest is checked.
  table.push_back({"DiskFullDuringTheListing",
                   Wait::listing,
                   disk("size=64k", "dd if=/dev/zero of=fill bs=4096 2>/dev/null || true"),
                   0,
                   {.errors = {61}, .workFileGone = false},
                   true});
  table.push_back(
      {"NoFreeInodes",
       Wait::listing,
       disk("size=1m,nr_inodes=16", "i=0; while touch f$i 2>/dev/null; do i=$((i+1)); done"),
       0,
       {.errors = {67}, .workFileGone = false},
       true});
  table.push_back({"ReadOnlyMount",
                   Wait::listing,
                   disk("size=1m", "mount -o remount,ro \"$d\""),
                   0,
                   {.errors = {70}, .workFileGone = false},
                   true});
  addWorkFileRows(table);
  return table;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// A printer file the program may not write: refused as the user it runs as.
TEST_F(CheckbookTest, AReadOnlyPrinterFileIsPermissionDenied) {
  std::filesystem::path locked = directory.path() / "locked.txt";
  std::ofstream(locked) << "";
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
  Options o = options();
  o.environment["TALLYWISE_LPT1"] = locked.string();
  // Root may write anything; the program runs as nobody then, in a directory nobody may use.
  if (geteuid() == 0) {
    o.user = 65534;
    std::filesystem::permissions(directory.path(), std::filesystem::perms::all);
  }
  Session& s = start(o);
  enterWorkedExample();
  s.send("x");
  typeLine("y", portQuestion);
  s.send("\r");
  ASSERT_TRUE(s.waitForText("AN ERROR HAS OCCURED... EXITING TO DOS!", 2, 1)) << screen();
  EXPECT_EQ(s.textAt(4, 1, 16), "ERROR CODE:  70 ");
  std::optional<ExitStatus> status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_FALSE(std::filesystem::exists(spoolFile()));
  EXPECT_EQ(readFileBytes(locked), "");
}

}  // namespace
}  // namespace tw::e2e
