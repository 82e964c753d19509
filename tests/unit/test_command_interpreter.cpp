// The built-in command interpreter on this host's files, run on a temporary directory that
// stands for drive C:.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/command_language.h"
#include "platform/linux/linux_files.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// These tests run the interpreter against real files and judge it by three results: the exit
// status, the exact text printed and which files are left. Each test gets its own temporary
// directory, which run passes as drive C:, while runIn lets a test choose a narrower drive or
// leave out "/C". Both keep the printed text in one shared string that the next run clears, so a
// test must check output before it runs another command.
class CommandInterpreterTest : public testing::Test {
 protected:
  CommandInterpreterTest() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string, not a
    // literal or a temporary.
    std::string pattern = (fs::temp_directory_path() / "tw-command-XXXXXX").string();
    root = mkdtemp(pattern.data());
  }
  // remove_all deletes symbolic links without following them, so links made by a test are removed
  // and their targets are left alone.
  ~CommandInterpreterTest() override { fs::remove_all(root); }

  void touch(const std::string& name) { std::ofstream(root / name) << "x"; }
  bool exists(const std::string& name) const { return fs::exists(root / name); }

  // Runs "/C command"; gives the exit status and keeps what was printed.
  int run(const std::string& command) { return runIn(root, {"/C", command}); }
  // Runs the command line with drive C: at `drive`.
  int runIn(const fs::path& drive, const std::vector<std::string>& arguments) {
    output.clear();
    LinuxFiles files(drive.string());
    return runCommandLine(arguments, files, output);
  }

  fs::path root;
  std::string output;
};

TEST_F(CommandInterpreterTest, SpoolDeleteRemovesALowerCaseFileAndIsQuietWhenNoneIsLeft) {
  touch("tws-prt.246");
  touch("keep.txt");
  EXPECT_EQ(run("IF EXIST TWS-PRT.246 DEL TWS-PRT.246"), 0);
  EXPECT_EQ(output, "");
  EXPECT_FALSE(exists("tws-prt.246"));
  EXPECT_TRUE(exists("keep.txt"));
  // The file is gone by now, so the condition is false and DEL never runs. That is why the status
  // is 0 and no "File not found" appears.
  EXPECT_EQ(run("IF EXIST TWS-PRT.246 DEL TWS-PRT.246"), 0);
  EXPECT_EQ(output, "");
}

TEST_F(CommandInterpreterTest, DelRemovesOnlyTheOneFileTheNameStandsFor) {
  // The exact spelling first; without it, the first other spelling in byte order, as a file
  // opened by that name would be. The other spellings stay.
  struct Case {
    std::vector<std::string> present;
    std::string removed;
  };
  // The command is typed in lower case, yet the all-capital file goes first when it is there.
  // Without it, byte order decides: 'T' (0x54) sorts before 't' (0x74), so "Tws-Prt.246" is
  // removed and "tws-prt.246" stays.
  const Case cases[] = {
      {{"tws-prt.246", "TWS-PRT.246", "Tws-Prt.246"}, "TWS-PRT.246"},
      {{"tws-prt.246", "Tws-Prt.246"}, "Tws-Prt.246"},
      {{"tws-prt.246"}, "tws-prt.246"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    // Start each row from an empty directory, or spellings left by the row before would change
    // which file is picked.
    fs::remove_all(root);
    fs::create_directory(root);
    for (const std::string& name : c.present) touch(name);
    EXPECT_EQ(run("del tws-prt.246"), 0);
    EXPECT_EQ(output, "");
    for (const std::string& name : c.present) EXPECT_EQ(exists(name), name != c.removed) << name;
  }
}

TEST_F(CommandInterpreterTest, DelRemovesALinkItselfAndNeverWhatItNames) {
  touch("ledger.txt");
  fs::create_symlink("ledger.txt", root / "TWS-PRT.246");
  EXPECT_EQ(run("IF EXIST TWS-PRT.246 DEL TWS-PRT.246"), 0);
  // is_symlink looks at the link itself, whereas exists would follow it to ledger.txt.
  EXPECT_FALSE(fs::is_symlink(root / "TWS-PRT.246"));
  EXPECT_TRUE(exists("ledger.txt"));
}

TEST_F(CommandInterpreterTest, DelOfNothingSaysFileNotFound) {
  EXPECT_EQ(run("DEL TWS-PRT.246"), 1);
  EXPECT_EQ(output, "File not found\r\n");
  EXPECT_EQ(run("ERASE *.TXT"), 1);
  EXPECT_EQ(output, "File not found\r\n");
}

TEST_F(CommandInterpreterTest, WildcardsMatchNamePartAndExtensionApart) {
  // "ab.txt" has one character too many for "?", "txt" has no extension, and "a.txt.bak" contains
  // ".txt" without ending in it.
  for (const char* name : {"a.txt", "B.TXT", "ab.txt", "c.dat", "txt", "a.txt.bak"}) touch(name);
  fs::create_directory(root / "dir.txt");
  EXPECT_EQ(run("DEL ?.TXT"), 0);
  EXPECT_FALSE(exists("a.txt"));
  EXPECT_FALSE(exists("B.TXT"));
  EXPECT_TRUE(exists("ab.txt"));
  EXPECT_EQ(run("ERASE *.txt"), 0);
  EXPECT_FALSE(exists("ab.txt"));
  EXPECT_TRUE(exists("c.dat"));
  EXPECT_TRUE(exists("txt"));
  EXPECT_TRUE(exists("a.txt.bak"));
  EXPECT_TRUE(exists("dir.txt"));  // directories are not files to delete
}

TEST_F(CommandInterpreterTest, NamesInADirectoryAndWithTheDrive) {
  fs::create_directory(root / "Sub");
  touch("Sub/inner.dat");
  touch("top.dat");
  EXPECT_EQ(run("IF EXIST C:\\SUB\\INNER.DAT DEL sub\\*.dat"), 0);
  EXPECT_FALSE(exists("Sub/inner.dat"));
  EXPECT_TRUE(exists("top.dat"));
  EXPECT_EQ(run("DEL \\SUB\\..\\TOP.DAT"), 0);
  EXPECT_FALSE(exists("top.dat"));
  // TOP.DAT is already deleted, so this message shows that the drive letter is refused before a
  // missing file is reported.
  EXPECT_EQ(run("DEL D:TOP.DAT"), 1);
  EXPECT_EQ(output, "Invalid drive\r\n");
}

TEST_F(CommandInterpreterTest, DelDoesNotFollowADirectoryLinkOutOfTheDrive) {
  fs::path outside = root / "outside";
  fs::path drive = root / "drive";
  fs::create_directories(outside);
  fs::create_directories(drive);
  touch("outside/victim.txt");
  // The target is relative to the link's own directory, so UP leads to root/outside: beyond the
  // drive, but still inside the directory the destructor removes.
  fs::create_symlink("../outside", drive / "UP");
  EXPECT_EQ(runIn(drive, {"/C", "DEL UP\\*.TXT"}), 1);
  EXPECT_TRUE(exists("outside/victim.txt"));
  EXPECT_EQ(runIn(drive, {"/C", "DEL UP\\VICTIM.TXT"}), 1);
  EXPECT_TRUE(exists("outside/victim.txt"));
  // A false condition would give 0, as for a missing file; status 1 means the path through the
  // link is an error.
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
    // Removing an absent file is not an error, so this works whether or not the previous row
    // created x.dat.
    fs::remove(root / "x.dat");
    if (c.fileThere) touch("x.dat");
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
  // No row creates a file, so "IF EXIST X.DAT DIR" gives 0: its condition is false and the unknown
  // DIR is never reached, though DIR alone gives 1.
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
  // The pieces are joined with one blank between them, and the switch is accepted in lower case
  // too.
  EXPECT_EQ(runIn(root, {"/c", "ECHO", "two", "words"}), 0);
  EXPECT_EQ(output, "two words\r\n");
  touch("a.txt");
  // Without "/C" the words are not run as a command: the status is 0, nothing is printed and a.txt
  // survives.
  EXPECT_EQ(runIn(root, {"DEL", "A.TXT"}), 0);
  EXPECT_EQ(output, "");
  EXPECT_TRUE(exists("a.txt"));
}

}  // namespace
}  // namespace tw
