/*
 * Passes standard input through the line-end adapter byte by byte and buffers standard output,
 * trying neither again once it has ended or failed.
 */
#include "platform/kit/stream_handles.h"

namespace tw {

ByteWait StreamHandles::readInputByte() {
  while (!inputEnded_) {
    // Reading may block now, so buffered output is sent first.
    if (input_.in_avail() <= 0) {
      WaitEnd flushed = flushOutput();
      if (flushed != WaitEnd::ready) return {flushed, 0};
    }
    std::streambuf::int_type next = input_.sbumpc();
    if (std::streambuf::traits_type::eq_int_type(next, std::streambuf::traits_type::eof())) {
      inputEnded_ = true;
      break;
    }
    uint8_t byte = static_cast<uint8_t>(std::streambuf::traits_type::to_char_type(next));
    // When the adapter delivers nothing for a byte, the loop reads on.
    if (std::optional<uint8_t> delivered = lineEnds_.adapt(byte))
      return {WaitEnd::ready, *delivered};
  }
  return {WaitEnd::endOfInput, 0};
}

WaitEnd StreamHandles::writeOutput(const uint8_t* bytes, size_t count) {
  if (outputFailed_) return WaitEnd::ready;
  std::streamsize wanted = static_cast<std::streamsize>(count);
  if (output_.sputn(reinterpret_cast<const char*>(bytes), wanted) != wanted) return outputFailure();
  return WaitEnd::ready;
}

WaitEnd StreamHandles::flushOutput() {
  if (outputFailed_) return WaitEnd::ready;
  if (output_.pubsync() != 0) return outputFailure();
  return WaitEnd::ready;
}

// Only the first failure asks for a stop; later writes are dropped and report ready.
WaitEnd StreamHandles::outputFailure() {
  outputFailed_ = true;
  return WaitEnd::stopRequested;
}

}  // namespace tw
