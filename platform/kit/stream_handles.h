// Standard input and output over byte streams (the C++ library's stream buffers), for a host
// whose program always runs redirected: neither handle is the console. Lines of input may end in
// LF or CR LF, as text does on other systems; the program gets the PC's line end, CR, for both.
#pragma once

#include <streambuf>
#include <string_view>

#include "platform/platform.h"
#include "platform/terminal/terminal_input.h"

namespace tw {

// What a host says on standard error at the end when standard output took nothing.
inline constexpr std::string_view outputFailureNotice = "cannot write to standard output";

class StreamHandles : public StandardHandles {
 public:
  StreamHandles(std::streambuf& input, std::streambuf& output) : input_(input), output_(output) {}

  bool inputIsConsole() override { return false; }
  bool outputIsConsole() override { return false; }
  // Before a read that would wait for input, what was written goes out, so that whoever feeds
  // the input sees everything written so far.
  ByteWait readInputByte() override;
  // Output that cannot be written ends the run through its exit path: the first failure is
  // answered as a request to end, and nothing more is tried after it.
  WaitEnd writeOutput(const uint8_t* bytes, size_t count) override;

  // Writes out what the output stream holds (ready), or answers its first failure as
  // writeOutput does.
  WaitEnd flushOutput();
  // Whether standard output failed, so that the run's status says so.
  bool outputFailed() const { return outputFailed_; }

 private:
  // Notes the output's failure: answered once as a request to end.
  WaitEnd outputFailure();

  std::streambuf& input_;
  std::streambuf& output_;
  LineEndAdapter lineEnds_;    // LF and CR LF to CR
  bool inputEnded_ = false;    // the end of input was seen
  bool outputFailed_ = false;  // a write or a flush of the output failed
};

}  // namespace tw
