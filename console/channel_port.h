// What the console asks of the channel service: a print statement or a line input that the
// program directed at a channel goes there instead of to the screen or the keyboard. The console
// owns this interface; the channel service implements it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class ChannelPort {
 public:
  virtual ~ChannelPort() = default;

  // Whether the current statement writes to a channel / reads its line from one.
  virtual bool outputSelected() const = 0;
  virtual bool inputSelected() const = 0;

  // The selected output channel's side of printing.
  virtual int channelColumn() = 0;  // 0..255
  virtual int channelWidth() = 0;   // 255: no automatic line breaks
  virtual void putChannelChar(uint8_t c) = 0;
  // The characters of `text` in order, with the same result as putChannelChar of each.
  virtual void putChannelText(std::string_view text) = 0;
  // The same for text known to hold no byte below 32: nothing in it is a control code.
  virtual void putChannelPlainText(std::string_view text) { putChannelText(text); }
  virtual void endChannelLine() = 0;
  // Text known to hold no byte below 32 and the line end after it, as putChannelPlainText and
  // endChannelLine write them.
  virtual void putChannelLine(std::string_view text) {
    putChannelPlainText(text);
    endChannelLine();
  }

  // The selected input channel's side of line input; the read ends the selection.
  virtual std::string readChannelLine() = 0;

  // The end of a print statement or a line input: the selection is released and a selected
  // device flushed, so everything printed has reached it.
  virtual void endStatement() = 0;
};

// The port of a console without channels: nothing is ever selected.
class NoChannels : public ChannelPort {
 public:
  bool outputSelected() const override { return false; }
  bool inputSelected() const override { return false; }
  int channelColumn() override { return 0; }
  int channelWidth() override { return 255; }
  void putChannelChar(uint8_t) override {}
  void putChannelText(std::string_view) override {}
  void endChannelLine() override {}
  std::string readChannelLine() override { return {}; }
  void endStatement() override {}
};

}  // namespace tw
