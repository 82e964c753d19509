// Free-format number text and the decimal digits of a value, shared with templates.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/bit_copy.h"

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

// Powers of ten that fit in 64 bits.
inline constexpr std::array<uint64_t, 20> powersOfTen = powersOf<20>(10);
// Five to each power whose product with a small mantissa may still fit in 64 bits.
inline constexpr std::array<uint64_t, 28> powersOfFive = powersOf<28>(5);

// The significant digits of the decimal form of a value.
inline constexpr int formDigits = 16;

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
    copyBytes(chars_ + size_, text.data(), count);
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
// A finite magnitude above zero as mantissa x 2^exponent with an odd mantissa below 2^53.
inline void binaryParts(double magnitude, uint64_t& mantissa, int& exponent) {
  const uint64_t bits = bitCopy<uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  mantissa = bits & ((uint64_t{1} << 52) - 1);
  exponent = -1074;
  if (biased != 0) {
    mantissa |= uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  exponent += zeros;
}

// How many decimal digits a number has; none for 0. The bit length times log10(2) (1233 / 4096
// just below it) is the count or one more, which the table settles.
inline int decimalDigits(uint64_t number) {
  const int estimate = (64 - std::countl_zero(number)) * 1233 >> 12;
  return estimate + (number >= powersOfTen[static_cast<size_t>(estimate)] ? 1 : 0);
}

// A magnitude (zero or above, finite) times 10^places, rounded half up to a whole number below
// 10^15, into `rounded`: what the 16-digit form rounded to `places` decimal places shows, worked
// out in 64-bit arithmetic from the value's exact binary digits. False, with `rounded` unset,
// where that arithmetic does not hold the value and where the value lies so close below half a
// unit that the 16-digit form, rounded up on its 17th digit, reaches the half and rounds up.
// Inline: a template field with places calls it for every number it shows.
inline bool roundedAtPlaces(double magnitude, int places, uint64_t& rounded) {
  if (!std::isfinite(magnitude) || magnitude < 0 || places < 0 ||
      places >= static_cast<int>(powersOfFive.size()))
    return false;
  if (magnitude == 0) {
    rounded = 0;
    return true;
  }
  uint64_t mantissa = 0;
  int exponent = 0;
  binaryParts(magnitude, mantissa, exponent);
  // magnitude x 10^places = mantissa x 5^places x 2^(exponent + places), exactly.
  uint64_t product = 0;
  if (__builtin_mul_overflow(mantissa, powersOfFive[static_cast<size_t>(places)], &product))
    return false;
  const int shift = exponent + places;
  uint64_t whole = 0;
  uint64_t rest = 0;  // the bits below the point, out of 2^-shift
  uint64_t half = 0;  // half a unit in those bits; 0 for a whole number
  if (shift >= 0) {
    if (shift >= 64 || product > (~uint64_t{0} >> shift)) return false;
    whole = product << shift;
  } else if (-shift >= 64) {
    // Below one unit. Below a quarter of it (the product below 2^(-shift - 2), as it always is
    // from a shift of 66 on) nothing rounds up and no half is within reach.
    if (-shift < 66 && product >> (-shift - 2) != 0) return false;
    rounded = 0;
    return true;
  } else {
    const int bits = -shift;
    whole = product >> bits;
    rest = product & ((uint64_t{1} << bits) - 1);
    half = uint64_t{1} << (bits - 1);
  }
  if (whole >= powersOfTen[formDigits - 1]) return false;
  if (half != 0 && rest >= half) {
    rounded = whole + 1;
    return true;
  }
  if (half != 0) {
    // The 16-digit form keeps 16 - n digits after the unit, n the digits of the whole part, and
    // rounds up on the 17th: a value less than half a unit of that 16th digit below the half
    // reads as the half, and takes the decimal form's way.
    const int digits = decimalDigits(whole);
    const unsigned __int128 gap = half - rest;
    if (gap * powersOfTen[static_cast<size_t>(formDigits - digits)] <= half) return false;
  }
  rounded = whole;
  return true;
}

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
