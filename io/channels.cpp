#include "io/channels.h"

#include <cstring>
#include <new>

#include "io/printer_devices.h"

namespace tw {

namespace {

constexpr size_t pathArea = 129;  // longest canonical path
constexpr uint16_t defaultBufferSize = 512;
constexpr uint8_t controlZ = 26;

constexpr std::string_view builtInDevices[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                               "LPT1", "LPT2", "LPT3", "PIPE"};

char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Characters that no component of a file name may hold.
bool isForbidden(char c) {
  auto byte = static_cast<uint8_t>(c);
  return byte < 32 || std::strchr("\"+,:;<=>[]|", c) != nullptr;
}

bool isBuiltInDevice(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  std::string device;
  for (char c : name.substr(0, 4)) device += upperAscii(c);
  for (std::string_view builtIn : builtInDevices)
    if (device == builtIn) return true;
  return false;
}

// Two canonical paths name the same file even when one was typed with "/" and one with "\".
bool samePath(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && !(isSeparator(a[i]) && isSeparator(b[i]))) return false;
  return true;
}

}  // namespace

Channels::Channels(Platform& platform, Errors& errors, Console& console)
    : platform_(platform), errors_(errors), console_(console) {
  errors_.registerStatementEndHook([this] { endOfStatement(); });
  errors_.registerTerminationHook([this] { closeAllChannels(); });
}

const Channel* Channels::find(int16_t number) const {
  auto it = table_.find(number);
  return it == table_.end() ? nullptr : it->second.get();
}

// Builds the canonical path in a 129-character area, one component at a time.
std::string Channels::canonicalPath(std::string_view name) {
  std::string result;
  auto append = [&](char c) {
    if (result.size() >= pathArea) errors_.raiseError(64);
    result += c;
  };

  size_t i = 0;
  char drive;
  if (name.size() >= 2 && name[1] == ':') {
    drive = upperAscii(name[0]);
    i = 2;
  } else {
    drive = platform_.files.currentDrive();
  }
  append(drive);
  append(':');
  if (i < name.size() && isSeparator(name[i])) {
    append(name[i++]);
  } else {
    std::optional<std::string> directory = platform_.files.currentDirectory(drive);
    if (!directory) errors_.raiseError(68);
    for (char c : *directory) append(c);
  }

  // The component being built starts at componentStart; its name part is nameLength long.
  size_t componentStart = result.size();
  size_t nameLength = 0;
  bool hasDot = false;
  auto component = [&] { return std::string_view(result).substr(componentStart); };
  // "." and ".." are resolved when their component ends.
  auto endComponent = [&] {
    if (component() == ".") {
      result.resize(componentStart);
    } else if (component() == "..") {
      if (componentStart - 1 <= 2) errors_.raiseError(64);  // ".." above the root
      size_t previous = result.find_last_of("\\/", componentStart - 2);
      result.resize(previous + 1);
    } else if (hasDot && result.back() == '.') {
      result.pop_back();  // "NAME." is the name with an empty extension: "NAME"
    }
  };

  for (; i < name.size(); ++i) {
    char c = upperAscii(name[i]);
    if (isSeparator(c)) {
      endComponent();
      // An empty component adds nothing, so "A\\B" names the same file as "A\B".
      if (!isSeparator(result.back())) append(name[i]);
      componentStart = result.size();
      nameLength = 0;
      hasDot = false;
      continue;
    }
    if (isForbidden(c)) errors_.raiseError(64);
    std::string_view sofar = component();
    if (c == '.') {
      if (sofar.empty() || sofar == ".") {
        append('.');
      } else if (sofar == ".." || hasDot) {
        errors_.raiseError(64);  // three dots, or a second dot in one component
      } else {
        append('.');
        hasDot = true;
      }
      continue;
    }
    if (sofar == "..") errors_.raiseError(64);
    if (sofar == ".") {
      hasDot = true;  // ".X": an empty name part and an extension
    } else if (!hasDot && nameLength == 8) {
      append('.');  // the ninth character of a name part starts the extension
      hasDot = true;
    } else if (!hasDot) {
      ++nameLength;
    }
    append(c);
  }
  endComponent();
  if (result.size() > 3 && isSeparator(result.back())) result.pop_back();
  return result;
}

void Channels::clearSelection() {
  selected_ = 0;
  console_.print.selectTarget(nullptr);
  console_.input.selectSource(nullptr);
}

ErrorNumber Channels::transferError(const Channel& channel, const HostStatus& status) const {
  if (status.failure == HostFailure::critical) return errorForCriticalReport(status.critical);
  if (channel.characterDevice) return 57;
  return status.failure == HostFailure::sharingViolation ? 70 : 75;
}

void Channels::abandonHandle(int handle) {
  platform_.files.closeFile(handle);
}

// Opens for input, or for output with creation of a missing file, mapping each failure.
int Channels::openHandle(const std::string& path, int16_t mode) {
  FileService& files = platform_.files;
  // The errors that a failed first open raises, whatever the mode.
  auto firstOpenError = [](const HostStatus& status, ErrorNumber otherwise) -> ErrorNumber {
    switch (status.failure) {
      case HostFailure::critical:
        return errorForCriticalReport(status.critical);
      case HostFailure::pathNotFound:
        return 76;
      case HostFailure::accessDenied:
        return 75;
      case HostFailure::sharingViolation:
        return 70;
      case HostFailure::badDrive:
        return 68;
      default:
        return otherwise;
    }
  };

  if (mode == modeInput) {
    OpenResult opened = files.openFile(path, false);
    if (!opened.status.ok()) errors_.raiseError(firstOpenError(opened.status, 53));
    return opened.handle;
  }

  OpenResult opened = files.openFile(path, true);
  if (opened.status.ok()) return opened.handle;
  if (opened.status.failure != HostFailure::fileNotFound)
    errors_.raiseError(firstOpenError(opened.status, 67));

  OpenResult created = files.createFile(path);
  if (!created.status.ok()) {
    switch (created.status.failure) {
      case HostFailure::critical:
        errors_.raiseError(errorForCriticalReport(created.status.critical));
      case HostFailure::directoryFull:
        errors_.raiseError(67);
      case HostFailure::accessDenied:
      case HostFailure::sharingViolation:
        errors_.raiseError(75);
      case HostFailure::fileNotFound:
        errors_.raiseError(53);
      case HostFailure::badDrive:
        errors_.raiseError(68);
      default:
        errors_.raiseError(67);
    }
  }
  HostStatus closed = files.closeFile(created.handle);
  if (!closed.ok()) errors_.raiseError(firstOpenError(closed, 67));
  OpenResult reopened = files.openFile(path, true);
  if (!reopened.status.ok()) {
    ErrorNumber error = reopened.status.failure == HostFailure::fileNotFound
                            ? 53
                            : firstOpenError(reopened.status, 67);
    errors_.raiseError(error);
  }
  return reopened.handle;
}

// Checks the request in a fixed order, then opens the platform path and sets up the record.
void Channels::openChannel(std::string_view name, int16_t number, int16_t recordLength,
                           int16_t mode) {
  clearSelection();
  if (name.empty()) errors_.raiseError(52);
  bool builtIn = isBuiltInDevice(name);
  std::string path;
  if (!builtIn) {
    path = canonicalPath(name);
    if (path.find_first_of("*?") != std::string::npos) errors_.raiseError(64);
  }
  auto unsignedNumber = static_cast<uint16_t>(number);
  if (unsignedNumber == 65535) errors_.raiseError(builtIn ? 5 : 52);
  if (unsignedNumber == 0 || unsignedNumber > 255) errors_.raiseError(52);
  if (table_.count(number)) errors_.raiseError(55);
  if (recordLength != -1 && recordLength < 1) errors_.raiseError(5);
  if (mode != modeInput && mode != modeOutput) errors_.raiseError(5);
  if (builtIn) errors_.raiseError(68);

  if (mode == modeOutput)
    for (const auto& [open, channel] : table_)
      if (samePath(channel->path, path)) errors_.raiseError(55);

  int handle = openHandle(path, mode);
  std::unique_ptr<Channel> channel;
  try {
    channel = std::make_unique<Channel>();
    channel->bufferSize =
        recordLength == -1 ? defaultBufferSize : static_cast<uint16_t>(recordLength);
    channel->buffer.resize(channel->bufferSize);
  } catch (const std::bad_alloc&) {
    abandonHandle(handle);
    errors_.raiseError(7);
  }
  channel->mode = static_cast<uint8_t>(mode);
  channel->handle = handle;
  channel->path = path;
  channel->moreData = true;

  if (platform_.files.isCharacterDevice(handle)) {
    channel->characterDevice = true;
    HostStatus raw = platform_.files.setRawMode(handle);
    if (!raw.ok()) {
      abandonHandle(handle);
      errors_.raiseError(raw.failure == HostFailure::critical ? errorForCriticalReport(raw.critical)
                                                              : ErrorNumber{57});
    }
    channel->bufferSize = 1;
    channel->buffer.resize(1);
  } else if (mode == modeOutput) {
    // The old contents go only when the first bytes go out, or at the close.
    channel->truncationPending = true;
  }
  table_[number] = std::move(channel);
}

ErrorNumber Channels::writeOut(Channel& channel, bool& destroy) {
  destroy = false;
  FileService& files = platform_.files;
  if (channel.truncationPending) {
    TransferResult cut = files.writeFile(channel.handle, channel.buffer.data(), 0);
    // Until the cut succeeds the waiting bytes stay, so they never land on the old contents.
    if (!cut.status.ok()) return transferError(channel, cut.status);
    channel.truncationPending = false;
  }
  if (channel.next == 0) return 0;
  size_t count = channel.next;
  channel.next = 0;  // bytes whose write failed are not written again
  TransferResult wrote = files.writeFile(channel.handle, channel.buffer.data(), count);
  if (!wrote.status.ok()) return transferError(channel, wrote.status);
  if (wrote.count < count) {
    destroy = true;
    return channel.characterDevice ? 57 : 61;
  }
  return 0;
}

void Channels::flush(int number) {
  Channel& channel = *table_.at(number);
  bool destroy = false;
  ErrorNumber error = writeOut(channel, destroy);
  if (error == 0) return;
  if (destroy) {
    abandonHandle(channel.handle);
    table_.erase(number);
  }
  errors_.raiseError(error);
}

void Channels::closeOne(int number) {
  Channel& channel = *table_.at(number);
  ErrorNumber error = 0;
  bool destroy = false;
  if (!channel.characterDevice && channel.mode == modeOutput) error = writeOut(channel, destroy);
  HostStatus closed = platform_.files.closeFile(channel.handle);
  if (error == 0 && !closed.ok()) error = transferError(channel, closed);
  table_.erase(number);
  if (error != 0) errors_.raiseError(error);
}

void Channels::closeChannel(const std::vector<int16_t>& numbers) {
  if (numbers.empty()) {
    closeAllChannels();
    return;
  }
  clearSelection();
  for (int16_t number : numbers)
    if (table_.count(number)) closeOne(number);
}

void Channels::closeAllChannels() {
  clearSelection();
  while (!table_.empty()) closeOne(table_.begin()->first);
}

Channel& Channels::requestChannel(int16_t number) {
  if (number < 1 || number > 255) errors_.raiseError(52);
  auto it = table_.find(number);
  if (it == table_.end()) errors_.raiseError(52);
  return *it->second;
}

void Channels::selectOutputChannel(int16_t number) {
  Channel& channel = requestChannel(number);
  if (channel.mode != modeOutput) errors_.raiseError(54);
  clearSelection();
  selected_ = number;
  console_.print.selectTarget(this);
}

void Channels::selectInputChannel(int16_t number) {
  Channel& channel = requestChannel(number);
  if (channel.mode != modeInput) errors_.raiseError(62);
  clearSelection();
  selected_ = number;
  console_.input.selectSource(this);
}

Channel& Channels::selected() {
  auto it = table_.find(selected_);
  if (it == table_.end()) errors_.raiseError(52);
  return *it->second;
}

void Channels::endOfStatement() {
  int number = selected_;
  // Released first: if the flush fails, the error's own statement end finds nothing selected.
  clearSelection();
  auto it = table_.find(number);
  if (it != table_.end() && it->second->characterDevice && it->second->mode == modeOutput)
    flush(number);
}

int Channels::channelColumn() {
  return selected().column;
}

int Channels::channelWidth() {
  return selected().width;
}

void Channels::putChannelChar(uint8_t c) {
  Channel& channel = selected();
  if (channel.characterDevice && c == controlZ) return;
  if (channel.next >= channel.bufferSize) flush(selected_);
  channel.buffer[channel.next++] = c;
  if (c == 13)
    channel.column = 0;
  else if (c >= 32)
    ++channel.column;  // wraps at 256 like the 8-bit field it stands for
}

void Channels::endChannelLine() {
  putChannelChar(13);
  putChannelChar(10);
}

// One byte from the buffer, refilled from the platform when empty; -1 at the end of data.
int Channels::readByte(Channel& channel) {
  if (!channel.moreData) return -1;
  if (channel.next >= channel.held) {
    TransferResult got =
        platform_.files.readFile(channel.handle, channel.buffer.data(), channel.bufferSize);
    if (!got.status.ok()) errors_.raiseError(transferError(channel, got.status));
    if (got.count == 0) {
      channel.moreData = false;
      return -1;
    }
    channel.held = static_cast<uint16_t>(got.count);
    channel.next = 0;
  }
  uint8_t c = channel.buffer[channel.next++];
  if (!channel.characterDevice && c == controlZ) {
    // Nothing after a Ctrl-Z in a file is data.
    --channel.next;
    channel.moreData = false;
    return -1;
  }
  return c;
}

int16_t Channels::atEndOfChannel(int16_t number) {
  Channel& channel = requestChannel(number);
  if (channel.mode != modeInput) errors_.raiseError(54);
  if (readByte(channel) < 0) return -1;
  --channel.next;
  return 0;
}

// A line ends at a CR that does not follow an LF; an LF right after it is part of the ending.
std::string Channels::readChannelLine() {
  Channel& channel = selected();
  int c = readByte(channel);
  if (c < 0) errors_.raiseError(62);
  std::string line;
  std::string piece;  // collected 255 bytes at a time, as the line buffer holds them
  bool afterLineFeed = false;
  while (c >= 0) {
    if (c == 13 && !afterLineFeed) {
      int following = readByte(channel);
      if (following >= 0 && following != 10) --channel.next;
      break;
    }
    if (c != 0) {
      piece += static_cast<char>(c);
      afterLineFeed = c == 10;
      if (piece.size() == 255) {
        line += piece;
        piece.clear();
      }
    }
    c = readByte(channel);
  }
  line += piece;
  clearSelection();
  return line;
}

}  // namespace tw
