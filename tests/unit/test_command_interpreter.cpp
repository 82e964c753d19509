// The built-in command interpreter on this host's files, run on a temporary directory that
// stands for drive C:.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/command_language.h"
#include "platform/linux/linux_files.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Runs DEL, ERASE, IF EXIST, ECHO and REM lines through runCommandLine and checks the exit status,
// the printed text and what is left on disk. A test plants files under root on the host's side,
// calls run or runIn, then reads output and asks the host again. Planting and checking keep the
// exact spelling of a name, while commands give DOS names in either case. Each run replaces
// output, so it has to be checked before the next one.
class CommandInterpreterTest : public testing::Test {
 protected:
  CommandInterpreterTest() {
    std::string pattern = (fs::temp_directory_path() / "tw-command-XXXXXX").string();
    // mkdtemp rewrites the X's in place and returns that same buffer, so root takes its copy
    // before pattern goes out of scope.
    root = mkdtemp(pattern.data());
  }
  // remove_all deletes a symbolic link itself and does not follow it, so planted links are no
  // danger to their targets here.
  ~CommandInterpreterTest() override { fs::remove_all(root); }

  // The name is a host path below root, with "/" between parts, and its directory must exist
  // already. The stream is a temporary, so the file is written and closed when the statement ends.
  void touch(const std::string& name) { std::ofstream(root / name) << "x"; }
  // This follows links, so a link that leads nowhere counts as absent. Tests that plant something
  // in a file's place ask symlink_status instead.
  bool exists(const std::string& name) const { return fs::exists(root / name); }

  // Runs "/C command"; gives the exit status and keeps what was printed.
  int run(const std::string& command) { return runIn(root, {"/C", command}); }
  // Runs the command line with drive C: at `drive`.
  int runIn(const fs::path& drive, const std::vector<std::string>& arguments) {
    output.clear();
    // A new object for each command line, so a later run sees only what the earlier one left on
    // disk.
    LinuxFiles files(drive.string());
    return runCommandLine(arguments, files, output);
  }

  fs::path root;
  std::string output;
};

// The delete command removes the work file of its own spelling and nothing else: the same name
// in another case is another file of the user's, and the command is quiet either way.
TEST_F(CommandInterpreterTest, SpoolDeleteRemovesTheWorkFileOnlyAndIsQuietWhenNoneIsLeft) {
  touch("TWS-PRT.246");
  touch("tws-prt.246");
  touch("Tws-Prt.246");
  EXPECT_EQ(run("IF EXIST TWS-PRT.246 DEL TWS-PRT.246"), 0);
  EXPECT_EQ(output, "");
  EXPECT_FALSE(exists("TWS-PRT.246"));
  EXPECT_TRUE(exists("tws-prt.246"));
  EXPECT_TRUE(exists("Tws-Prt.246"));
  // The condition is false now, so DEL is not reached: status 0 and no text, where a bare DEL
  // would give 1 and a message.
  EXPECT_EQ(run("IF EXIST TWS-PRT.246 DEL TWS-PRT.246"), 0);
  EXPECT_EQ(output, "");
}

TEST_F(CommandInterpreterTest, DelRemovesOnlyTheFileOfTheNamesOwnSpelling) {
  struct Case {
    std::vector<std::string> present;
    std::string removed;  // empty: none is, and the command says so
  };
  // The command is typed in lower case, yet the first row loses TWS-PRT.246 and keeps tws-prt.246.
  // In the second row no upper-case file exists, so the same command ends with 1.
  const Case cases[] = {
      {{"tws-prt.246", "TWS-PRT.246", "Tws-Prt.246"}, "TWS-PRT.246"},
      {{"tws-prt.246", "Tws-Prt.246"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    // The rows share root, so it is emptied first; otherwise the files kept in the first row would
    // still lie there in the second.
    fs::remove_all(root);
    fs::create_directory(root);
    for (const std::string& name : c.present) touch(name);
    EXPECT_EQ(run("del tws-prt.246"), c.removed.empty() ? 1 : 0);
    EXPECT_EQ(output, c.removed.empty() ? "File not found\r\n" : "");
    // When removed is empty, name != "" holds for every planted name, so all of them must still
    // exist.
    for (const std::string& name : c.present) EXPECT_EQ(exists(name), name != c.removed) << name;
  }
}

// What stands where the work file goes and is no plain file with one name is nobody's file on
// the drive: the delete command neither finds nor removes it, and what it leads to is kept.
TEST_F(CommandInterpreterTest, TheDeleteLeavesWhatIsNoPlainFileWhereItIs) {
  struct Planted {
    const char* what;
    std::function<void(const fs::path&)> plant;
  };
  // The link's target is relative and resolves beside the link, in root. The hard link needs
  // ledger.txt to exist already, which is why the loop writes it before planting.
  const Planted planted[] = {
      {"a link", [](const fs::path& at) { fs::create_symlink("ledger.txt", at); }},
      {"a second name",
       [this](const fs::path& at) { fs::create_hard_link(root / "ledger.txt", at); }},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a directory", [](const fs::path& at) { fs::create_directory(at); }},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.what);
    fs::remove_all(root);
    fs::create_directory(root);
    std::ofstream(root / "ledger.txt") << "ledger";
    p.plant(root / "TWS-PRT.246");
    EXPECT_EQ(run("IF EXIST TWS-PRT.246 DEL TWS-PRT.246"), 0);
    EXPECT_EQ(output, "");
    // symlink_status looks at the entry itself, so a link counts by its own presence and not by
    // its target's.
    EXPECT_TRUE(fs::symlink_status(root / "TWS-PRT.246").type() != fs::file_type::not_found);
    // Without the IF in front, DEL does its own search and has to report that it found nothing.
    EXPECT_EQ(run("DEL TWS-PRT.246"), 1);
    EXPECT_EQ(output, "File not found\r\n");
    EXPECT_TRUE(fs::symlink_status(root / "TWS-PRT.246").type() != fs::file_type::not_found);
    std::ifstream ledger(root / "ledger.txt");
    std::string kept;
    ledger >> kept;
    EXPECT_EQ(kept, "ledger");
  }
}

TEST_F(CommandInterpreterTest, DelOfNothingSaysFileNotFound) {
  EXPECT_EQ(run("DEL TWS-PRT.246"), 1);
  EXPECT_EQ(output, "File not found\r\n");
  EXPECT_EQ(run("ERASE *.TXT"), 1);
  EXPECT_EQ(output, "File not found\r\n");
}

TEST_F(CommandInterpreterTest, WildcardsMatchNamePartAndExtensionApart) {
  for (const char* name : {"A.TXT", "B.TXT", "AB.TXT", "C.DAT", "TXT", "A.TXT.BAK", "b.txt"})
    touch(name);
  fs::create_directory(root / "DIR.TXT");
  // "?" stands for at most one character here, so A.TXT and B.TXT go while AB.TXT, with a name
  // part of two, stays for the next command.
  EXPECT_EQ(run("DEL ?.TXT"), 0);
  EXPECT_FALSE(exists("A.TXT"));
  EXPECT_FALSE(exists("B.TXT"));
  EXPECT_TRUE(exists("AB.TXT"));
  EXPECT_EQ(run("ERASE *.txt"), 0);
  EXPECT_FALSE(exists("AB.TXT"));
  EXPECT_TRUE(exists("C.DAT"));
  EXPECT_TRUE(exists("TXT"));
  EXPECT_TRUE(exists("A.TXT.BAK"));
  EXPECT_TRUE(exists("DIR.TXT"));  // directories are not files to delete
  EXPECT_TRUE(exists("b.txt"));    // no DOS name reaches another spelling
}

TEST_F(CommandInterpreterTest, NamesInADirectoryAndWithTheDrive) {
  fs::create_directory(root / "SUB");
  touch("SUB/INNER.DAT");
  touch("TOP.DAT");
  EXPECT_EQ(run("IF EXIST C:\\SUB\\INNER.DAT DEL sub\\*.dat"), 0);
  EXPECT_FALSE(exists("SUB/INNER.DAT"));
  EXPECT_TRUE(exists("TOP.DAT"));
  // The ".." steps back from SUB to the top, so this is TOP.DAT in the drive's root directory.
  EXPECT_EQ(run("DEL \\SUB\\..\\TOP.DAT"), 0);
  EXPECT_FALSE(exists("TOP.DAT"));
  EXPECT_EQ(run("DEL D:TOP.DAT"), 1);
  EXPECT_EQ(output, "Invalid drive\r\n");
}

TEST_F(CommandInterpreterTest, DelDoesNotFollowADirectoryLinkOutOfTheDrive) {
  fs::path outside = root / "outside";
  fs::path drive = root / "drive";
  fs::create_directories(outside);
  fs::create_directories(drive);
  touch("outside/VICTIM.TXT");
  // The target is relative to the link's own directory, drive, so it resolves to root/outside,
  // beside the drive.
  fs::create_symlink("../outside", drive / "UP");
  EXPECT_EQ(runIn(drive, {"/C", "DEL UP\\*.TXT"}), 1);
  EXPECT_TRUE(exists("outside/VICTIM.TXT"));
  EXPECT_EQ(runIn(drive, {"/C", "DEL UP\\VICTIM.TXT"}), 1);
  EXPECT_TRUE(exists("outside/VICTIM.TXT"));
  // A path through the link ends the IF with 1, unlike the 0 of a file that is merely missing, and
  // the ECHO must not run.
  EXPECT_EQ(runIn(drive, {"/C", "IF EXIST UP\\VICTIM.TXT ECHO seen"}), 1);
  EXPECT_EQ(output.find("seen"), std::string::npos);
}

TEST_F(CommandInterpreterTest, IfExistAndIfNotExistChooseWhetherTheCommandRuns) {
  struct Case {
    const char* command;
    bool fileThere;
    const char* printed;
  };
  const Case cases[] = {
      {"IF EXIST X.DAT ECHO yes", true, "yes\r\n"},
      {"IF EXIST X.DAT ECHO yes", false, ""},
      {"IF NOT EXIST X.DAT ECHO missing", false, "missing\r\n"},
      {"IF NOT EXIST X.DAT ECHO missing", true, ""},
      {"if not exist x.* echo none", true, ""},
      {"If Exist ?.DAT Echo some", true, "some\r\n"},
      {"IF EXIST X.DAT IF NOT EXIST Y.DAT ECHO only x", true, "only x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.fileThere ? " (file there)" : " (no file)"));
    // Removing a file that is not there is no error, so each row can start this way whatever the
    // previous row left.
    fs::remove(root / "X.DAT");
    if (c.fileThere) touch("X.DAT");
    EXPECT_EQ(run(c.command), 0);
    EXPECT_EQ(output, c.printed);
  }
}

TEST_F(CommandInterpreterTest, EchoRemAndWhatItDoesNotKnow) {
  struct Case {
    const char* command;
    int status;
    const char* printed;
  };
  // X.DAT does not exist here. "IF EXIST X.DAT DIR" therefore gives 0, as the unknown DIR is not
  // reached, but an IF with no command after it is a syntax error even though its condition is
  // false.
  const Case cases[] = {
      {"ECHO Hello,  World", 0, "Hello,  World\r\n"},
      {"echo.", 0, "\r\n"},
      {"REM nothing at all", 0, ""},
      {"", 0, ""},
      {"DIR", 1, "Bad command or file name\r\n"},
      {"COPY A B", 1, "Bad command or file name\r\n"},
      {"IF EXIST X.DAT", 1, "Syntax error\r\n"},
      {"IF ERRORLEVEL 1 ECHO x", 1, "Syntax error\r\n"},
      {"IF EXIST X.DAT DIR", 0, ""},
      {"DEL", 1, "Required parameter missing\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run(c.command), c.status);
    EXPECT_EQ(output, c.printed);
  }
}

TEST_F(CommandInterpreterTest, TheCommandMayArriveInPiecesOrWithoutSlashC) {
  // The pieces after "/c" are joined with one space each.
  EXPECT_EQ(runIn(root, {"/c", "ECHO", "two", "words"}), 0);
  EXPECT_EQ(output, "two words\r\n");
  touch("A.TXT");
  // Without "/C" nothing is run: the status is 0, nothing is printed and A.TXT stays.
  EXPECT_EQ(runIn(root, {"DEL", "A.TXT"}), 0);
  EXPECT_EQ(output, "");
  EXPECT_TRUE(exists("A.TXT"));
}

}  // namespace
}  // namespace tw
