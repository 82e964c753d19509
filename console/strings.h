// Strings: byte texts in one managed string space of fixed capacity, with at most 20
// temporaries alive at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "errors/errors.h"

namespace tw {

class StringSpace;

// A temporary string: the result of toUpper, a converted input item, a copy on its way into a
// variable. Move-only; consumed by the operation it is handed to, released when destroyed.
class TempString {
 public:
  TempString() = default;
  TempString(TempString&& other) noexcept;
  TempString& operator=(TempString&& other) noexcept;
  TempString(const TempString&) = delete;
  TempString& operator=(const TempString&) = delete;
  ~TempString();

  std::string_view text() const { return text_; }

 private:
  friend class StringSpace;
  void release();

  StringSpace* space_ = nullptr;  // the space that counts it; null once consumed
  std::string text_;              // the bytes
};

// A string variable: empty at start, holds its text in the space.
class StringVariable {
 public:
  explicit StringVariable(StringSpace& space) : space_(&space) {}
  StringVariable(const StringVariable&) = delete;
  StringVariable& operator=(const StringVariable&) = delete;
  ~StringVariable();

  std::string_view text() const { return text_; }

 private:
  friend class StringSpace;
  StringSpace* space_;  // where the text's bytes are counted
  std::string text_;    // the bytes
};

class StringSpace {
 public:
  static constexpr size_t defaultCapacity = 32767;
  static constexpr int temporaryLimit = 20;

  explicit StringSpace(Errors& errors, size_t capacity = defaultCapacity);

  // A new temporary holding `text` (raises 16 for a 21st temporary, 14 when out of space).
  TempString makeTemp(std::string_view text);
  // A temporary copy with a to z upper-cased; a temporary source is consumed.
  TempString toUpper(std::string_view source);
  TempString toUpper(TempString&& source);
  // The destination gets the source's value; a temporary is moved in without a copy.
  void assignString(StringVariable& destination, TempString&& source);
  void assignString(StringVariable& destination, const StringVariable& source);
  void assignString(StringVariable& destination, std::string_view source);
  // Byte-wise unsigned comparison: <0, 0 or >0. It sees only the texts and releases nothing: a
  // temporary compared is released when its holder goes.
  static int compareStrings(std::string_view a, std::string_view b);

  size_t used() const { return used_; }
  size_t capacity() const { return capacity_; }
  int temporaries() const { return temporaries_; }

 private:
  friend class TempString;
  friend class StringVariable;
  void reserve(size_t bytes);
  void release(size_t bytes);

  Errors& errors_;
  size_t capacity_;      // bytes of text the space can hold
  size_t used_ = 0;      // bytes held by live texts
  int temporaries_ = 0;  // temporaries alive
};

}  // namespace tw
