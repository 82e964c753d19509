#include "io/channels.h"

#include <cstring>
#include <new>

#include "console/plain_text.h"
#include "io/critical_reports.h"

namespace tw {

namespace {

constexpr size_t pathArea = 129;  // longest canonical path
constexpr uint8_t controlZ = 26;

// The device names with a colon that the channels know but cannot open; the printers among
// them come from the printer table.
constexpr std::string_view builtInDevices[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2", "PIPE"};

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
  for (const PrinterPort& port : printerPorts)
    if (device == port.name) return true;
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

Channels::Channels(Platform& platform, Errors& errors) : platform_(platform), errors_(errors) {}

const Channel* Channels::find(int16_t number) const {
  auto it = table_.find(number);
  return it == table_.end() ? nullptr : it->second.get();
}

// Builds the canonical path in a 129-character area, one component at a time.
std::string Channels::canonicalPath(std::string_view name) {
  std::string result;
  auto append = [&](char c) {
    if (result.size() >= pathArea) errors_.raiseError(ErrorNumber::badFileName);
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
    if (!directory) errors_.raiseError(ErrorNumber::deviceUnavailable);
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
      if (componentStart - 1 <= 2)
        errors_.raiseError(ErrorNumber::badFileName);  // ".." above the root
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
    if (isForbidden(c)) errors_.raiseError(ErrorNumber::badFileName);
    std::string_view sofar = component();
    if (c == '.') {
      if (sofar.empty() || sofar == ".") {
        append('.');
      } else if (sofar == ".." || hasDot) {
        errors_.raiseError(
            ErrorNumber::badFileName);  // three dots, or a second dot in one component
      } else {
        append('.');
        hasDot = true;
      }
      continue;
    }
    if (sofar == "..") errors_.raiseError(ErrorNumber::badFileName);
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
  selectedChannel_ = nullptr;
  selectedForOutput_ = false;
}

void Channels::eraseChannel(int number) {
  auto it = table_.find(number);
  if (it == table_.end()) return;
  if (selectedChannel_ == it->second.get()) selectedChannel_ = nullptr;
  table_.erase(it);
}

ErrorNumber Channels::transferError(const Channel& channel, const HostStatus& status) const {
  if (status.failure == HostFailure::critical) return errorForCriticalReport(status.critical);
  if (channel.characterDevice) return ErrorNumber::deviceIoError;
  return status.failure == HostFailure::sharingViolation ? ErrorNumber::permissionDenied
                                                         : ErrorNumber::pathFileAccessError;
}

void Channels::stopOnRequest(const HostStatus& status) {
  if (status.failure == HostFailure::stopRequested) errors_.stopRun(RunEnd::terminate);
  if (status.failure == HostFailure::breakRequested) errors_.stopRun(RunEnd::breakStop);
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
        return ErrorNumber::pathNotFound;
      case HostFailure::accessDenied:
        return ErrorNumber::pathFileAccessError;
      case HostFailure::sharingViolation:
        return ErrorNumber::permissionDenied;
      case HostFailure::badDrive:
        return ErrorNumber::deviceUnavailable;
      default:
        return otherwise;
    }
  };

  if (mode == modeInput) {
    OpenResult opened = files.openFile(path, false);
    if (!opened.status.ok())
      errors_.raiseError(firstOpenError(opened.status, ErrorNumber::fileNotFound));
    return opened.handle;
  }

  OpenResult opened = files.openFile(path, true);
  if (opened.status.ok()) return opened.handle;
  if (opened.status.failure != HostFailure::fileNotFound)
    errors_.raiseError(firstOpenError(opened.status, ErrorNumber::tooManyFiles));

  OpenResult created = files.createFile(path);
  if (!created.status.ok()) {
    switch (created.status.failure) {
      case HostFailure::critical:
        errors_.raiseError(errorForCriticalReport(created.status.critical));
      case HostFailure::directoryFull:
        errors_.raiseError(ErrorNumber::tooManyFiles);
      case HostFailure::accessDenied:
      case HostFailure::sharingViolation:
        errors_.raiseError(ErrorNumber::pathFileAccessError);
      case HostFailure::fileNotFound:
        errors_.raiseError(ErrorNumber::fileNotFound);
      case HostFailure::badDrive:
        errors_.raiseError(ErrorNumber::deviceUnavailable);
      default:
        errors_.raiseError(ErrorNumber::tooManyFiles);
    }
  }
  HostStatus closed = files.closeFile(created.handle);
  if (!closed.ok()) errors_.raiseError(firstOpenError(closed, ErrorNumber::tooManyFiles));
  OpenResult reopened = files.openFile(path, true);
  if (!reopened.status.ok()) {
    ErrorNumber error = reopened.status.failure == HostFailure::fileNotFound
                            ? ErrorNumber::fileNotFound
                            : firstOpenError(reopened.status, ErrorNumber::tooManyFiles);
    errors_.raiseError(error);
  }
  return reopened.handle;
}

// Checks the request in a fixed order, then opens the platform path and sets up the record.
void Channels::openChannel(std::string_view name, int16_t number, int16_t recordLength,
                           int16_t mode) {
  clearSelection();
  if (name.empty()) errors_.raiseError(ErrorNumber::badFileNameOrNumber);
  bool builtIn = isBuiltInDevice(name);
  std::string path;
  if (!builtIn) {
    path = canonicalPath(name);
    if (path.find_first_of("*?") != std::string::npos) errors_.raiseError(ErrorNumber::badFileName);
  }
  auto unsignedNumber = static_cast<uint16_t>(number);
  if (unsignedNumber == 65535)
    errors_.raiseError(builtIn ? ErrorNumber::illegalFunctionCall
                               : ErrorNumber::badFileNameOrNumber);
  if (unsignedNumber == 0 || unsignedNumber > 255)
    errors_.raiseError(ErrorNumber::badFileNameOrNumber);
  if (table_.count(number)) errors_.raiseError(ErrorNumber::fileAlreadyOpen);
  if (recordLength != -1 && recordLength < 1) errors_.raiseError(ErrorNumber::illegalFunctionCall);
  if (mode != modeInput && mode != modeOutput) errors_.raiseError(ErrorNumber::illegalFunctionCall);
  if (builtIn) errors_.raiseError(ErrorNumber::deviceUnavailable);

  if (mode == modeOutput)
    for (const auto& [open, channel] : table_)
      if (samePath(channel->path, path)) errors_.raiseError(ErrorNumber::fileAlreadyOpen);

  int handle = openHandle(path, mode);
  std::unique_ptr<Channel> channel;
  try {
    channel = std::make_unique<Channel>();
    channel->bufferSize =
        recordLength == -1 ? defaultBufferSize : static_cast<uint16_t>(recordLength);
    channel->buffer.resize(channel->bufferSize);
  } catch (const std::bad_alloc&) {
    abandonHandle(handle);
    errors_.raiseError(ErrorNumber::outOfMemory);
  }
  channel->mode = static_cast<uint8_t>(mode);
  channel->handle = handle;
  channel->path = path;
  channel->moreData = true;
  channel->identity = platform_.files.identify(handle);

  if (platform_.files.isCharacterDevice(handle)) {
    channel->characterDevice = true;
    HostStatus raw = platform_.files.setRawMode(handle);
    if (!raw.ok()) {
      abandonHandle(handle);
      errors_.raiseError(raw.failure == HostFailure::critical ? errorForCriticalReport(raw.critical)
                                                              : ErrorNumber::deviceIoError);
    }
    channel->bufferSize = 1;
    channel->buffer.resize(1);
  } else if (mode == modeOutput) {
    // The old contents go only when the first bytes go out, or at the close.
    channel->truncationPending = true;
  }
  // A printer whose host file is a file already open (the work file, say) would read back its
  // own output or write over what is being read.
  for (const auto& [open, other] : table_) {
    bool printerInvolved = other->characterDevice || channel->characterDevice;
    if (printerInvolved && channel->identity && other->identity == channel->identity) {
      abandonHandle(handle);
      errors_.raiseError(ErrorNumber::fileAlreadyOpen);
    }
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
  if (channel.next == 0) return ErrorNumber::none;
  size_t count = channel.next;
  channel.next = 0;  // bytes whose write failed are not written again
  TransferResult wrote = files.writeFile(channel.handle, channel.buffer.data(), count);
  stopOnRequest(wrote.status);
  if (!wrote.status.ok()) return transferError(channel, wrote.status);
  if (wrote.count < count) {
    destroy = true;
    return channel.characterDevice ? ErrorNumber::deviceIoError : ErrorNumber::diskFull;
  }
  return ErrorNumber::none;
}

void Channels::flush(int number) {
  Channel& channel = *table_.at(number);
  bool destroy = false;
  ErrorNumber error = writeOut(channel, destroy);
  if (error == ErrorNumber::none) return;
  if (destroy) {
    abandonHandle(channel.handle);
    eraseChannel(number);
  } else {
    channel.failureReported = true;
  }
  errors_.raiseError(error);
}

void Channels::closeOne(int number) {
  Channel& channel = *table_.at(number);
  ErrorNumber error = ErrorNumber::none;
  bool destroy = false;
  if (!channel.characterDevice && channel.mode == modeOutput) error = writeOut(channel, destroy);
  HostStatus closed = platform_.files.closeFile(channel.handle);
  // A device whose write failed has had its report; what its close says adds nothing new.
  bool alreadyReported = channel.characterDevice && channel.failureReported;
  if (error == ErrorNumber::none && !closed.ok() && !alreadyReported)
    error = transferError(channel, closed);
  eraseChannel(number);
  stopOnRequest(closed);
  if (error != ErrorNumber::none) errors_.raiseError(error);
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
  if (number < 1 || number > 255) errors_.raiseError(ErrorNumber::badFileNameOrNumber);
  auto it = table_.find(number);
  if (it == table_.end()) errors_.raiseError(ErrorNumber::badFileNameOrNumber);
  return *it->second;
}

void Channels::selectOutputChannel(int16_t number) {
  Channel& channel = requestChannel(number);
  if (channel.mode != modeOutput) errors_.raiseError(ErrorNumber::badFileMode);
  clearSelection();
  selected_ = number;
  selectedChannel_ = &channel;
  selectedForOutput_ = true;
}

void Channels::selectInputChannel(int16_t number) {
  Channel& channel = requestChannel(number);
  if (channel.mode != modeInput) errors_.raiseError(ErrorNumber::inputPastEndOfFile);
  clearSelection();
  selected_ = number;
  selectedChannel_ = &channel;
}

Channel& Channels::selected() {
  // The record is kept at the selection, so the statement's every character finds it at once.
  if (selectedChannel_ == nullptr) errors_.raiseError(ErrorNumber::badFileNameOrNumber);
  return *selectedChannel_;
}

void Channels::endStatement() {
  int number = selected_;
  Channel* channel = selectedChannel_;
  // Released first: if the flush fails, the error's own statement end finds nothing selected.
  clearSelection();
  if (channel != nullptr && channel->characterDevice && channel->mode == modeOutput) flush(number);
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

// Copies the text into the buffer a piece at a time, flushing a full buffer before the next
// byte as putChannelChar does, so the file service sees the same writes.
namespace {

// The column after `bytes` written from `column`: a carriage return goes back to 0, and every
// byte from 32 up moves one on. Eight bytes at a time while none is below 32, the last eight
// read again where they overlap the words before them; byte by byte from a word that has one.
int columnAfter(int column, const uint8_t* bytes, size_t count) {
  size_t i = 0;
  if (count >= 8) {
    uint64_t word;
    for (; i + 8 < count; i += 8) {
      std::memcpy(&word, bytes + i, 8);
      if (hasLowByte(word)) break;
    }
    if (i + 8 >= count) {
      std::memcpy(&word, bytes + count - 8, 8);
      if (!hasLowByte(word)) return column + static_cast<int>(count);
    }
  }
  column += static_cast<int>(i);
  for (; i < count; ++i) {
    if (bytes[i] == 13)
      column = 0;
    else if (bytes[i] >= firstPlainCode)
      ++column;
  }
  return column;
}

}  // namespace

void Channels::putChannelText(std::string_view text) {
  Channel& channel = selected();
  // A device drops Ctrl-Z and has a buffer of one byte: byte by byte is the same there.
  if (channel.characterDevice) {
    for (char c : text) putChannelChar(static_cast<uint8_t>(c));
    return;
  }
  while (!text.empty()) {
    if (channel.next >= channel.bufferSize) flush(selected_);
    size_t room = static_cast<size_t>(channel.bufferSize - channel.next);
    size_t part = text.size() < room ? text.size() : room;
    uint8_t* into = channel.buffer.data() + channel.next;
    std::memcpy(into, text.data(), part);
    // The column counts mod 256, as the 8-bit field it stands for.
    channel.column = static_cast<uint8_t>(columnAfter(channel.column, into, part));
    channel.next = static_cast<uint16_t>(channel.next + part);
    text.remove_prefix(part);
  }
}

void Channels::putChannelPlainText(std::string_view text) {
  Channel& channel = selected();
  if (channel.characterDevice) {
    putChannelText(text);
    return;
  }
  while (!text.empty()) {
    if (channel.next >= channel.bufferSize) flush(selected_);
    size_t room = static_cast<size_t>(channel.bufferSize - channel.next);
    size_t part = text.size() < room ? text.size() : room;
    std::memcpy(channel.buffer.data() + channel.next, text.data(), part);
    // Every byte moves the column on, which counts mod 256.
    channel.column = static_cast<uint8_t>(channel.column + part);
    channel.next = static_cast<uint16_t>(channel.next + part);
    text.remove_prefix(part);
  }
}

void Channels::endChannelLine() {
  putChannelChar(13);
  putChannelChar(10);
}

void Channels::putChannelLine(std::string_view text) {
  Channel& channel = selected();
  const size_t room = static_cast<size_t>(channel.bufferSize - channel.next);
  // A line that fits in the buffer's room goes in at once: no byte of it finds the buffer full.
  if (channel.characterDevice || text.size() + 2 > room) {
    putChannelPlainText(text);
    endChannelLine();
    return;
  }
  uint8_t* into = channel.buffer.data() + channel.next;
  std::memcpy(into, text.data(), text.size());
  into[text.size()] = 13;
  into[text.size() + 1] = 10;
  channel.next = static_cast<uint16_t>(channel.next + text.size() + 2);
  channel.column = 0;  // after the carriage return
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
  if (channel.mode != modeInput) errors_.raiseError(ErrorNumber::badFileMode);
  if (readByte(channel) < 0) return -1;
  --channel.next;
  return 0;
}

// A line ends at a CR that does not follow an LF; an LF right after it is part of the ending.
std::string Channels::readChannelLine() {
  Channel& channel = selected();
  int c = readByte(channel);
  if (c < 0) errors_.raiseError(ErrorNumber::inputPastEndOfFile);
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
