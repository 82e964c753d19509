// Free-format number text and the decimal digits of a value, shared with templates.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

// The first N powers of `base`, from 1: a table of them for exact arithmetic that stays within
// 64 bits.
template <size_t N>
constexpr std::array<uint64_t, N> powersOf(uint64_t base) {
  std::array<uint64_t, N> powers{};
  uint64_t power = 1;
  for (uint64_t& entry : powers) {
    entry = power;
    power *= base;
  }
  return powers;
}

// Up to 16 decimal digits held in place, so that a form is made and copied without the heap.
class DigitString {
 public:
  static constexpr size_t kCapacity = 16;

  constexpr DigitString() = default;
  // Tables of forms write their digits as literals; text beyond the capacity is dropped.
  constexpr DigitString(const char* text) { assign(std::string_view(text)); }
  constexpr explicit DigitString(std::string_view text) { assign(text); }

  // Replaces the digits with at most kCapacity characters of `text`.
  constexpr void assign(std::string_view text) {
    size_ = static_cast<uint8_t>(text.size() < kCapacity ? text.size() : kCapacity);
    text.copy(chars_, size_);
  }
  // Keeps the first `count` digits (count no more than the size).
  constexpr void truncate(size_t count) { size_ = static_cast<uint8_t>(count); }

  constexpr size_t size() const { return size_; }
  constexpr char operator[](size_t i) const { return chars_[i]; }
  constexpr char& operator[](size_t i) { return chars_[i]; }
  constexpr const char* data() const { return chars_; }
  constexpr char* data() { return chars_; }
  constexpr std::string_view view() const { return {chars_, size_}; }
  constexpr bool operator==(const DigitString& other) const { return view() == other.view(); }

 private:
  char chars_[kCapacity] = {};  // the digits, most significant first; places past size_ unread
  uint8_t size_ = 0;            // how many of chars_ are digits
};

// Text of bounded length built in place, for number items that are made without the heap.
// Writes past the capacity are dropped; callers size it above the longest item they build.
template <size_t N>
class FixedText {
 public:
  static constexpr size_t capacity = N;

  // Adds one character.
  void put(char c) {
    if (size_ < N) chars_[size_++] = c;
  }
  // Adds a run of characters.
  void put(std::string_view text) {
    size_t count = text.size() < N - size_ ? text.size() : N - size_;
    text.copy(chars_ + size_, count);
    size_ += count;
  }
  // Adds `count` copies of `c`.
  void fill(int count, char c) {
    size_t runs = count <= 0 ? 0 : static_cast<size_t>(count);
    if (runs > N - size_) runs = N - size_;
    std::fill_n(chars_ + size_, runs, c);
    size_ += runs;
  }
  std::string_view view() const { return {chars_, size_}; }
  // Empties the text.
  void clear() { size_ = 0; }

 private:
  char chars_[N];    // the text so far
  size_t size_ = 0;  // characters in chars_
};

// The decimal digits of a value: magnitude = 0.d1d2...dn x 10^point.
struct DecimalForm {
  char sign = ' ';           // '-' below zero, otherwise a blank (zero and negative zero too)
  DigitString digits = "0";  // 1 to 16 digits, no trailing zeros; "0" only for zero
  int point = 1;             // digits before the decimal point in plain notation
  bool operator==(const DecimalForm&) const = default;
};

// The 16-significant-digit form of a value, rounded half up on the 17th digit.
DecimalForm decimalForm(double value);
// A finite magnitude above zero as an integer and a power of ten, magnitude = whole x
// 10^-scale exactly, when that integer fits in 64 bits (amounts with few binary places, and
// whole numbers); false when it does not.
bool exactDecimalInteger(double magnitude, uint64_t& whole, int& scale);
// Rounds the form to `count` significant digits, half up, carrying through nines.
void roundDigits(DecimalForm& form, int count);

// Room for an amount in cents: the 39 whole digits of the largest single-precision value, its
// sign, the point and the cents.
inline constexpr size_t centsTextCapacity = 48;
using CentsText = FixedText<centsTextCapacity>;

// An amount (a single-precision value) rounded to cents as a dollar field rounds it, as plain
// decimal text: "-20.50", "0.07", "1234.00". Made without the heap.
CentsText centsText(float value);

// The free-format item: sign position, the number, one trailing blank.
std::string freeFormat(int16_t value);
std::string freeFormat(int32_t value);
std::string freeFormat(float value);

}  // namespace tw
