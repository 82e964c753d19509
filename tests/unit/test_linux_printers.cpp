// The printers of the Linux host: TALLYWISE_LPTn as a file, a spooler command or a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/linux_printers.h"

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
  LinuxPrinters printers;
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
  // A file in a directory that does not exist cannot be opened either.
  handle = open((directory / "none" / "printer.txt").string());
  expectCritical(write(handle, "x").status, 2);
  printers.close(handle);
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
  if (std::ofstream(file, std::ios::app).is_open()) GTEST_SKIP() << "permissions do not apply";
  int handle = open(file.string());
  HostStatus status = write(handle, "x").status;
  EXPECT_EQ(status.failure, HostFailure::critical);
  EXPECT_TRUE(status.critical.sharingViolation);
  printers.close(handle);
}

TEST_F(LinuxPrintersTest, HandlesThatAreNoPrintersAreRefused) {
  EXPECT_FALSE(printers.owns(3));
  EXPECT_EQ(printers.close(3).failure, HostFailure::other);
}

}  // namespace
}  // namespace tw
