// The kit's standard handles over byte streams: line ends of other systems given to the program
// as the PC's, output written out before a read would wait for input, and output that fails
// ending the run once.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kit/stream_handles.h"

namespace tw {
namespace {

// Input that arrives in chunks, as through a pipe: a read past what has arrived waits for the
// next chunk, and the test notes what the output had delivered by then.
class ChunkedInput : public std::streambuf {
 public:
  ChunkedInput(std::vector<std::string> arriving, const std::string& delivered)
      : arriving_(arriving.begin(), arriving.end()), delivered_(delivered) {}

  std::vector<std::string> deliveredAtEachWait;  // the output's bytes when each chunk was read

 protected:
  int_type underflow() override {
    if (arriving_.empty()) return traits_type::eof();
    deliveredAtEachWait.push_back(delivered_);
    current_ = arriving_.front();
    arriving_.pop_front();
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(current_[0]);
  }
  // Nothing beyond the chunk at hand comes without a wait.
  std::streamsize showmanyc() override { return 0; }

 private:
  std::deque<std::string> arriving_;
  std::string current_;
  const std::string& delivered_;
};

// Output held in a buffer of its own until it is flushed or the buffer fills; a failing one
// takes nothing.
class HeldOutput : public std::streambuf {
 public:
  explicit HeldOutput(bool failing = false) : failing_(failing) { setp(held_, held_ + kRoom); }

  std::string delivered;  // what has gone out

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    if (failing_) return -1;
    delivered.append(pbase(), pptr());
    setp(held_, held_ + kRoom);
    return 0;
  }

 private:
  static constexpr int kRoom = 8;
  char held_[kRoom];
  bool failing_;
};

// Every byte the handles give until the input ends.
std::string readAll(StreamHandles& handles) {
  std::string bytes;
  for (ByteWait read = handles.readInputByte(); read.end == WaitEnd::ready;
       read = handles.readInputByte())
    bytes += static_cast<char>(read.byte);
  return bytes;
}

// LF alone and CR LF both end a line as CR; a CR alone is one too, and what is not a line end
// passes unchanged, also where a pair is split between two chunks.
TEST(StreamHandles, LineEndsReachTheProgramAsCarriageReturns) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string delivered;
  } cases[] = {
      {"LF", {"k100\n50\n"}, "k100\r50\r"},
      {"CR LF", {"k100\r\n50\r\n"}, "k100\r50\r"},
      {"CR alone", {"k\r1"}, "k\r1"},
      {"empty lines", {"\n\n\r\n\r\n"}, "\r\r\r\r"},
      {"CR before CR LF", {"\r\r\n"}, "\r\r"},
      {"LF before CR LF", {"\n\r\n"}, "\r\r"},
      {"LF CR", {"A\n\rB"}, "A\r\rB"},
      {"CR LF split between chunks", {"A\r", "\nB"}, "A\rB"},
      {"control bytes and code page bytes",
       {std::string("\t\x1b\x00\xe9", 4)},
       std::string("\t\x1b\x00\xe9", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldOutput output;
    ChunkedInput input(c.chunks, output.delivered);
    StreamHandles handles(input, output);
    EXPECT_FALSE(handles.inputIsConsole());
    EXPECT_FALSE(handles.outputIsConsole());
    EXPECT_EQ(readAll(handles), c.delivered);
    EXPECT_EQ(handles.readInputByte().end, WaitEnd::endOfInput);  // and it stays ended
  }
}

// Whoever feeds the input sees what the program wrote before the program waits for more; what
// is written while input is at hand waits in the output's buffer.
TEST(StreamHandles, OutputGoesOutBeforeAReadWaits) {
  HeldOutput output;
  ChunkedInput input({"ab", "c"}, output.delivered);
  StreamHandles handles(input, output);
  const std::string prompt = "Answer: ";
  handles.writeOutput(reinterpret_cast<const uint8_t*>(prompt.data()), prompt.size());
  EXPECT_EQ(handles.readInputByte().byte, 'a');
  handles.writeOutput(reinterpret_cast<const uint8_t*>("x"), 1);
  EXPECT_EQ(handles.readInputByte().byte, 'b');
  EXPECT_EQ(output.delivered, prompt);
  EXPECT_EQ(handles.readInputByte().byte, 'c');
  EXPECT_EQ(input.deliveredAtEachWait, (std::vector<std::string>{prompt, prompt + "x"}));
  handles.writeOutput(reinterpret_cast<const uint8_t*>("y"), 1);
  EXPECT_EQ(handles.flushOutput(), WaitEnd::ready);
  EXPECT_EQ(output.delivered, prompt + "xy");
  EXPECT_FALSE(handles.outputFailed());
}

// Output that takes nothing asks once for the run's end, whether the write or the flush before
// a read finds it; nothing more is tried, and the failure stays known for the status.
TEST(StreamHandles, FailingOutputAsksOnceForTheEnd) {
  const std::string line(16, 'x');
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
  {
    HeldOutput output(true);
    std::stringbuf input("k");
    StreamHandles handles(input, output);
    EXPECT_EQ(handles.writeOutput(bytes, line.size()), WaitEnd::stopRequested);
    EXPECT_EQ(handles.writeOutput(bytes, line.size()), WaitEnd::ready);
    EXPECT_EQ(handles.flushOutput(), WaitEnd::ready);
    EXPECT_TRUE(handles.outputFailed());
  }
  {
    HeldOutput output(true);
    ChunkedInput input({"k"}, output.delivered);
    StreamHandles handles(input, output);
    EXPECT_EQ(handles.writeOutput(bytes, 1), WaitEnd::ready);  // held, not yet written
    EXPECT_EQ(handles.readInputByte().end, WaitEnd::stopRequested);
    ByteWait next = handles.readInputByte();
    EXPECT_EQ(next.end, WaitEnd::ready);
    EXPECT_EQ(next.byte, 'k');
    EXPECT_TRUE(handles.outputFailed());
  }
}

}  // namespace
}  // namespace tw
