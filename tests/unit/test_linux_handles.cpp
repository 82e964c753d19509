// The standard handles of the Linux host on real descriptors: redirected input read in blocks
// with its line ends adapted across block edges, input read ahead given back to a seekable file
// before a child starts, and output held until it is flushed. Each case runs in a child process
// of its own session, so the host finds no controlling terminal to take.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "platform/linux/linux_control.h"
#include "platform/linux/linux_handles.h"
#include "platform/linux/linux_terminal.h"
#include "platform/linux/signals.h"

namespace tw {
namespace {

// Runs `body` in a child without a controlling terminal and gives back the text it returned.
std::string inChild(const std::function<std::string()>& body) {
  int result[2];
  if (pipe(result) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(result[0]);
    setsid();
    std::string text = body();
    size_t done = 0;
    while (done < text.size()) {
      ssize_t wrote = write(result[1], text.data() + done, text.size() - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    _exit(0);
  }
  close(result[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(result[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  close(result[0]);
  waitpid(pid, nullptr, 0);
  return text;
}

// A file holding `bytes`, opened for reading at its start.
int fileHolding(const std::string& bytes) {
  char name[] = "/tmp/tw-handles-XXXXXX";
  int fd = mkstemp(name);
  unlink(name);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    return -1;
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Everything LinuxHandles delivers from `input` until the end of input.
std::string readToEnd(LinuxHandles& handles) {
  std::string delivered;
  for (ByteWait read; (read = handles.readInputByte()).end == WaitEnd::ready;)
    delivered += static_cast<char>(read.byte);
  return delivered;
}

TEST(LinuxHandles, LineEndsAreAdaptedAcrossTheEdgesOfBlocks) {
  // A CR LF pair split by the edge of the first block, lone LFs, and a CR that ends the input.
  std::string input(LinuxHandles::inputBlockSize - 1, 'x');
  input += "\r\nab\ncd\r\r\nef\n\n" + std::string(LinuxHandles::inputBlockSize, 'y') + "\r";
  std::string expected(LinuxHandles::inputBlockSize - 1, 'x');
  expected += "\rab\rcd\r\ref\r\r" + std::string(LinuxHandles::inputBlockSize, 'y') + "\r";
  std::string delivered = inChild([&input] {
    LinuxTerminal terminal;
    LinuxControl control;
    LinuxHandles handles(control, fileHolding(input), open("/dev/null", O_WRONLY));
    return readToEnd(handles);
  });
  EXPECT_EQ(delivered.size(), expected.size());
  EXPECT_TRUE(delivered == expected);
}

// Everything LinuxHandles delivers from `input` taken in spans of at most `most` bytes, and a
// byte at a time where no span comes; "|" marks where each span ended.
std::string readInSpans(LinuxHandles& handles, size_t most, bool marked) {
  std::string delivered;
  std::string span(most, '\0');
  for (;;) {
    size_t count = handles.readInputSpan(reinterpret_cast<uint8_t*>(span.data()), most);
    if (count > 0) {
      delivered.append(span, 0, count);
      if (marked) delivered += '|';
      continue;
    }
    ByteWait read = handles.readInputByte();
    if (read.end != WaitEnd::ready) return delivered;
    delivered += static_cast<char>(read.byte);
  }
}

TEST(LinuxHandles, SpansDeliverWhatBytesDeliverAndALineComesInOne) {
  const std::string beforeEdge(LinuxHandles::inputBlockSize - 1, 'x');
  const std::string inputs[] = {
      "12.34\n5\n",
      "12.34\r\n5\r\n",
      "a\rb\r\r",
      "\r\n\r\n\n\n",
      "x\by\tz\n\x1b\n",
      "\xfd\x80 \n",
      beforeEdge + "\r\nab\n",
      beforeEdge + "\n\r\n",
      std::string(600, 'q') + "\n",
  };
  for (const std::string& input : inputs)
    for (size_t most : {size_t{1}, size_t{2}, size_t{7}, size_t{256}}) {
      SCOPED_TRACE(testing::Message() << input.substr(0, 12) << " in " << most << "s");
      std::string delivered = inChild([&] {
        LinuxTerminal terminal;
        LinuxControl control;
        LinuxHandles bytes(control, fileHolding(input), open("/dev/null", O_WRONLY));
        LinuxHandles spans(control, fileHolding(input), open("/dev/null", O_WRONLY));
        std::string one = readToEnd(bytes);
        std::string other = readInSpans(spans, most, false);
        return one == other ? std::string("the same") : "bytes [" + one + "] spans [" + other + "]";
      });
      EXPECT_EQ(delivered, "the same");
    }
  // A typed line, its line end with it.
  std::string spans = inChild([] {
    LinuxTerminal terminal;
    LinuxControl control;
    LinuxHandles handles(control, fileHolding("12.34\r\n-5\n\n"), open("/dev/null", O_WRONLY));
    return readInSpans(handles, 256, true);
  });
  EXPECT_EQ(spans, "12.34\r|-5\r|\r|");
}

TEST(LinuxHandles, ASeekableInputIsGivenBackWhereTheProgramStopped) {
  // The program takes three bytes, a child reads two from the descriptor, the program goes on.
  std::string seen = inChild([] {
    LinuxTerminal terminal;
    LinuxControl control;
    int input = fileHolding("0123456789");
    LinuxHandles handles(control, input, open("/dev/null", O_WRONLY));
    std::string taken;
    for (int i = 0; i < 3; ++i) taken += static_cast<char>(handles.readInputByte().byte);
    handles.giveBackUnreadInput();
    char child[2] = {};
    if (read(input, child, 2) != 2) return std::string("child read failed");
    return taken + "|" + std::string(child, 2) + "|" + readToEnd(handles);
  });
  EXPECT_EQ(seen, "012|34|56789");
}

TEST(LinuxHandles, ReadAheadFromAPipeStaysWithTheProgram) {
  std::string seen = inChild([] {
    LinuxTerminal terminal;
    LinuxControl control;
    int ends[2];
    if (pipe(ends) != 0 || write(ends[1], "abcdef", 6) != 6) return std::string("pipe failed");
    close(ends[1]);
    LinuxHandles handles(control, ends[0], open("/dev/null", O_WRONLY));
    std::string taken(1, static_cast<char>(handles.readInputByte().byte));
    handles.giveBackUnreadInput();
    return taken + "|" + readToEnd(handles);
  });
  EXPECT_EQ(seen, "a|bcdef");
}

TEST(LinuxHandles, OutputWaitsForTheFlushAndKeepsItsOrder) {
  // Small pieces, a piece larger than the buffer, and a child's start, which flushes.
  std::string seen = inChild([] {
    LinuxTerminal terminal;
    LinuxControl control;
    char name[] = "/tmp/tw-handles-out-XXXXXX";
    int output = mkstemp(name);
    unlink(name);
    LinuxHandles handles(control, open("/dev/null", O_RDONLY), output);
    auto written = [output] { return static_cast<size_t>(lseek(output, 0, SEEK_END)); };
    std::string report;
    std::string large(LinuxHandles::outputBufferSize + 10, 'L');
    handles.writeOutput(reinterpret_cast<const uint8_t*>("abc"), 3);
    report += std::to_string(written()) + " ";
    handles.writeOutput(reinterpret_cast<const uint8_t*>(large.data()), large.size());
    report += std::to_string(written()) + " ";
    handles.writeOutput(reinterpret_cast<const uint8_t*>("de"), 2);
    handles.giveBackUnreadInput();
    report += std::to_string(written()) + " ";
    std::string contents(written(), '\0');
    if (pread(output, contents.data(), contents.size(), 0) < 0) return std::string("no read");
    return report + (contents == "abc" + large + "de" ? "in order" : "out of order");
  });
  size_t large = LinuxHandles::outputBufferSize + 10;
  EXPECT_EQ(seen, "0 " + std::to_string(3 + large) + " " + std::to_string(5 + large) + " in order");
}

// Standard output on a pipe that nobody reads, and redirected input that never comes: each wait
// answers a stop request instead of blocking for good, and the request stays pending.
TEST(LinuxHandles, WaitsOnStandardHandlesAnswerAStopRequest) {
  for (bool writing : {true, false}) {
    SCOPED_TRACE(writing ? "output nobody reads" : "input that never comes");
    std::string seen = inChild([writing] {
      LinuxTerminal terminal;  // the program's signal handlers
      alarm(10);               // a wait that blocks for good ends the child, and fails the case
      LinuxControl control;
      int output[2], input[2];
      if (pipe(output) != 0 || pipe(input) != 0) return std::string("pipe failed");
      LinuxHandles handles(control, input[0], output[1]);
      std::thread requester([] {
        std::this_thread::sleep_for(std::chrono::milliseconds{200});
        kill(getpid(), SIGTERM);
      });
      WaitEnd end;
      if (writing) {
        std::string large(4 * LinuxHandles::outputBufferSize, 'x');
        end = handles.writeOutput(reinterpret_cast<const uint8_t*>(large.data()), large.size());
      } else {
        end = handles.readInputByte().end;
      }
      requester.join();
      bool pending = control.pendingStopRequest() == WaitEnd::stopRequested;
      return std::string(end == WaitEnd::stopRequested ? "answered" : "not answered") +
             (pending ? " pending" : " taken");
    });
    EXPECT_EQ(seen, "answered pending");
  }
}

// Lines at hand that come in spans: a stop request that comes between two of them is answered at
// the next, however much input is left.
TEST(LinuxHandles, AStopRequestBetweenLinesAtHandIsAnsweredAtTheNext) {
  std::string seen = inChild([] {
    LinuxTerminal terminal;  // the program's signal handlers
    LinuxControl control;
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "12.34\n";
    LinuxHandles handles(control, fileHolding(lines), open("/dev/null", O_WRONLY));
    uint8_t span[16];
    handles.readInputSpan(span, sizeof span);  // the first block read, and nothing at hand yet
    ByteWait first = handles.readInputByte();
    size_t before = handles.readInputSpan(span, sizeof span);
    kill(getpid(), SIGTERM);
    size_t after = handles.readInputSpan(span, sizeof span);
    WaitEnd end = handles.readInputByte().end;
    return std::to_string(first.byte == '1') + " " + std::to_string(before) + " " +
           std::to_string(after) + (end == WaitEnd::stopRequested ? " answered" : " not answered");
  });
  EXPECT_EQ(seen, "1 5 0 answered");  // the rest of the first line: "2.34" and its line end
}

// Standard output that takes nothing: the failure is kept to be said once on standard error at
// the end, the run is asked to end as a stop request asks it, and it counts as failed.
TEST(LinuxHandles, AFailedWriteToStandardOutputIsSaidOnceAndFailsTheRun) {
  std::string seen = inChild([] {
    char name[] = "/tmp/tw-handles-err-XXXXXX";
    int said = mkstemp(name);
    unlink(name);
    dup2(said, 2);
    LinuxTerminal terminal;
    LinuxControl control;
    LinuxHandles handles(control, open("/dev/null", O_RDONLY), open("/dev/full", O_WRONLY));
    handles.writeOutput(reinterpret_cast<const uint8_t*>("abc"), 3);
    handles.flushOutput();
    bool asked = control.pendingStopRequest() == WaitEnd::stopRequested;
    handles.writeOutput(reinterpret_cast<const uint8_t*>("de"), 2);
    handles.flushOutput();
    control.writeEndNotices();
    control.writeEndNotices();
    std::string text(4096, '\0');
    ssize_t got = pread(said, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return std::string(asked ? "asked " : "not asked ") + (control.failed() ? "failed " : "") +
           text;
  });
  EXPECT_EQ(seen,
            "asked failed tallywise: cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace tw
