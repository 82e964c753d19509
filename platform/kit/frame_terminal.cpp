#include "platform/kit/frame_terminal.h"

#include <string>

namespace tw {

FrameTerminal::FrameTerminal(FrameSink& sink, const TerminalGeometry& geometry)
    : sink_(sink), geometry_(geometry) {}

void FrameTerminal::present(const ScreenImage& image, const ScreenChanges& changes) {
  next_ = image;
  changes_.add(changes);
  later_ = false;
  pending_ = true;
}

// A paste's keys present an image each; copying it for each would cost more than the frame.
bool FrameTerminal::presentLater() {
  if (!imageSource_) return false;
  later_ = true;
  pending_ = true;
  return true;
}

void FrameTerminal::setImageSource(ImageSource source) {
  // An image told of by the old source is taken now, with its changes, while that source still
  // stands.
  if (later_) next_ = imageSource_(changes_);
  later_ = false;
  imageSource_ = std::move(source);
}

void FrameTerminal::flush() {
  if (!pending_) return;
  pending_ = false;
  const ScreenImage& image = later_ ? imageSource_(changes_) : next_;
  later_ = false;
  std::string bytes;
  advanceFrame(bytes, frame_, image, changes_, geometry_);
  changes_ = ScreenChanges{};
  if (!bytes.empty()) sink_.writeTerminal(bytes);
}

void FrameTerminal::bell() {
  sink_.bell();
}

}  // namespace tw
