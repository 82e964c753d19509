// The console's channel side for unit tests: a statement can be directed at one recorded output
// channel, and a line input at scripted lines.
#pragma once

#include <deque>
#include <string>

#include "console/channel_port.h"

namespace tw::fake {

class FakeChannels : public ChannelPort {
 public:
  bool outputSelected() const override { return output; }
  bool inputSelected() const override { return input; }
  int channelColumn() override { return column; }
  int channelWidth() override { return 255; }
  void putChannelChar(uint8_t c) override {
    bytes += static_cast<char>(c);
    column = c == 13 ? 0 : column + (c >= 32);
  }
  void putChannelText(std::string_view text) override {
    ++textCalls;
    for (char c : text) putChannelChar(static_cast<uint8_t>(c));
  }
  void endChannelLine() override {
    putChannelChar(13);
    putChannelChar(10);
  }
  std::string readChannelLine() override {
    input = false;
    std::string line = lines.empty() ? std::string() : lines.front();
    if (!lines.empty()) lines.pop_front();
    return line;
  }
  void endStatement() override {
    output = input = false;
    ++statementEnds;
  }

  bool output = false;            // the current statement prints to the channel
  bool input = false;             // the next line input reads from it
  std::string bytes;              // everything printed to the channel
  int column = 0;                 // printable characters since the last CR
  std::deque<std::string> lines;  // what line input reads
  int statementEnds = 0;          // statement ends seen
  int textCalls = 0;              // spans handed over by putChannelText
};

}  // namespace tw::fake
