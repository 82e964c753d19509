/*
 * Keeps each file as a shared byte string in a map keyed by its full upper-case path, while every
 * open handle carries its own position into those bytes. Opening, creating, finding and removing
 * take the same steps: the drive letter is checked, then the printer names, and only then is the
 * path resolved to a map key. A printer name therefore works even in a directory that does not
 * exist. Handles share ownership of the bytes with the map, so a change made through one handle is
 * seen by the others, and removing a name leaves open handles usable.
 */
#include "platform/kit/memory_drive.h"

#include <algorithm>

#include "platform/dos_names.h"

namespace tw {

namespace {

HostStatus failure(HostFailure kind) {
  return {kind, {}};
}

// The files of the drive are on its device 1.
constexpr uint64_t kDriveDevice = 1;

// Whether a path is on drive C:, the drive's only one.
bool onDrive(std::string_view path) {
  return path.size() >= 2 && upperAscii(path[0]) == 'C' && path[1] == ':';
}

// A path as the drive spells it: upper case, with the PC's other separator, "/", as "\".
std::string spelled(std::string_view path) {
  // Map and set compare keys byte by byte, so each path must pass through here before a lookup:
  // "c:/sub/a.txt" becomes "C:\SUB\A.TXT".
  std::string result(path);
  for (char& c : result) c = c == '/' ? '\\' : upperAscii(c);
  return result;
}

}  // namespace

std::optional<std::string> MemoryDrive::currentDirectory(char drive) {
  if (upperAscii(drive) != 'C') return std::nullopt;
  return currentDirectory_;
}

// Splits after the last backslash: "c:\sub\a.txt" gives "C:\SUB\" and "A.TXT". "C:A.TXT" has no
// backslash and fails as pathNotFound, because the current directory is not consulted. A path
// ending in a backslash gives an empty name, and `status` is written only on failure.
std::optional<MemoryDrive::Place> MemoryDrive::placeOf(const std::string& path,
                                                       HostStatus& status) const {
  if (!onDrive(path)) {
    status = failure(HostFailure::badDrive);
    return std::nullopt;
  }
  std::string key = spelled(path);
  size_t slash = key.find_last_of('\\');
  if (slash == std::string::npos || directories_.count(key.substr(0, slash + 1)) == 0) {
    status = failure(HostFailure::pathNotFound);
    return std::nullopt;
  }
  return Place{key.substr(0, slash + 1), key.substr(slash + 1)};
}

const MemoryDrive::File* MemoryDrive::fileAt(const std::string& path) const {
  HostStatus status;
  std::optional<Place> place = placeOf(path, status);
  if (!place) return nullptr;
  auto found = files_.find(place->key());
  return found == files_.end() ? nullptr : found->second.get();
}

// Numbers only count up, so a handle already closed does not come to mean a file opened later.
OpenResult MemoryDrive::openHandle(OpenFile open) {
  int handle = nextHandle_++;
  handles_[handle] = std::move(open);
  return {handle, {}};
}

OpenResult MemoryDrive::openFile(const std::string& path, bool forWriting) {
  // Open printers count towards the limit as well as files.
  if (handles_.size() >= handleLimit) return {-1, failure(HostFailure::tooManyHandles)};
  if (!onDrive(path)) return {-1, failure(HostFailure::badDrive)};
  if (int printer = printerNumber(path)) {
    // A printer takes output only; reading from one is refused.
    if (!forWriting) return {-1, failure(HostFailure::accessDenied)};
    return openHandle(OpenFile{{}, 0, true, printer, {}});
  }
  HostStatus status;
  std::optional<Place> place = placeOf(path, status);
  if (!place) return {-1, status};
  auto found = files_.find(place->key());
  if (found == files_.end()) return {-1, failure(HostFailure::fileNotFound)};
  // Opening for writing keeps the contents and starts at byte 0; such a handle cannot read, as
  // readFile refuses it.
  return openHandle(OpenFile{found->second, 0, forWriting, 0, {}});
}

OpenResult MemoryDrive::createFile(const std::string& path) {
  if (handles_.size() >= handleLimit) return {-1, failure(HostFailure::tooManyHandles)};
  if (!onDrive(path)) return {-1, failure(HostFailure::badDrive)};
  if (int printer = printerNumber(path)) return openHandle(OpenFile{{}, 0, true, printer, {}});
  HostStatus status;
  std::optional<Place> place = placeOf(path, status);
  if (!place) return {-1, status};
  // A directory is no file to make.
  if (place->name.empty() || directories_.count(place->key() + '\\') != 0)
    return {-1, failure(HostFailure::accessDenied)};
  // A file that exists is emptied: handles already open on it see it empty as well.
  std::shared_ptr<File>& file = files_[place->key()];
  // The lookup above has already put an empty pointer in the map for a new name, so it must be
  // filled here. An existing file is cleared in place and keeps its node, and with it its
  // identity.
  if (file)
    file->bytes.clear();
  else
    file = std::make_shared<File>(File{{}, nextNode_++});
  return openHandle(OpenFile{file, 0, true, 0, {}});
}

TransferResult MemoryDrive::readFile(int handle, uint8_t* buffer, size_t count) {
  auto open = handles_.find(handle);
  // A printer handle has no file, so it is refused here before the file is used.
  if (open == handles_.end() || !open->second.file || open->second.forWriting)
    return {0, failure(HostFailure::accessDenied)};
  OpenFile& reader = open->second;
  const std::string& bytes = reader.file->bytes;
  // Another handle may have cut the file short of this position; the test keeps the unsigned
  // subtraction from wrapping. With 10 bytes, position 8 and count 5, 2 bytes are moved; at the
  // end 0 are moved and the status is still ok.
  size_t moved =
      reader.position < bytes.size() ? std::min(count, bytes.size() - reader.position) : 0;
  std::copy_n(bytes.data() + reader.position, moved, buffer);
  reader.position += moved;
  return {moved, {}};
}

TransferResult MemoryDrive::writeFile(int handle, const uint8_t* bytes, size_t count) {
  auto open = handles_.find(handle);
  if (open == handles_.end() || !open->second.forWriting)
    return {0, failure(HostFailure::accessDenied)};
  OpenFile& writer = open->second;
  std::string_view text(reinterpret_cast<const char*>(bytes), count);
  if (writer.printer != 0) {
    HostStatus printed = printers_.print(writer.printer, text);
    if (!printed.ok()) return {0, printed};
    // Only bytes the printer took are kept, since closeFile hands them on as the whole print.
    writer.printed += text;
    return {count, {}};
  }
  std::string& contents = writer.file->bytes;
  // A zero-length write cuts the file where the handle stands.
  if (count == 0) {
    if (contents.size() > writer.position) contents.resize(writer.position);
    return {0, {}};
  }
  // When the file was cut through another handle, the gap up to this position is filled with zero
  // bytes; replace would throw on a position past the end.
  if (contents.size() < writer.position) contents.resize(writer.position);
  // Overwrites what lies under the write and lets the rest extend the file: 5 bytes at position 8
  // of 10 replace 2 and leave 13.
  contents.replace(writer.position, std::min(count, contents.size() - writer.position), text);
  writer.position += count;
  return {count, {}};
}

HostStatus MemoryDrive::closeFile(int handle) {
  auto open = handles_.find(handle);
  if (open == handles_.end()) return failure(HostFailure::other);
  // The handle is taken out of the table before the printer finishes, so it is closed even when
  // finishPrinting reports a failure.
  OpenFile closed = std::move(open->second);
  handles_.erase(open);
  if (closed.printer != 0) return printers_.finishPrinting(closed.printer, closed.printed);
  return {};
}

bool MemoryDrive::isCharacterDevice(int handle) {
  auto open = handles_.find(handle);
  return open != handles_.end() && open->second.printer != 0;
}

std::optional<FileIdentity> MemoryDrive::identify(int handle) {
  auto open = handles_.find(handle);
  if (open == handles_.end() || !open->second.file) return std::nullopt;
  return FileIdentity{kDriveDevice, open->second.file->node};
}

HostStatus MemoryDrive::findFile(const std::string& path) {
  if (!onDrive(path)) return failure(HostFailure::badDrive);
  // The printers are in every directory.
  if (printerNumber(path)) return {};
  HostStatus status;
  std::optional<Place> place = placeOf(path, status);
  if (!place) return status;
  // Directories are kept apart from files, so the name of a directory alone gives fileNotFound.
  return files_.count(place->key()) != 0 ? HostStatus{} : failure(HostFailure::fileNotFound);
}

HostStatus MemoryDrive::removeFile(const std::string& path) {
  if (!onDrive(path)) return failure(HostFailure::badDrive);
  if (printerNumber(path)) return failure(HostFailure::accessDenied);
  HostStatus status;
  std::optional<Place> place = placeOf(path, status);
  if (!place) return status;
  // Only the map's share is dropped; a file created later under this name gets a new node.
  return files_.erase(place->key()) != 0 ? HostStatus{} : failure(HostFailure::fileNotFound);
}

FileNames MemoryDrive::listFiles(const std::string& directory) {
  FileNames list;
  if (!onDrive(directory)) {
    list.status = failure(HostFailure::badDrive);
    return list;
  }
  std::string prefix = spelled(directory);
  // The closing backslash keeps "C:\SUB" from also matching files under "C:\SUBWAY\".
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  if (directories_.count(prefix) == 0) {
    list.status = failure(HostFailure::pathNotFound);
    return list;
  }
  // The map keeps the paths, and so the names of one directory, in byte order.
  for (auto file = files_.lower_bound(prefix);
       file != files_.end() && file->first.compare(0, prefix.size(), prefix) == 0; ++file)
    if (file->first.find('\\', prefix.size()) == std::string::npos)
      list.names.push_back(file->first.substr(prefix.size()));
  return list;
}

void MemoryDrive::putFile(const std::string& path, std::string bytes) {
  // The directory is not checked here: it must be the root or added by makeDirectory, or openFile
  // will not reach the file.
  std::shared_ptr<File>& file = files_[spelled(path)];
  if (!file) file = std::make_shared<File>(File{{}, nextNode_++});
  file->bytes = std::move(bytes);
}

void MemoryDrive::makeDirectory(const std::string& path) {
  std::string directory = spelled(path);
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  // Parent directories are not added, and adding a directory twice changes nothing.
  directories_.insert(std::move(directory));
}

std::string MemoryDrive::contents(const std::string& path) const {
  const File* file = fileAt(path);
  return file ? file->bytes : std::string();
}

std::optional<FileIdentity> MemoryDrive::identityOf(const std::string& path) const {
  const File* file = fileAt(path);
  if (!file) return std::nullopt;
  return FileIdentity{kDriveDevice, file->node};
}

}  // namespace tw
