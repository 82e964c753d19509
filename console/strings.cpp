#include "console/strings.h"

#include <utility>

namespace tw {

TempString::TempString(TempString&& other) noexcept
    : space_(std::exchange(other.space_, nullptr)), text_(std::move(other.text_)) {}

TempString& TempString::operator=(TempString&& other) noexcept {
  if (this != &other) {
    release();
    space_ = std::exchange(other.space_, nullptr);
    text_ = std::move(other.text_);
  }
  return *this;
}

TempString::~TempString() {
  release();
}

void TempString::release() {
  if (!space_) return;
  space_->release(text_.size());
  --space_->temporaries_;
  space_ = nullptr;
  text_.clear();
}

StringVariable::~StringVariable() {
  space_->release(text_.size());
}

StringSpace::StringSpace(Errors& errors, size_t capacity) : errors_(errors), capacity_(capacity) {}

void StringSpace::reserve(size_t bytes) {
  // Freed texts are reused at once, so there is nothing to compact: what does not fit the
  // remaining capacity cannot be had.
  if (bytes > capacity_ - used_) errors_.raiseError(ErrorNumber::outOfStringSpace);
  used_ += bytes;
}

void StringSpace::release(size_t bytes) {
  used_ -= bytes;
}

TempString StringSpace::makeTemp(std::string_view text) {
  if (temporaries_ >= temporaryLimit) errors_.raiseError(ErrorNumber::stringFormulaTooComplex);
  reserve(text.size());
  TempString result;
  result.space_ = this;
  result.text_.assign(text);
  ++temporaries_;
  return result;
}

TempString StringSpace::toUpper(std::string_view source) {
  // The empty string has no text, so its upper case needs no slot and cannot fail.
  if (source.empty()) return TempString{};
  TempString result = makeTemp(source);
  for (char& c : result.text_)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return result;
}

TempString StringSpace::toUpper(TempString&& source) {
  TempString result = std::move(source);
  if (!result.space_) return TempString{};
  for (char& c : result.text_)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return result;
}

void StringSpace::assignString(StringVariable& destination, TempString&& source) {
  TempString moved = std::move(source);
  // A text that no slot counts is copied in, which must be paid for before the old text goes;
  // a counted one keeps its bytes, now for the variable, and gives back only the slot.
  if (!moved.space_)
    reserve(moved.text_.size());
  else
    --temporaries_;
  moved.space_ = nullptr;
  release(destination.text_.size());
  destination.text_ = std::move(moved.text_);
}

void StringSpace::assignString(StringVariable& destination, const StringVariable& source) {
  if (&destination == &source) return;
  assignString(destination, source.text());
}

void StringSpace::assignString(StringVariable& destination, std::string_view source) {
  reserve(source.size());
  release(destination.text_.size());
  destination.text_.assign(source);
}

int StringSpace::compareStrings(std::string_view a, std::string_view b) {
  size_t shorter = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < shorter; ++i) {
    auto x = static_cast<uint8_t>(a[i]);
    auto y = static_cast<uint8_t>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace tw
