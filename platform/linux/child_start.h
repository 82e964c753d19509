// What the program puts in order before any child program starts. A child shares the program's
// standard input, so input the program read ahead but did not take goes back first, the way C's
// stdio hands a seekable input on. The host says what to do; the places that start children
// only call prepareForChildStart().
#pragma once

#include <functional>

namespace tw {

// The preparation the host registered; empty while no host is set up.
inline std::function<void()>& childStartPreparation() {
  static std::function<void()> preparation;
  return preparation;
}

// Runs the registered preparation; called in the program just before it starts a child.
inline void prepareForChildStart() {
  if (const std::function<void()>& preparation = childStartPreparation()) preparation();
}

}  // namespace tw
