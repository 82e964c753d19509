#include "platform/kit/frame_terminal.h"

#include <utility>

namespace tw {

FrameTerminal::FrameTerminal(FrameSink& sink, const TerminalGeometry& geometry)
    : sink_(sink), geometry_(geometry) {}

void FrameTerminal::present(const ScreenImage& image, const ScreenChanges& changes) {
  next_ = image;
  changes_.add(changes);
  pending_ = true;
}

void FrameTerminal::flush() {
  if (!pending_) return;
  pending_ = false;
  Frame frame = newFrame(frame_, next_, std::exchange(changes_, ScreenChanges{}), geometry_);
  frame_ = std::move(frame.state);
  if (!frame.bytes.empty()) sink_.writeTerminal(frame.bytes);
}

void FrameTerminal::bell() {
  sink_.bell();
}

}  // namespace tw
