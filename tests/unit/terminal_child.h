// A child process on a pseudo-terminal of its own, for the tests of the host's terminal and
// keyboard: the child reports through a pipe and is told to go on through another.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <functional>
#include <string>

namespace tw {

// A child process on a pseudo-terminal of its own, with a pipe it reports on and one it may be
// told to go on through.
struct TerminalChild {
  pid_t pid = -1;
  int master = -1;   // the terminal's other side
  int reports = -1;  // read: what the child reports
  int go = -1;       // written: a byte lets the child go on
};

// Starts `body(report, go)` in a child whose controlling terminal is a new pseudo-terminal (of
// `size`, where given); the body writes its reports to `report`, may read from `go`, and ends
// the child itself. A child that hangs is ended by an alarm instead of the test run.
inline void startOnTerminal(TerminalChild& child, const winsize* size,
                            const std::function<void(int report, int go)>& body) {
  int slave = -1;
  ASSERT_EQ(openpty(&child.master, &slave, nullptr, nullptr, size), 0);
  int report[2], go[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(go), 0);
  child.pid = fork();
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    close(child.master);
    close(report[0]);
    close(go[1]);
    if (login_tty(slave) != 0) _exit(126);
    alarm(10);
    body(report[1], go[0]);
    _exit(0);
  }
  close(slave);
  close(report[1]);
  close(go[0]);
  child.reports = report[0];
  child.go = go[1];
}

// What the child reports until it closes its side, with what it sends the terminal meanwhile
// read away (the modes it sets), once it has ended; it must end with status 0.
inline std::string reportsToTheEnd(TerminalChild& child) {
  std::string results;
  for (;;) {
    pollfd watch[2] = {{child.master, POLLIN, 0}, {child.reports, POLLIN, 0}};
    if (poll(watch, 2, 5000) <= 0) break;
    char buffer[256];
    if (watch[0].revents & POLLIN) {
      if (read(child.master, buffer, sizeof buffer) <= 0) watch[0].fd = -1;
    }
    if (watch[1].revents & (POLLIN | POLLHUP)) {
      ssize_t got = read(child.reports, buffer, sizeof buffer);
      if (got <= 0) break;
      results.append(buffer, static_cast<size_t>(got));
    }
  }
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.master);
  close(child.reports);
  close(child.go);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return results;
}

// Reads what the terminal sends until `wanted` is among it; `shown`, where given, gets all read.
inline void readUntil(int master, const std::string& wanted, std::string* shown = nullptr) {
  std::string read_;
  std::string& all = shown != nullptr ? *shown : read_;
  while (all.find(wanted) == std::string::npos) {
    pollfd watch{master, POLLIN, 0};
    ASSERT_GT(poll(&watch, 1, 5000), 0) << all;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    ASSERT_GT(got, 0);
    all.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace tw
