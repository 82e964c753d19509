// Random file bytes read back through an input channel with a random buffer size, line by line
// while the channel is not at its end, as the hard copy reads the work file. The lines must be
// those a plain reading of the bytes gives: everything up to the first Ctrl-Z, split at each CR
// that does not follow an LF (an LF right after it belongs to the line end), zero bytes dropped;
// so the lines joined with their line ends give back those bytes. After the last line the
// channel is at its end, and one more read raises 62.
//
// Input: two bytes that pick the record length (the default, or 1 to 1024), a byte whose bit 0
// asks the end-of-data question twice before each line, then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "io/channels.h"
#include "tests/fake/fake_platform.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using tw::fuzz::check;

constexpr char controlZ = 26;

// The lines a plain reading of the file gives, written without the channel's buffer.
std::vector<std::string> expectedLines(const std::string& file) {
  std::string data = file.substr(0, file.find(controlZ));
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < data.size()) {
    std::string line;
    bool afterLineFeed = false;
    while (at < data.size()) {
      char c = data[at++];
      if (c == '\r' && !afterLineFeed) {
        if (at < data.size() && data[at] == '\n') ++at;
        break;
      }
      if (c == 0) continue;
      line += c;
      afterLineFeed = c == '\n';
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int selector = data[0] | data[1] << 8;
  int16_t recordLength =
      selector % 5 == 0 ? int16_t{-1} : static_cast<int16_t>(1 + selector % 1024);
  bool askTwice = data[2] & 1;
  std::string file(reinterpret_cast<const char*>(data + 3), size - 3);

  tw::fake::FakePlatform host;
  host.files.putFile("C:\\DATA.TXT", file);
  tw::Errors errors(host.platform);
  tw::Channels channels(host.platform, errors);

  std::vector<std::string> lines;
  bool endedBeforeTheLastRead = false;
  int error = tw::fake::trappedError(errors, [&] {
    channels.openChannel("DATA.TXT", 1, recordLength, tw::modeInput);
    while (channels.atEndOfChannel(1) == 0) {
      if (askTwice) check(channels.atEndOfChannel(1) == 0, "asking again changes nothing");
      channels.selectInputChannel(1);
      lines.push_back(channels.readChannelLine());
      check(!channels.inputSelected(), "a line read ends the selection");
    }
    endedBeforeTheLastRead = true;
    channels.selectInputChannel(1);
    channels.readChannelLine();
  });
  check(endedBeforeTheLastRead, "no error before the end of the data");
  check(error == 62, "a read past the end raises 62");
  check(lines == expectedLines(file), "the lines are those of a plain reading of the bytes");

  // The lines joined with their ends give the bytes back, zero bytes aside: walking the bytes
  // up to the Ctrl-Z, each line's text comes next (zeros between its bytes), then a CR, then
  // the LF that directly follows it if there is one.
  std::string kept = file.substr(0, file.find(controlZ));
  size_t at = 0;
  auto skipZeros = [&] {
    while (at < kept.size() && kept[at] == 0) ++at;
  };
  for (const std::string& line : lines) {
    for (char c : line) {
      skipZeros();
      check(at < kept.size() && kept[at] == c, "each line's bytes stand in the file in order");
      ++at;
    }
    skipZeros();
    if (at == kept.size()) break;
    check(kept[at] == '\r', "a CR ends each line but the last");
    ++at;
    if (at < kept.size() && kept[at] == '\n') ++at;
  }
  skipZeros();
  check(at == kept.size(), "the lines use up the bytes before the Ctrl-Z");

  // Each platform read asks for the whole buffer.
  size_t bufferSize = recordLength < 0 ? 512 : static_cast<size_t>(recordLength);
  for (const tw::fake::FileCallRecord& call : host.files.calls)
    if (call.call == tw::fake::FileCall::read) check(call.asked == bufferSize, "whole buffers");
  return 0;
}
