// The batch host: the program as a filter, keys from standard input and the screen's text to
// standard output, nothing drawn and no keyboard. Drive C: is in memory (the work file lives
// for the run and is deleted at both ends anyway); the printers print on standard error, where
// a hard copy can be seen or redirected apart from the screen's text. No signal is taken over:
// an interrupt ends the program at once, as it ends any filter, and leaves no file behind.
#include <chrono>
#include <iostream>
#include <thread>

#include "platform/host.h"
#include "platform/kit/memory_drive.h"
#include "platform/kit/no_child_processes.h"
#include "platform/kit/stream_handles.h"

namespace tw {

namespace {

// No screen: the program's output is standard output's text.
class NoScreen : public TerminalService {
 public:
  void present(const ScreenImage&, const ScreenChanges&) override {}
  void bell() override {}
  std::pair<int, int> startCursor() override { return {1, 1}; }
};

// No keyboard: every key the program takes is a byte of standard input.
class NoKeyboard : public KeyboardService {
 public:
  KeyWait peekKey() override { return {WaitEnd::nothing, {}}; }
  KeyWait readKey() override { return {WaitEnd::endOfInput, {}}; }
  void flushKeys() override {}
};

// The pause, with nothing from outside to cut it short.
class PlainControl : public ProgramControl {
 public:
  WaitEnd pause(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return WaitEnd::ready;
  }
  void acceptStopRequest() override {}
};

// Every printer prints on standard error, each byte as it is sent.
class ErrorStreamPrinters : public PrinterSink {
 public:
  HostStatus print(int, std::string_view bytes) override {
    std::streamsize count = static_cast<std::streamsize>(bytes.size());
    if (std::cerr.rdbuf()->sputn(bytes.data(), count) != count) return failed();
    return {};
  }
  // The hard copy is written out whole by the printer's close.
  HostStatus finishPrinting(int, std::string_view) override {
    return std::cerr.rdbuf()->pubsync() == 0 ? HostStatus{} : failed();
  }

 private:
  // A standard error that takes nothing is a printer that failed.
  static HostStatus failed() { return printerFailure(critical::generalFailure); }
};

class BatchHost : public Host {
 public:
  Platform& platform() override { return platform_; }
  // Standard output's last text goes out; if it took nothing, standard error says so once and
  // the status says the run failed.
  int endStatus(int status) override {
    handles_.flushOutput();
    if (!handles_.outputFailed()) return status;
    std::cerr << "tallywise: " << outputFailureNotice << std::endl;
    return status == 0 ? 1 : status;
  }

 private:
  NoScreen screen_;
  NoKeyboard keyboard_;
  StreamHandles handles_{*std::cin.rdbuf(), *std::cout.rdbuf()};
  PlainControl control_;
  ErrorStreamPrinters printers_;
  MemoryDrive drive_{printers_};
  NoChildProcesses process_;
  Platform platform_{screen_, keyboard_, handles_, control_, drive_, process_};
};

}  // namespace

std::unique_ptr<Host> makeHost() {
  // The standard streams go without the C library's, read and written a buffer at a time. It
  // gives them other buffers, so it comes before the host takes them.
  std::ios_base::sync_with_stdio(false);
  return std::make_unique<BatchHost>();
}

}  // namespace tw
