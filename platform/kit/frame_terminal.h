// The screen on a terminal that shows bytes only when the program lets it run, at a wait: the
// same frames as on a Linux terminal, sent to a byte sink. A frame is made only then, from the
// last image presented, so keys already at hand (a paste) cost no frames; with an image source
// the image is not even copied until then.
#pragma once

#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/terminal/terminal_frame.h"

namespace tw {

// Where a frame terminal's output goes: the terminal that shows it.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Sends terminal bytes (UTF-8 text and escape sequences) to the terminal.
  virtual void writeTerminal(std::string_view bytes) = 0;
  // Sounds the terminal's bell.
  virtual void bell() = 0;
};

class FrameTerminal : public TerminalService {
 public:
  // The terminal starts empty, with its cursor at the top-left; `geometry` says how it draws.
  FrameTerminal(FrameSink& sink, const TerminalGeometry& geometry);

  // Keeps the image for the next frame, and adds its changes to those of the images kept since
  // the last frame.
  void present(const ScreenImage& image, const ScreenChanges& changes) override;
  // Every image waits for the next frame here: with a source, the change is only noted, and
  // the image and what changed are taken from the source when the frame is made.
  bool presentLater() override;
  void setImageSource(ImageSource source) override;
  void bell() override;
  std::pair<int, int> startCursor() override { return {1, 1}; }

  // Sends the frame that brings the terminal up to the last image presented, if it changed:
  // before every wait that lets the terminal run, and at the end.
  void flush();

 private:
  FrameSink& sink_;
  TerminalGeometry geometry_;  // the terminal's size and the way it erases and moves
  FrameState frame_;           // what the terminal shows
  ScreenImage next_;           // the last image presented
  ScreenChanges changes_;      // how the last image differs from the one the last frame drew
  bool pending_ = false;       // the last image has not been sent yet
  bool later_ = false;         // the last image is the source's, not next_
  ImageSource imageSource_;    // the screen's image, put in order on call, and its changes
};

}  // namespace tw
