// Numbered channels over disk files and devices: opening with the name checks, 512-byte
// buffers, line ends, reading lines back, closing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/channel_port.h"
#include "errors/errors.h"
#include "platform/platform.h"

namespace tw {

enum ChannelMode : int16_t { modeInput = 1, modeOutput = 2 };

// A disk file's buffer: one platform call per this many bytes written or read.
inline constexpr uint16_t defaultBufferSize = 512;

// One open channel.
struct Channel {
  uint8_t mode = 0;                // 1 input, 2 output
  int handle = -1;                 // the platform's handle
  uint8_t width = 255;             // no automatic line breaks
  bool characterDevice = false;    // a device: a 1-byte buffer, flushed at each statement's end
  bool moreData = true;            // cleared for good when a read meets the end of data
  bool truncationPending = false;  // the old contents go at the first write or the close
  bool failureReported = false;    // a write failed and raised its error; the close adds nothing
  uint16_t bufferSize = defaultBufferSize;  // 1 for a character device
  uint16_t held = 0;               // input: bytes the last read put into the buffer
  uint16_t next = 0;               // input: next byte to deliver; output: bytes waiting
  uint8_t column = 0;              // output: printable characters since the last CR, mod 256
  std::vector<uint8_t> buffer;     // bufferSize bytes
  std::string path;                // canonical full path
  std::optional<FileIdentity> identity;  // the host file behind the handle, when the host knows
};

class Channels : public ChannelPort {
 public:
  Channels(Platform& platform, Errors& errors);

  void openChannel(std::string_view name, int16_t number, int16_t recordLength, int16_t mode);
  // Closes each listed channel that is open; an empty list closes them all, as
  // closeAllChannels does, which is the name to call for that.
  void closeChannel(const std::vector<int16_t>& numbers);
  void closeAllChannels();
  void selectOutputChannel(int16_t number);
  void selectInputChannel(int16_t number);
  int16_t atEndOfChannel(int16_t number);

  // The canonical form of a platform path (raises 64 or 68).
  std::string canonicalPath(std::string_view name);

  // The console's side: the statement directed at the selected channel.
  bool outputSelected() const override { return selected_ != 0 && selectedForOutput_; }
  bool inputSelected() const override { return selected_ != 0 && !selectedForOutput_; }
  int channelColumn() override;
  int channelWidth() override;
  void putChannelChar(uint8_t c) override;
  void putChannelText(std::string_view text) override;
  void putChannelPlainText(std::string_view text) override;
  void endChannelLine() override;
  void putChannelLine(std::string_view text) override;
  std::string readChannelLine() override;
  // Releases the selection and flushes a selected character device.
  void endStatement() override;

  const Channel* find(int16_t number) const;

 private:
  // What a failed platform call raises on this channel.
  ErrorNumber transferError(const Channel& channel, const HostStatus& status) const;
  // Writes out the waiting bytes (and a pending truncation); gives the error to raise, 0 if
  // none. `destroy` is set when the channel must go before the error is raised.
  ErrorNumber writeOut(Channel& channel, bool& destroy);
  // Flushes channel `number`, raising what goes wrong.
  void flush(int number);
  // Closes one open channel, raising a failure after the record is gone.
  void closeOne(int number);
  // Opens a canonical platform path; gives the handle or raises.
  int openHandle(const std::string& path, int16_t mode);
  // Closes a handle while an open is being abandoned; its own failure is not reported.
  void abandonHandle(int handle);
  // A device's wait that a stop request cut short ends the run from here; the bytes it did not
  // take are dropped.
  void stopOnRequest(const HostStatus& status);
  int readByte(Channel& channel);
  void clearSelection();
  // Removes channel `number` from the table; a selection of it finds it gone.
  void eraseChannel(int number);
  // The selected channel for a print or line-input operation; raises 52 when it is gone.
  Channel& selected();
  // The open channel under `number` for a select or end-of-data request; raises 52 otherwise.
  Channel& requestChannel(int16_t number);
  Platform& platform_;
  Errors& errors_;
  std::map<int, std::unique_ptr<Channel>> table_;  // open channels by number
  int selected_ = 0;                               // selected channel number, 0 for none
  Channel* selectedChannel_ = nullptr;             // its record; null when none or gone
  bool selectedForOutput_ = false;                 // the selection is for a print statement
};

}  // namespace tw
