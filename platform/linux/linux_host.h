// The Linux host: the controlling terminal, the keyboard behind it, standard handles, files in
// the start directory, printers and child programs.
#pragma once

#include "platform/host.h"
#include "platform/linux/linux_control.h"
#include "platform/linux/linux_files.h"
#include "platform/linux/linux_handles.h"
#include "platform/linux/linux_keyboard.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/linux_terminal.h"

namespace tw {

// The services in the order they depend on each other: the terminal first, so that its modes
// are taken and its signal handlers installed before anything else can fail.
class LinuxHost : public Host {
 public:
  // `startDirectory` is a descriptor on the start directory that stays open for the process's
  // life (the directory lock's), or -1.
  explicit LinuxHost(int startDirectory = -1) : startDirectory_(startDirectory) {
    // A child's output belongs on the terminal only when the screen's does.
    terminal_.setOutputIsTerminal(handles_.outputIsConsole());
    // The terminal holds a frame back while the input that follows is already at hand.
    terminal_.setInputWaiting([this] {
      return handles_.inputIsConsole() ? keyboard_.keysWaiting() : handles_.inputWaiting();
    });
    // A wait that is about to block draws that frame first.
    control_.setPendingFrameDraw([this] { terminal_.drawPendingFrame(); });
  }
  // Puts the terminal back, then says on standard error what the screen could not.
  ~LinuxHost() override;
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  Platform& platform() override { return platform_; }
  int endStatus(int status) override;
  // Whether the run needs a terminal and has none, so that it must not start.
  bool terminalRefused() const { return terminal_.refused(); }
  // A line for standard error once the program has ended (see LinuxControl::tellAtEnd).
  void tellAtEnd(std::string line) { control_.tellAtEnd(std::move(line)); }

 private:
  int startDirectory_;  // drive C:'s directory, held open by the directory lock; or -1
  LinuxTerminal terminal_;
  LinuxControl control_;
  LinuxKeyboard keyboard_{terminal_, control_};
  LinuxHandles handles_{control_};
  // A child shares standard input: what was read ahead but not taken goes back before it starts,
  // and it may read the terminal, so the answers owed to the program come first. A printer that
  // is the program's own terminal has written over the screen. A failed spooler says why at the
  // end.
  LinuxFiles files_{{},
                    [this] {
                      terminal_.awaitAnswers();
                      handles_.giveBackUnreadInput();
                    },
                    [this](int fd) { terminal_.writtenOverBy(fd); },
                    [this](std::string line) { control_.tellAtEnd(std::move(line)); },
                    startDirectory_};
  LinuxProcess process_{terminal_, [this] { handles_.giveBackUnreadInput(); },
                        [this](std::string line) { control_.tellAtEnd(std::move(line)); }};
  Platform platform_{terminal_, keyboard_, handles_, control_, files_, process_};
};

}  // namespace tw
