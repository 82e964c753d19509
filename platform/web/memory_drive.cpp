/*
 * Keeps the files of a one-directory drive C in memory and serves them through numbered handles. A
 * path is first tested for a printer name when opened or created, otherwise `keyOf` turns it into
 * the key of `files_`. Files are held by shared pointer, so handles on one file see the same bytes
 * while each keeps its own position. Printer handles take their numbers from the same sequence,
 * but their output goes to `printers_`.
 */
#include "platform/web/memory_drive.h"

#include <algorithm>

#include "platform/dos_names.h"

namespace tw {

namespace {

HostStatus failure(HostFailure kind) {
  return {kind, {}};
}

// The files of the drive are on its device 1.
constexpr uint64_t kDriveDevice = 1;

}  // namespace

std::optional<std::string> MemoryDrive::currentDirectory(char drive) {
  if (upperAscii(drive) != 'C') return std::nullopt;
  return std::string("\\");
}

// Turns a path into the upper-case name the map is keyed by: c:\save.dat gives SAVE.DAT, so names
// differing only in ASCII case are one file. `status` is written only when the result is nullopt.
std::optional<std::string> MemoryDrive::keyOf(const std::string& path, HostStatus& status) const {
  if (path.size() < 3 || upperAscii(path[0]) != 'C' || path[1] != ':' || path[2] != '\\') {
    status = failure(HostFailure::badDrive);
    return std::nullopt;
  }
  std::string name = path.substr(3);
  // The drive has its root and nothing below it.
  if (name.find('\\') != std::string::npos) {
    status = failure(HostFailure::pathNotFound);
    return std::nullopt;
  }
  // The root alone, C:\, names no file that could be opened or removed.
  if (name.empty()) {
    status = failure(HostFailure::accessDenied);
    return std::nullopt;
  }
  std::transform(name.begin(), name.end(), name.begin(), upperAscii);
  return name;
}

OpenResult MemoryDrive::openHandle(std::shared_ptr<File> file, bool forWriting) {
  if (handles_.size() >= handleLimit) return {-1, failure(HostFailure::tooManyHandles)};
  // Numbers only count upwards, so a closed handle's number is not handed out again by this
  // counter.
  int handle = nextHandle_++;
  handles_[handle] = OpenFile{std::move(file), 0, forWriting};
  return {handle, {}};
}

OpenResult MemoryDrive::openPrinter(int number) {
  if (handles_.size() >= handleLimit) return {-1, failure(HostFailure::tooManyHandles)};
  int handle = nextHandle_++;
  // The entry without a file makes the printer count towards `handleLimit`, and its null pointer
  // is what `readFile` and `identify` refuse.
  handles_[handle] = OpenFile{};
  printers_.open(handle, number);
  return {handle, {}};
}

OpenResult MemoryDrive::openFile(const std::string& path, bool forWriting) {
  if (int printer = printerNumber(path)) {
    // A printer takes output only; reading from one is refused.
    if (!forWriting) return {-1, failure(HostFailure::accessDenied)};
    return openPrinter(printer);
  }
  HostStatus status;
  std::optional<std::string> key = keyOf(path, status);
  if (!key) return {-1, status};
  auto found = files_.find(*key);
  if (found == files_.end()) return {-1, failure(HostFailure::fileNotFound)};
  return openHandle(found->second, forWriting);
}

OpenResult MemoryDrive::createFile(const std::string& path) {
  if (int printer = printerNumber(path)) return openPrinter(printer);
  HostStatus status;
  std::optional<std::string> key = keyOf(path, status);
  if (!key) return {-1, status};
  // A file that exists is emptied: handles already open on it see it empty as well.
  std::shared_ptr<File>& file = files_[*key];
  // The lookup has inserted a null pointer if the name was new. `file` refers to the map's own
  // slot, so the assignment below stores the new file there.
  if (file)
    file->bytes.clear();
  else
    file = std::make_shared<File>(File{{}, nextNode_++});
  return openHandle(file, true);
}

TransferResult MemoryDrive::readFile(int handle, uint8_t* buffer, size_t count) {
  auto open = handles_.find(handle);
  if (open == handles_.end() || !open->second.file) return {0, failure(HostFailure::accessDenied)};
  OpenFile& reader = open->second;
  const std::string& bytes = reader.file->bytes;
  // At position 8 of 10 bytes, a request for 5 moves 2. At or past the end it moves none and still
  // succeeds.
  size_t moved =
      reader.position < bytes.size() ? std::min(count, bytes.size() - reader.position) : 0;
  std::copy_n(bytes.data() + reader.position, moved, buffer);
  reader.position += moved;
  return {moved, {}};
}

TransferResult MemoryDrive::writeFile(int handle, const uint8_t* bytes, size_t count) {
  // Printers are tried first because their entry in `handles_` has no file to write to.
  if (printers_.owns(handle)) return printers_.write(handle, bytes, count);
  auto open = handles_.find(handle);
  if (open == handles_.end() || !open->second.forWriting)
    return {0, failure(HostFailure::accessDenied)};
  OpenFile& writer = open->second;
  std::string& contents = writer.file->bytes;
  // A zero-length write cuts the file where the handle stands.
  if (count == 0) {
    // The cut only shortens; a position at or past the end leaves the file as it is.
    if (contents.size() > writer.position) contents.resize(writer.position);
    return {0, {}};
  }
  // Another handle may have emptied or cut the file since this one moved, leaving its position
  // past the end. The gap is filled with zero bytes, so the replacement below starts within the
  // string.
  if (contents.size() < writer.position) contents.resize(writer.position);
  // Overwrites what is there and appends the rest: 5 bytes written at position 8 of 10 replace 2
  // and make the file 13 long.
  contents.replace(writer.position, std::min(count, contents.size() - writer.position),
                   reinterpret_cast<const char*>(bytes), count);
  writer.position += count;
  return {count, {}};
}

HostStatus MemoryDrive::closeFile(int handle) {
  auto open = handles_.find(handle);
  if (open == handles_.end()) return failure(HostFailure::other);
  // A printer has an entry here as well as in `printers_`; both must go, or the handle would still
  // count towards the limit.
  handles_.erase(open);
  if (printers_.owns(handle)) return printers_.close(handle);
  return {};
}

std::optional<FileIdentity> MemoryDrive::identify(int handle) {
  // A printer of the page is no file, so it can never be the same as one.
  auto open = handles_.find(handle);
  if (open == handles_.end() || !open->second.file) return std::nullopt;
  return FileIdentity{kDriveDevice, open->second.file->node};
}

HostStatus MemoryDrive::findFile(const std::string& path) {
  HostStatus status;
  std::optional<std::string> key = keyOf(path, status);
  if (!key) return status;
  return files_.count(*key) != 0 ? HostStatus{} : failure(HostFailure::fileNotFound);
}

// Only the name goes. Handles already open share ownership of the file and can go on using its
// bytes, and a file created later under that name is a separate one with its own node.
HostStatus MemoryDrive::removeFile(const std::string& path) {
  HostStatus status;
  std::optional<std::string> key = keyOf(path, status);
  if (!key) return status;
  return files_.erase(*key) != 0 ? HostStatus{} : failure(HostFailure::fileNotFound);
}

FileNames MemoryDrive::listFiles(const std::string& directory) {
  FileNames list;
  std::string root = directory;
  if (!root.empty() && root.back() == '\\') root.pop_back();
  if (root.size() != 2 || upperAscii(root[0]) != 'C' || root[1] != ':') {
    list.status =
        failure(root.size() >= 2 && upperAscii(root[0]) != 'C' ? HostFailure::badDrive
                                                               : HostFailure::pathNotFound);
    return list;
  }
  // The map keeps its names in byte order.
  for (const auto& file : files_) list.names.push_back(file.first);
  return list;
}

// Gives a copy of the bytes; a bad path, a missing file and an empty file all give an empty
// string.
std::string MemoryDrive::contents(const std::string& path) const {
  HostStatus status;
  std::optional<std::string> key = keyOf(path, status);
  if (!key) return {};
  auto found = files_.find(*key);
  return found == files_.end() ? std::string() : found->second->bytes;
}

}  // namespace tw
