// The terminfo reader against the system's terminal library (libtinfo), which reads the same
// compiled descriptions: every entry of this machine's database, and descriptions made by tic
// for the cases the database may lack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/terminfo.h"

// Declared by hand: <term.h> defines macros such as `lines` and `columns` that break C++ code.
extern "C" {
struct term;
int setupterm(const char* term, int fildes, int* errret);
char* tigetstr(const char* capname);
int tigetflag(const char* capname);
extern struct term* cur_term;
int del_curterm(struct term* oterm);
}

namespace tw {
namespace {

namespace fs = std::filesystem;

// What the terminal library makes of terminal `name`, found the way it finds it.
TerminfoEntry libraryEntry(const std::string& name) {
  TerminfoEntry entry;
  int error = 0;
  if (setupterm(name.c_str(), STDIN_FILENO, &error) != 0) {
    // A description the library finds but will not use (a hard-copy or generic terminal) is
    // still loaded as the current one.
    if (cur_term != nullptr) del_curterm(cur_term);
    return entry;
  }
  auto text = [](const char* capability) -> const char* {
    char* value = tigetstr(capability);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
  };
  for (const TerminfoKey& key : terminfoKeys()) {
    if (const char* value = text(key.name)) entry.keyStrings.push_back({value, {0, key.scan}});
  }
  entry.backColourErase = tigetflag("bce") == 1;
  if (const char* value = text("smkx")) entry.keypadTransmit = value;
  if (const char* value = text("rmkx")) entry.keypadLocal = value;
  del_curterm(cur_term);
  return entry;
}

void expectSameEntry(const TerminfoEntry& read, const TerminfoEntry& library) {
  ASSERT_EQ(read.keyStrings.size(), library.keyStrings.size());
  for (size_t i = 0; i < read.keyStrings.size(); ++i) {
    EXPECT_EQ(read.keyStrings[i].bytes, library.keyStrings[i].bytes) << "key " << i;
    EXPECT_EQ(read.keyStrings[i].key.scan, library.keyStrings[i].key.scan) << "key " << i;
  }
  EXPECT_EQ(read.backColourErase, library.backColourErase);
  EXPECT_EQ(read.keypadTransmit, library.keypadTransmit);
  EXPECT_EQ(read.keypadLocal, library.keypadLocal);
}

class TerminfoTest : public testing::Test {
 protected:
  void SetUp() override {
    // Only the directories a test names are searched, by the library as by the reader.
    home_ = fs::temp_directory_path() / ("tw-terminfo-" + std::to_string(getpid()));
    fs::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    unsetenv("TERMINFO");
    unsetenv("TERMINFO_DIRS");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // Compiles `source` with tic into `directory`, user-defined capabilities kept.
  static void compile(const fs::path& directory, const std::string& source) {
    fs::path file = directory / "entry.ti";
    std::ofstream(file) << source;
    std::string tic = "tic -x -o '";
    tic.append(directory.string()).append("' '").append(file.string()).append("' 2>/dev/null");
    ASSERT_EQ(std::system(tic.c_str()), 0) << source;
  }

  fs::path home_;
};

TEST_F(TerminfoTest, EveryEntryOfTheSystemReadsAsTheLibraryReadsIt) {
  std::vector<std::string> system = terminfoDirectories(nullptr, nullptr, nullptr);
  std::set<std::string> names;
  for (const std::string& directory : system) {
    std::error_code missing;
    for (const auto& file : fs::recursive_directory_iterator(directory, missing)) {
      if (file.is_regular_file()) names.insert(file.path().filename().string());
    }
  }
  // The database of a Debian system with its extra entries installed holds well over this.
  constexpr size_t fewestEntries = 100;
  ASSERT_GE(names.size(), fewestEntries);
  size_t withKeys = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TerminfoEntry read = readTerminfo(name, system);
    expectSameEntry(read, libraryEntry(name));
    if (!read.keyStrings.empty()) ++withKeys;
  }
  // Not a database of empty answers: most entries declare keys.
  EXPECT_GT(withKeys, names.size() / 2);
}

// Descriptions the database may not hold: cancelled capabilities, numbers of 32 bits, flags that
// rule the entry out, user-defined strings before and after the ones read.
TEST_F(TerminfoTest, DescriptionsMadeByTicReadAsTheLibraryReadsThem) {
  struct Case {
    const char* name;
    std::string body;
    bool hasEntry;
  };
  // More user-defined strings than the usual size holds, with keys after them.
  std::string large;
  constexpr int fillerStrings = 300;
  for (int i = 0; i < fillerStrings; ++i)
    large.append("Q").append(std::to_string(i)).append("=").append(30, 'x').append(", ");
  large += "kNXT5=\\E[6;5~, kcuu1=\\EOA, use=xterm-256color,";
  const Case cases[] = {
      {"tw-plain", "kcuu1=\\EOA, smkx=\\E[?1h, rmkx=\\E[?1l, bce,", true},
      {"tw-cancelled", "kcuu1@, kLFT5@, bce@, use=xterm-256color,", true},
      {"tw-long-numbers", "colors#16777216, pairs#65536, kLFT5=\\E[5D, kf12=\\E[24~,", true},
      {"tw-user-strings", "Aa=x, kLFT5=\\E[1;5D, Zz=yy, XT, Nn#3, kNXT5=\\E[6;5~,", true},
      {"tw-only-user", "kHOM5=\\E[1;5H,", true},
      {"tw-hard-copy", "hc, kcuu1=\\EOA,", false},
      {"tw-generic", "gn, kcuu1=\\EOA,", false},
      {"tw-large", large, true},
  };
  fs::path directory = home_ / "compiled";
  fs::create_directories(directory);
  setenv("TERMINFO", directory.c_str(), 1);
  std::vector<std::string> only = {directory.string()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    compile(directory, std::string(c.name) + "|test entry,\n\t" + c.body + "\n");
    TerminfoEntry read = readTerminfo(c.name, only);
    expectSameEntry(read, libraryEntry(c.name));
    EXPECT_EQ(!read.keyStrings.empty(), c.hasEntry);
  }
  EXPECT_GT(fs::file_size(directory / "t" / "tw-large"), usualTerminfoSize);
}

TEST_F(TerminfoTest, DamagedDescriptionsGiveNoEntryAndReadNothingOutside) {
  fs::path directory = home_ / "compiled";
  fs::create_directories(directory);
  compile(directory, "tw-whole|test entry,\n\tkcuu1=\\EOA, kLFT5=\\E[1;5D, use=xterm-256color,\n");
  std::ifstream file(directory / "t" / "tw-whole", std::ios::binary);
  std::string whole((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::optional<TerminfoEntry> full = parseTerminfo(whole);
  ASSERT_TRUE(full.has_value());
  auto hasCtrlLeft = [](const TerminfoEntry& entry) {
    return std::any_of(entry.keyStrings.begin(), entry.keyStrings.end(),
                       [](const KeyString& key) { return key.key.scan == ScanCode::ctrlLeft; });
  };
  ASSERT_TRUE(hasCtrlLeft(*full));
  // Every cut: none while the standard part is short of its header's sizes, then the standard
  // part alone while the user-defined part is cut; never a read past the bytes (the sanitized
  // build checks that).
  std::optional<size_t> firstWhole;
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::optional<TerminfoEntry> read = parseTerminfo(std::string_view(whole).substr(0, cut));
    if (!firstWhole && read) firstWhole = cut;
    if (!firstWhole) continue;
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->keypadTransmit, full->keypadTransmit);
    EXPECT_EQ(read->backColourErase, full->backColourErase);
    EXPECT_FALSE(hasCtrlLeft(*read));
  }
  constexpr size_t headerSize = 12;
  ASSERT_TRUE(firstWhole.has_value());
  EXPECT_GT(*firstWhole, headerSize);
  std::string wrongMagic = whole;
  wrongMagic[0] ^= 1;
  EXPECT_FALSE(parseTerminfo(wrongMagic).has_value());
}

TEST_F(TerminfoTest, TheSearchFollowsTheLibrarysOrder) {
  std::vector<std::string> system = terminfoDirectories(nullptr, nullptr, nullptr);
  ASSERT_GE(system.size(), 2u);
  struct Case {
    const char* terminfo;
    const char* home;
    const char* terminfoDirs;
    std::vector<std::string> first;  // what comes before the system's directories
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, {}},
      {"/t", "/h", nullptr, {"/t", "/h/.terminfo"}},
      {nullptr, "", "/a:/b", {"/a", "/b"}},
      {"/t", nullptr, "/a::/t", {"/t", "/a", system[0]}},
      {nullptr, "/h", ":", {"/h/.terminfo", system[0]}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = c.first;
    for (const std::string& directory : system) {
      if (std::find(expected.begin(), expected.end(), directory) == expected.end())
        expected.push_back(directory);
    }
    EXPECT_EQ(terminfoDirectories(c.terminfo, c.home, c.terminfoDirs), expected)
        << (c.terminfoDirs ? c.terminfoDirs : "(no TERMINFO_DIRS)");
  }

  // The library agrees: an entry only in a directory of TERMINFO_DIRS is found after an
  // empty $TERMINFO, and the first directory that holds a name wins.
  fs::path empty = home_ / "empty", first = home_ / "first", second = home_ / "second";
  for (const fs::path& directory : {empty, first, second}) fs::create_directories(directory);
  compile(first, "tw-twice|first,\n\tkcuu1=\\E[1A,\n");
  compile(second, "tw-twice|second,\n\tkcuu1=\\E[2A, bce,\n");
  compile(second, "tw-second|second only,\n\tkcud1=\\E[2B,\n");
  std::string list = first.string() + ":" + second.string();
  setenv("TERMINFO", empty.c_str(), 1);
  setenv("TERMINFO_DIRS", list.c_str(), 1);
  std::vector<std::string> directories =
      terminfoDirectories(empty.c_str(), home_.c_str(), list.c_str());
  for (const char* name : {"tw-twice", "tw-second", "xterm-256color"}) {
    SCOPED_TRACE(name);
    TerminfoEntry read = readTerminfo(name, directories);
    expectSameEntry(read, libraryEntry(name));
    EXPECT_FALSE(read.keyStrings.empty());
  }
  ASSERT_EQ(readTerminfo("tw-twice", directories).keyStrings.size(), 1u);
  EXPECT_EQ(readTerminfo("tw-twice", directories).keyStrings[0].bytes, "\x1b[1A");
  for (const char* name : {"", ".", "..", "x/../xterm", "no-such-terminal"}) {
    EXPECT_TRUE(readTerminfo(name, directories).keyStrings.empty()) << name;
  }
}

}  // namespace
}  // namespace tw
