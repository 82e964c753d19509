// The pure pieces of the terminal's input side: the answers to the program's own questions
// among typed bytes, and Linux line ends adapted to the PC's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace tw {

// What the terminal answered to the question for its cursor's shape (DECRQSS for DECSCUSR).
struct CursorShapeReport {
  std::optional<int> shape;  // the DECSCUSR number (0..6); nullopt when the terminal refused
};

// The answers a terminal owes to the program's questions (the cursor's shape, ESC P 1 $ r N SP
// q ESC \ or the refusal ESC P 0 $ r ESC \, and the cursor's position, ESC [ row ; column R),
// found among the bytes it sends whenever they come: the key decoder takes them out, so that
// they are never typed, and keeps the keys around them in order.
class TerminalAnswers {
 public:
  // The questions went out: the cursor's shape where `shape`, and its position. The terminal
  // answers in order, so the position's answer ends the wait for both.
  void asked(bool shape);
  // Whether an answer is still owed.
  bool owed() const { return shapeOwed_ || positionOwed_; }
  // What the answers said, once they came.
  const std::optional<CursorShapeReport>& shape() const { return shape_; }
  const std::optional<std::pair<int, int>>& position() const { return position_; }

  // How the bytes at the front of the terminal's input stand to an answer.
  struct Found {
    size_t length = 0;     // the length of a whole answer there; 0 for none
    bool partial = false;  // they are the start of an answer owed, which more bytes may finish
  };
  // Looks at the front of `bytes` for an answer owed, whole or begun. An answer no longer owed
  // is no answer: its bytes are keys (the position's are a modified F3), and a key string must
  // mean the same however the reads split it.
  Found look(std::string_view bytes) const;
  // As look, and takes a whole answer: what it said is kept, and it is owed no more. Gives its
  // length, 0 when none is at the front.
  size_t take(std::string_view bytes);

 private:
  // What an answer at the front of the bytes said.
  struct Reading {
    Found found;
    std::optional<CursorShapeReport> shape;    // a shape answer's
    std::optional<std::pair<int, int>> place;  // a position answer's
  };
  Reading read(std::string_view bytes) const;

  bool shapeOwed_ = false;                       // the shape's answer has not come
  bool positionOwed_ = false;                    // the position's answer has not come
  std::optional<CursorShapeReport> shape_;       // the shape's answer
  std::optional<std::pair<int, int>> position_;  // the position's answer
};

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

 private:
  bool afterCarriageReturn_ = false;  // the last byte was CR
};

}  // namespace tw
