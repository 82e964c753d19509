// The calls one listing of 60 amounts makes for the spool file, beside the ones it must make:
// the open (or create, close and open again), the device information, one truncation, one
// write per 512 bytes and one close. Counts the file-service calls itself, and the host's system
// calls on the spool file and its directory with `strace -c` when strace is installed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/checkbook_state.h"
#include "platform/kit/console_handles.h"
#include "platform/kit/no_child_processes.h"
#include "platform/linux/linux_files.h"

namespace {

namespace fs = std::filesystem;
using namespace tw;

// A console that shows nothing and always has a key waiting, so the listing's pauses pass.
class NullTerminal : public TerminalService {
 public:
  void present(const ScreenImage&, const ScreenChanges&) override {}
  void bell() override {}
  std::pair<int, int> startCursor() override { return {1, 1}; }
};

class KeyAlwaysWaiting : public KeyboardService {
 public:
  KeyWait peekKey() override { return {WaitEnd::ready, KeyWord{13, ScanCode::enter}}; }
  KeyWait readKey() override { return {WaitEnd::ready, KeyWord{13, ScanCode::enter}}; }
  void flushKeys() override {}
};

class PlainExit : public ProgramControl {
 public:
  WaitEnd pause(int) override { return WaitEnd::ready; }
  void acceptStopRequest() override {}
};

// The real file service, with every call counted.
class CountingFiles : public FileService {
 public:
  explicit CountingFiles(const std::string& root) : host(root) {}

  char currentDrive() override {
    ++calls["current drive"];
    return host.currentDrive();
  }
  std::optional<std::string> currentDirectory(char drive) override {
    ++calls["current directory"];
    return host.currentDirectory(drive);
  }
  OpenResult openFile(const std::string& path, bool forWriting) override {
    ++calls["open"];
    return host.openFile(path, forWriting);
  }
  OpenResult createFile(const std::string& path) override {
    ++calls["create"];
    return host.createFile(path);
  }
  TransferResult readFile(int handle, uint8_t* buffer, size_t count) override {
    ++calls["read"];
    return host.readFile(handle, buffer, count);
  }
  TransferResult writeFile(int handle, const uint8_t* bytes, size_t count) override {
    ++calls[count == 0 ? "write of 0 bytes (truncation)" : "write"];
    if (count > 0) writes.push_back(count);
    return host.writeFile(handle, bytes, count);
  }
  HostStatus closeFile(int handle) override {
    ++calls["close"];
    return host.closeFile(handle);
  }
  bool isCharacterDevice(int handle) override {
    ++calls["device information"];
    return host.isCharacterDevice(handle);
  }
  HostStatus setRawMode(int handle) override {
    ++calls["raw mode"];
    return host.setRawMode(handle);
  }
  std::optional<FileIdentity> identify(int handle) override { return host.identify(handle); }
  HostStatus findFile(const std::string& path) override {
    ++calls["find"];
    return host.findFile(path);
  }
  HostStatus removeFile(const std::string& path) override {
    ++calls["remove"];
    return host.removeFile(path);
  }
  FileNames listFiles(const std::string& directory) override {
    ++calls["list"];
    return host.listFiles(directory);
  }

  LinuxFiles host;
  std::map<std::string, int> calls;
  std::vector<size_t> writes;
};

// One pass's listing of 60 amounts into the spool file in `directory`, closed as the hard copy
// closes it.
void listSixtyAmounts(CountingFiles& files) {
  NullTerminal terminal;
  KeyAlwaysWaiting keyboard;
  ConsoleHandles handles;
  PlainExit control;
  NoChildProcesses process;
  Platform platform{terminal, keyboard, handles, control, files, process};
  Program program(platform);
  std::mt19937 random(60);
  std::uniform_int_distribution<int> cents(-50000, 50000);
  program.state.balance = 1000;
  program.state.entryCount = 60;
  for (int i = 1; i <= 60; ++i) {
    int value = cents(random);
    program.state.amounts[i] = static_cast<float>((value == 0 ? 1 : value) / 100.0);
  }
  listTransactions(program);
  program.channels.closeChannel({1});
}

void printFigures(const CountingFiles& files, const fs::path& spool) {
  size_t bytes = fs::file_size(spool);
  std::printf("spool file: %zu bytes (60 lines)\n", bytes);
  std::printf("file-service calls:\n");
  for (const auto& [name, count] : files.calls) std::printf("  %-32s %d\n", name.c_str(), count);
  std::printf("  write sizes:");
  for (size_t size : files.writes) std::printf(" %zu", size);
  std::printf(
      "\nprescribed: open (or create, close, open), device information, 1 truncation, "
      "%zu writes (one per 512 bytes), 1 close\n",
      (bytes + 511) / 512);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--pass") {
    CountingFiles files(argv[2]);
    listSixtyAmounts(files);
    return 0;
  }
  std::random_device seed;
  fs::path directory = fs::temp_directory_path() / ("tw-bench-spool-" + std::to_string(seed()));
  fs::create_directories(directory);

  CountingFiles files(directory.string());
  listSixtyAmounts(files);
  printFigures(files, directory / spoolFileName);

  // The same pass again in a fresh directory, under strace, counting only the system calls
  // that touch the spool file or the directory it is looked up in.
  if (std::system("command -v strace >/dev/null 2>&1") == 0) {
    fs::path fresh = directory / "STRACE";
    fs::create_directories(fresh);
    fs::path report = directory / "strace.txt";
    std::string command = "strace -f -qq -c -o '" + report.string() + "' -P '" +
                          (fresh / spoolFileName).string() + "' -P '" + fresh.string() + "' '" +
                          fs::read_symlink("/proc/self/exe").string() + "' --pass '" +
                          fresh.string() + "'";
    if (std::system(command.c_str()) == 0) {
      std::printf("\nhost system calls on the spool file and its directory (strace -c):\n");
      std::fflush(stdout);
      if (std::system(("cat '" + report.string() + "'").c_str()) != 0)
        std::printf("(strace's report could not be shown)\n");
    } else {
      std::printf("\nstrace could not trace here; host system calls not counted\n");
    }
  } else {
    std::printf("\nstrace is not installed; host system calls not counted\n");
  }
  std::error_code ignored;
  fs::remove_all(directory, ignored);
  return 0;
}
