// The pure pieces of the terminal's input side: the answer to the cursor question among typed
// bytes, and Linux line ends adapted to the PC's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tw {

// Finds the terminal's answer to a cursor question (ESC [ row ; column R) in bytes read from it,
// removes it and gives its numbers; the bytes around it stay, as typed keys.
std::optional<std::pair<int, int>> takeCursorReport(std::string& bytes);

// What the terminal answered to the question for its cursor's shape (DECRQSS for DECSCUSR).
struct CursorShapeReport {
  std::optional<int> shape;  // the DECSCUSR number (0..6); nullopt when the terminal refused
};

// Finds the terminal's answer to the cursor-shape question (ESC P 1 $ r N SP q ESC \, or a
// refusal ESC P 0 $ r ESC \) in bytes read from it and removes it; nullopt when none is there.
std::optional<CursorShapeReport> takeCursorShapeReport(std::string& bytes);

// Linux text ends lines with LF alone, the PC's with CR LF: a LF that does not follow a CR is
// delivered as CR, and the LF of a CR LF pair is dropped, so both give the same lines.
class LineEndAdapter {
 public:
  // The byte to deliver for `byte`, or nullopt when it is dropped.
  std::optional<uint8_t> adapt(uint8_t byte) {
    bool afterCarriageReturn = afterCarriageReturn_;
    afterCarriageReturn_ = byte == '\r';
    if (byte != '\n') return byte;
    if (afterCarriageReturn) return std::nullopt;
    return uint8_t{'\r'};
  }
  // Whether adapt would drop `byte`: the LF of a CR LF.
  bool drops(uint8_t byte) const { return byte == '\n' && afterCarriageReturn_; }

 private:
  bool afterCarriageReturn_ = false;  // the last byte was CR
};

}  // namespace tw
