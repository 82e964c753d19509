/*
 * Answers the program's file calls from maps held in memory, so a test can set up files, devices
 * and failures beforehand and inspect the outcome afterwards. Opening or creating adds an entry to
 * the handle table, and reads and writes go from that entry to the stored data through `fileOf`.
 * Where a call can be injected, a scripted failure is looked up before the simulated checks, so it
 * wins over the state of the maps. Calls that are logged append their record after the outcome is
 * known, and `trace` and `fileTrace` turn that log into text for comparison.
 */
#include "tests/fake/fake_files.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace tw::fake {

namespace {

// Changes only ASCII a to z, so the result does not depend on the locale.
std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// These words end up in the trace text that tests compare, so renaming one changes expected
// traces. A critical failure carries its code, as in "critical 2" for code 2.
std::string failureName(const HostStatus& status) {
  switch (status.failure) {
    case HostFailure::none:
      return "ok";
    case HostFailure::fileNotFound:
      return "fileNotFound";
    case HostFailure::pathNotFound:
      return "pathNotFound";
    case HostFailure::accessDenied:
      return "accessDenied";
    case HostFailure::sharingViolation:
      return "sharingViolation";
    case HostFailure::directoryFull:
      return "directoryFull";
    case HostFailure::tooManyHandles:
      return "tooManyHandles";
    case HostFailure::badDrive:
      return "badDrive";
    case HostFailure::other:
      return "other";
    case HostFailure::critical:
      return "critical " + std::to_string(status.critical.code);
    case HostFailure::stopRequested:
      return "stopRequested";
    case HostFailure::breakRequested:
      return "breakRequested";
  }
  // With no default case above, a compiler that warns about unhandled enumerators can point out a
  // newly added failure.
  return "?";
}

// Builds one trace line: the call, its operand, then " -> " and a result where there is something
// to tell. A drive query returns early and never shows a status.
std::string describe(const FileCallRecord& record) {
  std::string handle = std::to_string(record.handle);
  std::string text;
  switch (record.call) {
    case FileCall::currentDrive:
      return "drive";
    case FileCall::currentDirectory:
      text = "directory";
      break;
    case FileCall::open:
      text = "open " + record.path + (record.forWriting ? " w" : " r");
      break;
    case FileCall::create:
      text = "create " + record.path;
      break;
    case FileCall::read:
    case FileCall::write:
      text = (record.call == FileCall::read ? "read " : "write ") + handle + " " +
             std::to_string(record.asked);
      // Only a successful transfer that came up short shows its count: asking 512 and getting 100
      // gives "read 5 512 -> 100", while a full one stays "read 5 512". A failed transfer shows
      // the failure name instead, added below.
      if (record.status.ok() && record.moved != record.asked)
        text += " -> " + std::to_string(record.moved);
      break;
    case FileCall::close:
      text = "close " + handle;
      break;
    case FileCall::deviceInfo:
      text = "device " + handle;
      break;
    case FileCall::rawMode:
      text = "raw " + handle;
      break;
    case FileCall::find:
      text = "find " + record.path;
      break;
    case FileCall::remove:
      text = "remove " + record.path;
      break;
    case FileCall::list:
      text = "list " + record.path;
      break;
  }
  // Success is silent except for open and create, whose new handle is needed to match later lines,
  // as in "open C:\X r -> 5" followed by "close 5".
  if (!record.status.ok()) {
    text += " -> " + failureName(record.status);
  } else if (record.call == FileCall::open || record.call == FileCall::create) {
    text += " -> " + handle;
  }
  return text;
}

}  // namespace

// Registers each printer port as a device up front, so `deviceName` recognises the ports without
// any setup by the test.
FakeFiles::FakeFiles() {
  for (const PrinterPort& port : printerPorts)
    devices[std::string(port.name)].characterDevice = true;
}

// Walks the injections in the order they were added and returns the first that is due. A matching
// entry with a countdown above 1 is lowered and passed over, so a countdown of 3 lets two matching
// calls through and fires on the third. Once one fires the walk stops, so entries behind it do not
// count this call.
std::optional<Injection> FakeFiles::injected(FileCall call, const std::string& path) {
  for (auto it = injections.begin(); it != injections.end(); ++it) {
    if (it->call != call || (!it->path.empty() && it->path != path)) continue;
    if (it->countdown > 1) {
      --it->countdown;
      continue;
    }
    // The copy is taken first because erasing invalidates the iterator. A repeating entry stays in
    // the list with its countdown used up, so it fires again on the next matching call.
    Injection fired = *it;
    if (!it->repeat) injections.erase(it);
    return fired;
  }
  return std::nullopt;
}

// Follows the DOS rule that a device name is found in any directory and with any extension:
// "C:\SUB\lpt1.txt" is cut to "lpt1.txt", then "lpt1", and looked up as "LPT1". Keys in `devices`
// must therefore be upper case and without an extension.
std::optional<std::string> FakeFiles::deviceName(const std::string& path) const {
  size_t slash = path.find_last_of("\\/:");
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name = upper(last.substr(0, last.find('.')));
  if (devices.count(name)) return name;
  return std::nullopt;
}

// Keeps the final separator, since entries in `directories` end in a backslash: "C:\SUB/X" gives
// "C:\SUB\". A path without any slash, such as "C:X", has no parent here and is refused.
bool FakeFiles::parentExists(const std::string& path) const {
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return false;
  std::string parent = path.substr(0, slash + 1);
  std::replace(parent.begin(), parent.end(), '/', '\\');
  return directories.count(parent) != 0;
}

// Numbers only go up and are not reused after a close, so a stale handle is not mistaken for a
// newer one.
int FakeFiles::newHandle(std::string path, bool device, bool forWriting) {
  int handle = nextHandle++;
  handles[handle] = OpenFile{std::move(path), device, forWriting, 0};
  return handle;
}

// Looks the entry up anew each time instead of keeping a pointer in the handle, because a file can
// be removed while a handle to it is open. The result is then null, and reads and writes report
// accessDenied.
FakeFile* FakeFiles::fileOf(const OpenFile& open) {
  auto& table = open.device ? devices : files;
  auto it = table.find(open.path);
  return it == table.end() ? nullptr : &it->second;
}

// Takes the exact key, a full path or a bare device name; it does not reduce "C:\LPT1" to "LPT1".
std::string FakeFiles::contents(const std::string& path) const {
  if (auto it = files.find(path); it != files.end()) return it->second.data;
  if (auto it = devices.find(path); it != devices.end()) return it->second.data;
  return {};
}

std::vector<std::string> FakeFiles::trace() const {
  std::vector<std::string> lines;
  for (const FileCallRecord& record : calls) lines.push_back(describe(record));
  return lines;
}

std::vector<std::string> FakeFiles::fileTrace() const {
  std::vector<std::string> lines;
  for (const FileCallRecord& record : calls)
    if (record.call != FileCall::currentDrive && record.call != FileCall::currentDirectory)
      lines.push_back(describe(record));
  return lines;
}

char FakeFiles::currentDrive() {
  calls.push_back({FileCall::currentDrive});
  return 'C';
}

// Only drive C exists. This query and `currentDrive` do not consult the injections.
std::optional<std::string> FakeFiles::currentDirectory(char drive) {
  FileCallRecord record{FileCall::currentDirectory};
  record.path = std::string(1, drive);
  if (drive != 'C') record.status.failure = HostFailure::badDrive;
  calls.push_back(record);
  if (drive != 'C') return std::nullopt;
  return workingDirectory;
}

// The order of the checks decides which failure is reported when several apply. A device is
// matched before the parent directory is checked, so "C:\NONE\LPT1" opens although C:\NONE does
// not exist. On failure the record's handle stays -1, and that is what the caller gets.
OpenResult FakeFiles::openFile(const std::string& path, bool forWriting) {
  FileCallRecord record{FileCall::open, path};
  record.forWriting = forWriting;
  std::optional<std::string> device = deviceName(path);
  if (auto injection = injected(FileCall::open, path)) {
    record.status = injection->status;
  } else if (static_cast<int>(handles.size()) >= handleLimit) {
    record.status.failure = HostFailure::tooManyHandles;
  } else if (path.rfind("C:", 0) != 0) {
    record.status.failure = HostFailure::badDrive;
  } else if (device) {
    record.handle = newHandle(*device, true, forWriting);
  } else if (!parentExists(path)) {
    record.status.failure = HostFailure::pathNotFound;
  } else if (!files.count(path)) {
    record.status.failure = HostFailure::fileNotFound;
  } else if (forWriting && files[path].readOnly) {
    record.status.failure = HostFailure::accessDenied;
  } else {
    record.handle = newHandle(path, false, forWriting);
  }
  calls.push_back(record);
  return {record.handle, record.status};
}

// Differs from opening in that a missing file is no error.
OpenResult FakeFiles::createFile(const std::string& path) {
  FileCallRecord record{FileCall::create, path};
  record.forWriting = true;
  std::optional<std::string> device = deviceName(path);
  if (auto injection = injected(FileCall::create, path)) {
    record.status = injection->status;
  } else if (static_cast<int>(handles.size()) >= handleLimit) {
    record.status.failure = HostFailure::tooManyHandles;
  } else if (path.rfind("C:", 0) != 0) {
    record.status.failure = HostFailure::badDrive;
  } else if (device) {
    record.handle = newHandle(*device, true, true);
  } else if (!parentExists(path)) {
    record.status.failure = HostFailure::pathNotFound;
  } else if (files.count(path) && files[path].readOnly) {
    record.status.failure = HostFailure::accessDenied;
  } else {
    // Indexing adds the file when it is new and otherwise empties the existing one, keeping its
    // other attributes. A device opened by the branch above keeps what was already written to it.
    files[path].data.clear();
    record.handle = newHandle(path, false, true);
  }
  calls.push_back(record);
  return {record.handle, record.status};
}

// An injection without a byte count replaces the whole read by its status. One with a count only
// lowers the limit, and the read still has to pass the handle checks. A handle opened for writing
// cannot be read.
TransferResult FakeFiles::readFile(int handle, uint8_t* buffer, size_t count) {
  FileCallRecord record{FileCall::read};
  record.handle = handle;
  record.asked = count;
  auto it = handles.find(handle);
  FakeFile* file = it == handles.end() ? nullptr : fileOf(it->second);
  if (it != handles.end()) record.path = it->second.path;
  std::optional<Injection> injection = injected(FileCall::read, record.path);
  if (injection && !injection->moved) {
    record.status = injection->status;
  } else if (!file || it->second.forWriting) {
    record.status.failure = HostFailure::accessDenied;
  } else {
    size_t position = it->second.position;
    size_t available = position < file->data.size() ? file->data.size() - position : 0;
    // With 1000 bytes stored, position 900 and 512 asked, 100 are moved. At the end of the data 0
    // are moved and the status stays ok, which is how the caller sees the end of the file.
    size_t moved = std::min({count, available, injection ? *injection->moved : count});
    std::memcpy(buffer, file->data.data() + position, moved);
    it->second.position += moved;
    record.moved = moved;
    record.bytes = file->data.substr(position, moved);
  }
  calls.push_back(record);
  return {record.moved, record.status};
}

TransferResult FakeFiles::writeFile(int handle, const uint8_t* bytes, size_t count) {
  FileCallRecord record{FileCall::write};
  record.handle = handle;
  record.asked = count;
  auto it = handles.find(handle);
  FakeFile* file = it == handles.end() ? nullptr : fileOf(it->second);
  if (it != handles.end()) record.path = it->second.path;
  std::optional<Injection> injection = injected(FileCall::write, record.path);
  if (injection && !injection->moved) {
    record.status = injection->status;
  } else if (!file || !it->second.forWriting) {
    record.status.failure = HostFailure::accessDenied;
  } else if (count == 0) {
    // A write of zero bytes cuts the file at the current position, as DOS does. The minimum keeps
    // it from growing when the position lies past the end; devices are left alone.
    if (!it->second.device) file->data.resize(std::min(file->data.size(), it->second.position));
  } else {
    size_t moved = injection ? std::min(count, *injection->moved) : count;
    // A full disk shows as a short write with status ok, not as a failure: with 100 bytes left, a
    // write of 512 moves 100. Space is charged for each byte moved, also when it overwrites
    // existing data, and removing or truncating files gives none back.
    if (diskSpace && !it->second.device) {
      moved = std::min(moved, *diskSpace);
      *diskSpace -= moved;
    }
    std::string data(reinterpret_cast<const char*>(bytes), moved);
    // Devices only append and have no use for a position.
    if (it->second.device) {
      file->data += data;
    } else {
      size_t position = it->second.position;
      // Grows the file first so that the replaced range exists: 5 bytes at position 8 of a 10-byte
      // file make it 13 long, then bytes 8 to 12 are replaced.
      if (file->data.size() < position + moved) file->data.resize(position + moved);
      file->data.replace(position, moved, data);
      it->second.position += moved;
    }
    record.moved = moved;
    record.bytes = data;
  }
  calls.push_back(record);
  return {record.moved, record.status};
}

HostStatus FakeFiles::closeFile(int handle) {
  FileCallRecord record{FileCall::close};
  record.handle = handle;
  auto it = handles.find(handle);
  if (it != handles.end()) record.path = it->second.path;
  // Looked up while the entry still exists, since the path filter needs the handle's path, and
  // erasing the entry ends the use of `it`.
  std::optional<Injection> injection = injected(FileCall::close, record.path);
  if (it == handles.end()) {
    record.status.failure = HostFailure::other;
  } else {
    // A failed close still releases the handle, as on the host.
    handles.erase(it);
    if (injection) record.status = injection->status;
  }
  calls.push_back(record);
  return record.status;
}

bool FakeFiles::isCharacterDevice(int handle) {
  FileCallRecord record{FileCall::deviceInfo};
  record.handle = handle;
  auto it = handles.find(handle);
  bool device = false;
  if (it != handles.end()) {
    record.path = it->second.path;
    FakeFile* file = fileOf(it->second);
    device = file && file->characterDevice;
  }
  calls.push_back(record);
  return device;
}

// Changes no state; tests see the request through the log, and an injection can make it fail.
HostStatus FakeFiles::setRawMode(int handle) {
  FileCallRecord record{FileCall::rawMode};
  record.handle = handle;
  auto it = handles.find(handle);
  if (it != handles.end()) record.path = it->second.path;
  if (auto injection = injected(FileCall::rawMode, record.path)) record.status = injection->status;
  calls.push_back(record);
  return record.status;
}

// Hashes the backing file's path for a device that has one, so a printer redirected to "C:\X" gets
// the same identity as an open handle on "C:\X" itself.
std::optional<FileIdentity> FakeFiles::identify(int handle) {
  auto it = handles.find(handle);
  if (it == handles.end()) return std::nullopt;
  std::string key = it->second.path;
  if (it->second.device) {
    const std::string& backing = devices[key].backingFile;
    if (!backing.empty()) key = backing;
  }
  return FileIdentity{0, std::hash<std::string>{}(key)};
}

HostStatus FakeFiles::findFile(const std::string& path) {
  FileCallRecord record{FileCall::find, path};
  if (auto injection = injected(FileCall::find, path)) {
    record.status = injection->status;
  } else if (path.rfind("C:", 0) != 0) {
    record.status.failure = HostFailure::badDrive;
  } else if (deviceName(path)) {
    // devices are in every directory
  } else if (!parentExists(path)) {
    record.status.failure = HostFailure::pathNotFound;
  } else if (!files.count(path)) {
    record.status.failure = HostFailure::fileNotFound;
  }
  calls.push_back(record);
  return record.status;
}

HostStatus FakeFiles::removeFile(const std::string& path) {
  FileCallRecord record{FileCall::remove, path};
  if (auto injection = injected(FileCall::remove, path)) {
    record.status = injection->status;
  } else if (path.rfind("C:", 0) != 0) {
    record.status.failure = HostFailure::badDrive;
  } else if (deviceName(path) || (files.count(path) && files[path].readOnly)) {
    record.status.failure = HostFailure::accessDenied;
  } else if (!parentExists(path)) {
    // The condition below does the removal itself: `erase` returns the number of entries removed,
    // and 0 means there was no such file.
    record.status.failure = HostFailure::pathNotFound;
  } else if (!files.erase(path)) {
    record.status.failure = HostFailure::fileNotFound;
  }
  calls.push_back(record);
  return record.status;
}

// Accepts the directory with or without its final backslash. For "C:\", a stored "C:\A.TXT" is
// listed as "A.TXT", while "C:\SUB\B.TXT" is skipped because a separator follows the prefix. Names
// come in the map's sorted order, and subdirectories are not listed; an existing directory without
// files gives an empty list and status ok.
FileNames FakeFiles::listFiles(const std::string& directory) {
  FileCallRecord record{FileCall::list, directory};
  FileNames listed;
  std::string prefix = directory;
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  if (auto injection = injected(FileCall::list, directory)) {
    record.status = injection->status;
  } else if (!directories.count(prefix)) {
    record.status.failure = HostFailure::pathNotFound;
  } else {
    for (const auto& [path, file] : files)
      if (path.rfind(prefix, 0) == 0 &&
          path.find_first_of("\\/", prefix.size()) == std::string::npos)
        listed.names.push_back(path.substr(prefix.size()));
  }
  listed.status = record.status;
  calls.push_back(record);
  return listed;
}

}  // namespace tw::fake
