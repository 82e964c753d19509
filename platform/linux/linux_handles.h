// Standard input and output, with Linux line ends adapted on input. Redirected input is read in
// blocks and redirected output leaves in large writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/linux/linux_control.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_input.h"

namespace tw {

class LinuxHandles : public StandardHandles {
 public:
  // Standard input and output are descriptors `input` and `output` (tests give others).
  explicit LinuxHandles(LinuxControl& control, int input = 0, int output = 1);
  // Writes out what is held.
  ~LinuxHandles() override;
  LinuxHandles(const LinuxHandles&) = delete;
  LinuxHandles& operator=(const LinuxHandles&) = delete;

  bool inputIsConsole() override { return inputIsConsole_; }
  bool outputIsConsole() override { return outputIsConsole_; }
  ByteWait readInputByte() override;
  size_t readInputSpan(uint8_t* into, size_t most) override;
  WaitEnd writeOutput(const uint8_t* bytes, size_t count) override;
  // Writes out what writeOutput holds; a stop request while standard output takes nothing drops
  // it and is answered.
  WaitEnd flushOutput();
  // Sets a seekable standard input back to the first byte the program has not taken, so that a
  // child program reads on from there; read-ahead from a pipe or a terminal stays with the
  // program. Written-out output comes first, so the child's output follows the program's.
  void giveBackUnreadInput();
  // Whether a byte of input can be taken without waiting for it.
  bool inputWaiting();

  // Bytes of input read at once, and of output held before it is written.
  static constexpr size_t inputBlockSize = 65536;
  static constexpr size_t outputBufferSize = 65536;

 private:
  // Reads the next block of input into the empty buffer, waiting for it (ready), or answers its
  // end or a stop request.
  WaitEnd fillInput();
  // Writes `count` bytes to standard output, waiting for room or a stop request.
  WaitEnd send(const uint8_t* bytes, size_t count);
  // Whether input can be read without waiting.
  bool inputReady();
  // Writes bytes to standard output; after its first failure nothing more is tried.
  void writeOut(const char* bytes, size_t count);

  LinuxControl& control_;
  int input_;                // the standard input descriptor
  int output_;               // the standard output descriptor
  int ownOutput_ = -1;       // a non-blocking descriptor of our own on an output pipe, or -1
  bool inputIsConsole_;      // standard input is a terminal
  bool outputIsConsole_;     // standard output is a terminal
  LineEndAdapter lineEnds_;  // LF and CR LF to CR
  bool inputEnded_ = false;  // end of input seen
  std::unique_ptr<uint8_t[]> inputBlock_;     // input read but not all taken yet
  size_t inputNext_ = 0;                      // next byte of the block to take
  size_t inputHeld_ = 0;                      // bytes the block holds
  std::unique_ptr<uint8_t[]> pendingOutput_;  // standard output not yet written
  size_t pendingCount_ = 0;                   // bytes of it
  bool outputFailed_ = false;                 // a write to standard output failed
};

}  // namespace tw
