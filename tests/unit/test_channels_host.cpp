// Channels over real files in a temporary directory: the spool file's bytes, names that reach
// their own spelling only, and what a full disk, a read-only directory and too few handles raise.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/checkbook_state.h"
#include "console/console.h"
#include "errors/errors.h"
#include "io/channels.h"
#include "platform/dos_names.h"
#include "platform/linux/host_paths.h"
#include "platform/linux/linux_files.h"
#include "tests/fake/fake_platform.h"

namespace tw {
namespace {

// The work file as the program names it, and in lower case as a user might type it.
const std::string workFile(spoolFileName);
// Initialised after workFile because both are defined in this file in this order; swapping them
// would read a string that is not yet constructed. The cast to unsigned char is needed because
// tolower is undefined for negative char values.
const std::string lowerWorkFile = [] {
  std::string name = workFile;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}();

namespace fs = std::filesystem;

// The console comes from the fake host, the files from the real one, rooted in `root`.
struct HostRig {
  explicit HostRig(const std::string& root) : files(root) { link(); }

  // Members are built in declaration order and the later ones take the earlier ones as arguments,
  // so fake and files must stay above platform, and platform above errors, channels and console.
  fake::FakePlatform fake;
  LinuxFiles files;
  Platform platform{fake.terminal, fake.keyboard, fake.handles, fake.control, files, fake.process};
  Errors errors{platform};
  Channels channels{platform, errors};
  Console console{platform, errors, channels};

  // A raise ends the statement and the program's end closes the channels, as in the program.
  HostRig(const HostRig&) = delete;
  void link() {
    // Both callbacks capture this, so they are tied to this very rig. That is why it cannot be
    // copied: a copy's errors would still end statements and close channels on the original.
    errors.link({.endStatement = [this] { console.endStatement(); },
                 .closeAllChannels = [this] { channels.closeAllChannels(); }});
  }

  // Runs `body` under the trap; the error it raised, or 0.
  int errorOf(const std::function<void()>& body) { return fake::trappedError(errors, body); }

  // One spool line as the listing writes it.
  void spoolLine(float amount, float balance) {
    // Channel 1 is selected once for each half, since a statement ends in between. The first half
    // is printed open, so the balance continues on the same line, and the second half ends it. An
    // amount of 0 takes the DEBIT form.
    channels.selectOutputChannel(1);
    console.print.printFormatted(amount > 0 ? "CREDIT: $$#####.##" : " DEBIT: $$#####.##", amount,
                                 Ending::open);
    console.endStatement();
    channels.selectOutputChannel(1);
    console.print.printFormatted("   BALANCE: $$######.##", balance, Ending::ended);
  }
};

// Returns the raw bytes, so CR LF pairs stay visible to the comparisons. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string readHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed before
// the function returns and the next step sees the full contents.
void writeHostFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename());
  // Directory iteration has no defined order, so the names are sorted by byte value, which puts
  // capitals before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a fresh temporary directory and removes it with all its contents afterwards, so
// tests can create, replace and damage files without seeing each other's.
class ChannelsOnHost : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tw-channels-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real name only after
    // this call. A failed assertion here keeps the test body from running.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, so cleanup cannot turn a
    // passed test into an error.
    fs::remove_all(directory, ignored);
  }

  // Runs `scenario` in a child process with a private mount namespace in which `prepare` has
  // set up mounts; the scenario's text comes back. Skips the test where that is not allowed.
  std::string inPrivateMounts(const std::function<bool()>& prepare,
                              const std::function<std::string()>& scenario) {
    int channel[2];
    if (pipe(channel) != 0) ADD_FAILURE() << "no pipe";
    pid_t child = fork();
    // The child reports through the pipe alone: a gtest expectation that failed in here would be
    // lost to the parent. Therefore scenarios return text, and the parent checks it. "skip" stays
    // the answer if the namespace or prepare fails.
    if (child == 0) {
      close(channel[0]);
      std::string result = "skip";
      // A new mount namespace can still share mount events with the old one. Making the whole tree
      // private first keeps the mounts of prepare out of the host's view; they vanish when the
      // child exits.
      if (unshare(CLONE_NEWNS) == 0 &&
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && prepare())
        result = scenario();
      ssize_t ignored = write(channel[1], result.data(), result.size());
      (void)ignored;
      // _exit skips the exit handlers and stdio flushing inherited from the test process, and
      // keeps the child from returning into gtest and running the remaining tests a second time.
      _exit(0);
    }
    // The parent must drop its own write end, or read would never report end of file and the loop
    // below would wait forever.
    close(channel[1]);
    std::string result;
    char buffer[256];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
      result.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    // Reaps the child after the pipe is drained. In the opposite order, a child with more text
    // than the pipe holds would block in write while the parent waited for it.
    waitpid(child, &status, 0);
    return result;
  }

  fs::path directory;
};

TEST_F(ChannelsOnHost, WorkedExampleSpoolByteForByte) {
  HostRig rig(directory);
  rig.channels.openChannel(workFile, 1, -1, modeOutput);
  rig.spoolLine(50, 150);
  rig.spoolLine(-20.5f, 129.5f);
  rig.channels.closeChannel({1});
  // The amount field is 10 wide and the balance field 11, with the dollar sign next to the digits
  // and a minus before it: 50 gives four spaces and "$50.00", -20.5 gives three spaces and
  // "-$20.50". Each line is 41 characters plus CR LF.
  const std::string expected =
      "CREDIT:     $50.00   BALANCE:     $150.00\r\n"
      " DEBIT:    -$20.50   BALANCE:     $129.50\r\n";
  EXPECT_EQ(entries(directory), std::vector<std::string>{workFile});
  EXPECT_EQ(readHostFile(directory / workFile), expected);

  // Reading the file back under its lower-case name shows that lookup ignores case, and that lines
  // come back without their CR LF.
  rig.channels.openChannel(lowerWorkFile, 1, -1, modeInput);
  std::vector<std::string> lines;
  while (rig.channels.atEndOfChannel(1) == 0) {
    rig.channels.selectInputChannel(1);
    lines.push_back(rig.channels.readChannelLine());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"CREDIT:     $50.00   BALANCE:     $150.00",
                                             " DEBIT:    -$20.50   BALANCE:     $129.50"}));
}

// The same name in another spelling is another file on the host, which the work file's open
// never reaches: it stays as it was beside the new work file.
TEST_F(ChannelsOnHost, AnotherSpellingOfTheSpoolIsLeftAlone) {
  writeHostFile(directory / lowerWorkFile, std::string(3000, 'o'));
  HostRig rig(directory);
  rig.channels.openChannel(workFile, 1, -1, modeOutput);
  rig.spoolLine(1, 1);
  rig.channels.closeAllChannels();
  EXPECT_EQ(entries(directory), (std::vector<std::string>{workFile, lowerWorkFile}));
  EXPECT_EQ(readHostFile(directory / workFile), "CREDIT:      $1.00   BALANCE:       $1.00\r\n");
  EXPECT_EQ(readHostFile(directory / lowerWorkFile), std::string(3000, 'o'));
}

TEST_F(ChannelsOnHost, AnOutputFileEndsWhereTheWritingEnded) {
  // Over a longer old file: nothing, less than one buffer, and more than one buffer written.
  for (size_t written : {size_t{0}, size_t{10}, size_t{600}}) {
    SCOPED_TRACE(written);
    writeHostFile(directory / "OLD.TXT", std::string(3000, 'o'));
    HostRig rig(directory);
    rig.channels.openChannel("OLD.TXT", 1, -1, modeOutput);
    if (written > 0) {
      rig.channels.selectOutputChannel(1);
      // The open ending adds no CR LF, so the file must hold exactly the n characters. With 600 of
      // them this also shows that no line break is put into long text.
      rig.console.print.printText(std::string(written, 'n'), Ending::open);
      rig.console.endStatement();
    }
    rig.channels.closeChannel({1});
    EXPECT_EQ(readHostFile(directory / "OLD.TXT"), std::string(written, 'n'));
  }
}

// A name reaches the host file of its canonical spelling, directories on the way included;
// names in other spellings are neither read, nor written, nor stood in for.
TEST_F(ChannelsOnHost, NamesReachTheirOwnSpellingOnly) {
  fs::create_directory(directory / "SUB");
  fs::create_directory(directory / "Sub");
  writeHostFile(directory / "SUB" / "NOTES.TXT", "exact\r\n");
  writeHostFile(directory / "SUB" / "Notes.txt", "another\r\n");
  writeHostFile(directory / "Sub" / "NOTES.TXT", "another\r\n");
  writeHostFile(directory / "only.txt", "another\r\n");
  HostRig rig(directory);
  rig.channels.openChannel("sub\\notes.txt", 1, -1, modeInput);
  rig.channels.selectInputChannel(1);
  EXPECT_EQ(rig.channels.readChannelLine(), "exact");
  rig.channels.openChannel("sub\\new", 2, -1, modeOutput);
  rig.channels.closeChannel({2});
  EXPECT_TRUE(fs::exists(directory / "SUB" / "NEW"));
  EXPECT_FALSE(fs::exists(directory / "Sub" / "NEW"));
  EXPECT_EQ(rig.errorOf([&] { rig.channels.openChannel("ONLY.TXT", 3, -1, modeInput); }), 53);
  EXPECT_EQ(readHostFile(directory / "only.txt"), "another\r\n");
  EXPECT_EQ(readHostFile(directory / "Sub" / "NOTES.TXT"), "another\r\n");
}

TEST_F(ChannelsOnHost, HostFailuresOnOpen) {
  fs::create_directory(directory / "DIR");
  writeHostFile(directory / "PLAIN", "x");
  struct Case {
    std::string name;
    int16_t mode;
    int error;
  };
  // 53 means the directory exists but the file does not, 76 that a leading part is missing or is
  // no directory, and 75 that the name itself is a directory.
  const Case cases[] = {
      {"MISSING", modeInput, 53},   {"NODIR\\X", modeInput, 76}, {"NODIR\\X", modeOutput, 76},
      {"PLAIN\\X", modeOutput, 76}, {"DIR", modeInput, 75},      {"DIR", modeOutput, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRig rig(directory);
    EXPECT_EQ(rig.errorOf([&] { rig.channels.openChannel(c.name, 1, -1, c.mode); }), c.error);
  }
}

TEST_F(ChannelsOnHost, FullDiskEndsInDiskFullWithTheChannelGone) {
  std::string mountPoint = directory;
  std::string result = inPrivateMounts(
      [&] {
        // The disk takes 16 KiB, while the loop below offers eight blocks of 4 KiB. Flushing each
        // block makes a refused write show in the stream, which ends the loop early.
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=16k") != 0) return false;
        // Fill the disk so that the spool file's first write-out finds no room.
        std::ofstream filler(directory / "FILLER", std::ios::binary);
        std::string block(4096, 'f');
        for (int i = 0; i < 8 && filler.write(block.data(), block.size()); ++i) filler.flush();
        return true;
      },
      [&] {
        HostRig rig(directory);
        int error = rig.errorOf([&] {
          rig.channels.openChannel(workFile, 1, -1, modeOutput);
          // Sixty lines of 43 bytes make 2580 bytes, more than the channel buffers, so a write-out
          // and its error come while lines are still being printed.
          for (int line = 1; line <= 60; ++line) rig.spoolLine(10, 10.0f * line);
        });
        bool gone = rig.channels.find(1) == nullptr;
        return "error " + std::to_string(error) + (gone ? " gone" : " open");
      });
  if (result == "skip") GTEST_SKIP() << "no private mount namespace with a tmpfs here (needs root)";
  EXPECT_EQ(result, "error 61 gone");
}

TEST_F(ChannelsOnHost, ReadOnlyDirectoryRefusesTheSpool) {
  std::string mountPoint = directory;
  // Must be written before the child remounts the directory read-only. It lets the scenario try
  // both creating a new file and replacing an existing one.
  writeHostFile(directory / "OLD.TXT", "old");
  std::string result = inPrivateMounts(
      [&] {
        // Two calls are needed: the bind makes the directory a mount of its own, and the remount
        // then makes just that mount read-only. Unlike permission bits, this also stops root.
        return mount(mountPoint.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, mountPoint.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                     nullptr) == 0;
      },
      [&] {
        std::string text;
        for (const std::string& name : {workFile, std::string("OLD.TXT")}) {
          HostRig rig(directory);
          text += std::to_string(
                      rig.errorOf([&] { rig.channels.openChannel(name, 1, -1, modeOutput); })) +
                  " ";
        }
        return text;
      });
  if (result == "skip")
    GTEST_SKIP() << "no private mount namespace with a bind mount here (needs root)";
  // Write-protected: the critical-failure report of code 0, "Permission denied".
  EXPECT_EQ(result, "70 70 ");
  // The bind mount shows the same underlying directory, so a file created by the child would be
  // visible here.
  EXPECT_FALSE(fs::exists(directory / workFile));
}

TEST_F(ChannelsOnHost, TooFewHandles) {
  writeHostFile(directory / "OLD.TXT", "old");
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<int> results;
  {
    HostRig rig(directory);
    // No descriptor above the lowest free one can be had.
    int lowest = dup(0);
    close(lowest);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (const std::string& name : {workFile, std::string("OLD.TXT")}) {
      HostRig each(directory);
      results.push_back(each.errorOf([&] { each.channels.openChannel(name, 1, -1, modeOutput); }));
    }
    HostRig input(directory);
    results.push_back(
        input.errorOf([&] { input.channels.openChannel("OLD.TXT", 1, -1, modeInput); }));
    // The limit holds for the whole process, so it is restored before anything else needs a
    // descriptor.
    setrlimit(RLIMIT_NOFILE, &saved);
  }
  // Output gives 67 whether the file is new or exists; input gives 53, the same as for a missing
  // file.
  EXPECT_EQ(results, (std::vector<int>{67, 67, 53}));
}

TEST_F(ChannelsOnHost, SymbolicLinksDoNotLeadOutOfTheDirectory) {
  // The drive is a subdirectory, so "outside" is still within the temporary directory and is
  // cleaned up with it.
  fs::path drive = directory / "drive";
  fs::create_directory(drive);
  writeHostFile(directory / "OUTSIDE.TXT", "keep");
  fs::create_symlink("../OUTSIDE.TXT", drive / workFile);
  fs::create_symlink(directory / "OUTSIDE.TXT", drive / "ABS.TXT");
  fs::create_symlink("..", drive / "UP");
  // A plain creating open would follow this link and make MADE.TXT outside the drive, which the
  // last check rules out.
  fs::create_symlink("../MADE.TXT", drive / "NEW.TXT");  // leads nowhere yet
  struct Case {
    std::string name;
    int16_t mode;
  };
  const Case cases[] = {{workFile, modeOutput},         {workFile, modeInput},
                        {"ABS.TXT", modeOutput},        {"UP\\OUTSIDE.TXT", modeOutput},
                        {"UP\\OUTSIDE.TXT", modeInput}, {"NEW.TXT", modeOutput}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRig rig(drive.string());
    // The close belongs to the trapped body, so an open that wrongly succeeded would yield 0 and
    // still leave no channel behind.
    EXPECT_EQ(rig.errorOf([&] {
      rig.channels.openChannel(c.name, 1, -1, c.mode);
      rig.channels.closeAllChannels();
    }),
              75);
  }
  EXPECT_EQ(readHostFile(directory / "OUTSIDE.TXT"), "keep");
  EXPECT_FALSE(fs::exists(directory / "MADE.TXT"));
}

// A name of the drive stands for a plain file with one name: a link, even one that stays
// inside, a second name of a file (perhaps one outside), a FIFO or a directory in its place is
// refused, and what it leads to is not touched.
TEST_F(ChannelsOnHost, OnlyAPlainFileWithOneNameIsOpened) {
  fs::path drive = directory / "drive";
  fs::create_directories(drive / "REALSUB");
  writeHostFile(drive / "REAL.TXT", "inside\r\n");
  writeHostFile(directory / "ELSEWHERE.TXT", "keep");
  writeHostFile(drive / "REALSUB" / "IN.TXT", "keep");
  fs::create_symlink("REAL.TXT", drive / "ALIAS.TXT");
  // A hard link is an ordinary directory entry, not marked as a link; what gives it away is the
  // file's link count of 2.
  fs::create_hard_link(directory / "ELSEWHERE.TXT", drive / "SECOND.TXT");
  fs::create_symlink("REALSUB", drive / "SUBLINK");
  // A normal open of a FIFO waits for the other end, and nobody opens it here, so a refusal that
  // came too late would hang the test.
  ASSERT_EQ(::mkfifo((drive / "PIPE.TXT").c_str(), 0600), 0);
  fs::create_directory(drive / "DIR.TXT");
  struct Case {
    std::string name;
    int16_t mode;
  };
  const Case cases[] = {
      {"ALIAS.TXT", modeInput},   {"ALIAS.TXT", modeOutput},      {"SECOND.TXT", modeInput},
      {"SECOND.TXT", modeOutput}, {"SUBLINK\\IN.TXT", modeInput}, {"SUBLINK\\IN.TXT", modeOutput},
      {"PIPE.TXT", modeInput},    {"PIPE.TXT", modeOutput},       {"DIR.TXT", modeInput}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.mode == modeInput ? " for input" : " for output"));
    HostRig rig(drive.string());
    EXPECT_EQ(rig.errorOf([&] {
      rig.channels.openChannel(c.name, 1, -1, c.mode);
      rig.channels.closeAllChannels();
    }),
              75);
  }
  // Opening for output would have emptied these files, so unchanged contents show that the refusal
  // came before any truncation.
  EXPECT_EQ(readHostFile(drive / "REAL.TXT"), "inside\r\n");
  EXPECT_EQ(readHostFile(directory / "ELSEWHERE.TXT"), "keep");
  EXPECT_EQ(readHostFile(drive / "REALSUB" / "IN.TXT"), "keep");
  // The plain file itself opens as before.
  HostRig rig(drive.string());
  rig.channels.openChannel("REAL.TXT", 1, -1, modeInput);
  rig.channels.selectInputChannel(1);
  EXPECT_EQ(rig.channels.readChannelLine(), "inside");
}

// A directory's files are those a name of the drive opens: in the DOS spelling, plain, with one
// name. Patterns over them match the name part and the extension apart.
TEST_F(ChannelsOnHost, PatternsMatchNameAndExtensionApartOverTheDrivesFiles) {
  for (const char* name :
       {"TWS-PRT.246", "NOTES.TXT", "README", "A.B.C", "AB.TXT", "notes.txt", "Tws-Prt.246"})
    writeHostFile(directory / name, "");
  fs::create_symlink("NOTES.TXT", directory / "LINK.TXT");
  fs::create_directory(directory / "DIR.TXT");
  ASSERT_EQ(::mkfifo((directory / "PIPE.TXT").c_str(), 0600), 0);
  LinuxFiles files(directory);
  FileNames listed = files.listFiles("C:\\");
  ASSERT_TRUE(listed.status.ok());
  EXPECT_EQ(listed.names,
            (std::vector<std::string>{"A.B.C", "AB.TXT", "NOTES.TXT", "README", "TWS-PRT.246"}));
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"*.*", {"A.B.C", "AB.TXT", "NOTES.TXT", "README", "TWS-PRT.246"}},
      {"*.TXT", {"AB.TXT", "NOTES.TXT"}},
      {"*", {"README"}},  // no extension in the pattern: names without one
      {"??.TXT", {"AB.TXT"}},
      {"A?.*", {"A.B.C", "AB.TXT"}},  // "?" also takes the end of the name part
      {"tws-prt.246", {"TWS-PRT.246"}},
  };
  for (const auto& [pattern, expected] : cases) {
    SCOPED_TRACE(pattern);
    std::vector<std::string> matched;
    for (const std::string& name : listed.names)
      if (matchesDosPattern(pattern, name)) matched.push_back(name);
    EXPECT_EQ(matched, expected);
  }
}

TEST(DosNames, PrintersInEveryDirectoryWithAnyExtension) {
  const PrinterPort& first = printerPorts[0];
  const PrinterPort& last = printerPorts[std::size(printerPorts) - 1];
  const std::string firstName(first.name);
  // One past the size of the table, so with three ports this would be LPT4, which must not count
  // as a printer.
  const std::string beyond = "LPT" + std::to_string(std::size(printerPorts) + 1);
  std::string lowerLast(last.name);
  for (char& c : lowerLast) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Directory, extension and case do not matter, but the name part must match as a whole: one X
  // before or after it gives 0, meaning no printer.
  const std::pair<std::string, int> cases[] = {
      {"C:\\" + firstName, first.number},
      {"C:\\SUB\\" + std::string(last.name) + ".TXT", last.number},
      {"C:\\" + lowerLast, last.number},
      {"C:\\" + beyond, 0},
      {"C:\\" + firstName + "X", 0},
      {"C:\\X" + firstName, 0}};
  for (const auto& [path, number] : cases) EXPECT_EQ(printerNumber(path), number) << path;
}

}  // namespace
}  // namespace tw
