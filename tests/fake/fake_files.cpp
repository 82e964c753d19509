/*
 * Answers file calls from an in-memory drive while keeping a record of them, so that a test can
 * see what the program asked and what it got. A recorded call that takes a handle looks up the
 * path the handle was opened by, because both the record and the matching of injections need it.
 * Opens, transfers, closes, raw mode, finds, removals and listings then ask for an injection,
 * which can replace the drive's answer or shorten a transfer. The table of open handles is filled
 * by a successful open and emptied by a close.
 */
#include "tests/fake/fake_files.h"

#include <algorithm>

#include "platform/dos_names.h"

namespace tw::fake {

namespace {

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
  // Reached only by a value outside the cases above, since the switch has no default.
  return "?";
}

// Builds the call first and its outcome after it: a good open reads "open C:\X r -> 5", a failed
// one "open C:\X r -> fileNotFound".
std::string describe(const FileCallRecord& record) {
  std::string handle = std::to_string(record.handle);
  std::string text;
  switch (record.call) {
    case FileCall::currentDrive:
      // Returns early, as the record holds neither the drive's letter nor a failure to append.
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
      // Only a short transfer shows its count: 512 asked and 100 moved gives "write 5 512 -> 100".
      // A failed one gets the failure's name below instead.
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
  if (!record.status.ok()) {
    text += " -> " + failureName(record.status);
  } else if (record.call == FileCall::open || record.call == FileCall::create) {
    text += " -> " + handle;
  }
  return text;
}

}  // namespace

// Gives the first injection that is due, in the order they were added. Matching ones passed on the
// way each count down, but those behind the one that fires do not. With read injections of
// countdown 2 and 1, the first read lowers the first to 1 and fires the second; the next read
// fires the first. Paths must match exactly as spelled.
std::optional<Injection> FakeFiles::injected(FileCall call, const std::string& path) {
  for (auto it = injections.begin(); it != injections.end(); ++it) {
    if (it->call != call || (!it->path.empty() && it->path != path)) continue;
    if (it->countdown > 1) {
      --it->countdown;
      continue;
    }
    // Copied before the erase, which invalidates the iterator. A repeating injection stays at
    // countdown 1 or less, so it fires on every later match that reaches it.
    Injection fired = *it;
    if (!it->repeat) injections.erase(it);
    return fired;
  }
  return std::nullopt;
}

// The pointer leads into the table and dies when closeFile erases the entry.
const FakeFiles::OpenHandle* FakeFiles::handleOf(int handle) const {
  auto it = handles.find(handle);
  return it == handles.end() ? nullptr : &it->second;
}

// A printer name is answered from the bytes sent to the printer, even when a file backs it.
std::string FakeFiles::contents(const std::string& path) const {
  if (int printer = printerNumber(path)) {
    auto it = printers.printed.find(printer);
    return it == printers.printed.end() ? std::string() : it->second;
  }
  return drive.contents(path);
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
  return drive.currentDrive();
}

// The caller sees a missing directory as no value; the record shows it as badDrive.
std::optional<std::string> FakeFiles::currentDirectory(char letter) {
  FileCallRecord record{FileCall::currentDirectory};
  record.path = std::string(1, letter);
  std::optional<std::string> directory = drive.currentDirectory(letter);
  if (!directory) record.status.failure = HostFailure::badDrive;
  calls.push_back(record);
  return directory;
}

// Shared by openFile and createFile, with the record's call choosing between them. An injection is
// asked first, so an injected failure creates no file, adds no table entry and leaves the handle
// at -1.
OpenResult FakeFiles::open(FileCallRecord record) {
  if (auto injection = injected(record.call, record.path)) {
    record.status = injection->status;
  } else {
    OpenResult opened = record.call == FileCall::create
                            ? drive.createFile(record.path)
                            : drive.openFile(record.path, record.forWriting);
    record.status = opened.status;
    if (opened.status.ok()) {
      record.handle = opened.handle;
      int printer = printerNumber(record.path);
      // A printer is kept under its port name, with number 1 taking entry 0 of the table. Later
      // calls on the handle therefore match injections by that name, while the open itself matches
      // by the path as given.
      handles[opened.handle] =
          OpenHandle{printer ? std::string(printerPorts[printer - 1].name) : record.path, printer,
                     record.forWriting};
    }
  }
  calls.push_back(record);
  return {record.handle, record.status};
}

OpenResult FakeFiles::openFile(const std::string& path, bool forWriting) {
  FileCallRecord record{FileCall::open, path};
  record.forWriting = forWriting;
  return open(record);
}

OpenResult FakeFiles::createFile(const std::string& path) {
  FileCallRecord record{FileCall::create, path};
  record.forWriting = true;
  return open(record);
}

TransferResult FakeFiles::readFile(int handle, uint8_t* buffer, size_t count) {
  FileCallRecord record{FileCall::read};
  record.handle = handle;
  record.asked = count;
  if (const OpenHandle* open = handleOf(handle)) record.path = open->path;
  std::optional<Injection> injection = injected(FileCall::read, record.path);
  // An injection without a byte count fails the read before the drive is called, so the buffer is
  // left untouched. One with a count still reads real data: 512 asked with 100 injected reads at
  // most 100.
  if (injection && !injection->moved) {
    record.status = injection->status;
  } else {
    TransferResult read =
        drive.readFile(handle, buffer, injection ? std::min(count, *injection->moved) : count);
    record.status = read.status;
    record.moved = read.count;
    record.bytes.assign(reinterpret_cast<const char*>(buffer), read.count);
  }
  calls.push_back(record);
  return {record.moved, record.status};
}

TransferResult FakeFiles::writeFile(int handle, const uint8_t* bytes, size_t count) {
  FileCallRecord record{FileCall::write};
  record.handle = handle;
  record.asked = count;
  const OpenHandle* open = handleOf(handle);
  if (open) record.path = open->path;
  std::optional<Injection> injection = injected(FileCall::write, record.path);
  bool onDisk = open && open->printer == 0;
  // The injected count and the disk's space both cap the write: 512 asked, 300 injected and 100
  // bytes free moves 100. The next write then moves 0 and still reports success if the handle is
  // open for writing.
  size_t moved = injection && injection->moved ? std::min(count, *injection->moved) : count;
  if (diskSpace && onDisk) moved = std::min(moved, *diskSpace);
  if (injection && !injection->moved) {
    record.status = injection->status;
  } else if (count > 0 && moved == 0) {
    // Nothing goes, and nothing is cut: the drive's write of zero bytes would cut the file.
    if (!open || !open->forWriting) record.status.failure = HostFailure::accessDenied;
  } else {
    // A write that itself asks for zero bytes does come here, so that the drive can cut the file.
    TransferResult wrote = drive.writeFile(handle, bytes, moved);
    record.status = wrote.status;
    record.moved = wrote.count;
    record.bytes.assign(reinterpret_cast<const char*>(bytes), wrote.count);
    // Charged by what the drive wrote, overwritten bytes included. The cap above keeps the count
    // from going below zero.
    if (diskSpace && onDisk) *diskSpace -= wrote.count;
  }
  calls.push_back(record);
  return {record.moved, record.status};
}

HostStatus FakeFiles::closeFile(int handle) {
  FileCallRecord record{FileCall::close};
  record.handle = handle;
  // The path is copied now because the table entry is erased below.
  if (const OpenHandle* open = handleOf(handle)) record.path = open->path;
  std::optional<Injection> injection = injected(FileCall::close, record.path);
  // A failed close still releases the handle, as on the host.
  record.status = drive.closeFile(handle);
  // The injected status counts only if the handle was in the table. Closing a handle twice keeps
  // the drive's own answer, though an injection that matches any path is still used up.
  if (handles.erase(handle) != 0 && injection) record.status = injection->status;
  calls.push_back(record);
  return record.status;
}

// Recorded, but no injection is asked for, so the drive's answer always stands.
bool FakeFiles::isCharacterDevice(int handle) {
  FileCallRecord record{FileCall::deviceInfo};
  record.handle = handle;
  if (const OpenHandle* open = handleOf(handle)) record.path = open->path;
  calls.push_back(record);
  return drive.isCharacterDevice(handle);
}

HostStatus FakeFiles::setRawMode(int handle) {
  FileCallRecord record{FileCall::rawMode};
  record.handle = handle;
  if (const OpenHandle* open = handleOf(handle)) record.path = open->path;
  if (auto injection = injected(FileCall::rawMode, record.path))
    record.status = injection->status;
  else
    record.status = drive.setRawMode(handle);
  calls.push_back(record);
  return record.status;
}

std::optional<FileIdentity> FakeFiles::identify(int handle) {
  const OpenHandle* open = handleOf(handle);
  if (!open || open->printer == 0) return drive.identify(handle);
  // A printer is one file with the file that backs it; else it is a device of its own.
  if (auto backing = printerFiles.find(open->printer); backing != printerFiles.end())
    return drive.identityOf(backing->second);
  // Built from the number alone, so two handles on printer 2 both give {0, 2}.
  return FileIdentity{0, static_cast<uint64_t>(open->printer)};
}

HostStatus FakeFiles::findFile(const std::string& path) {
  FileCallRecord record{FileCall::find, path};
  if (auto injection = injected(FileCall::find, path))
    record.status = injection->status;
  else
    record.status = drive.findFile(path);
  calls.push_back(record);
  return record.status;
}

// An injected failure leaves the file on the drive.
HostStatus FakeFiles::removeFile(const std::string& path) {
  FileCallRecord record{FileCall::remove, path};
  if (auto injection = injected(FileCall::remove, path))
    record.status = injection->status;
  else
    record.status = drive.removeFile(path);
  calls.push_back(record);
  return record.status;
}

FileNames FakeFiles::listFiles(const std::string& directory) {
  FileCallRecord record{FileCall::list, directory};
  FileNames listed;
  if (auto injection = injected(FileCall::list, directory))
    listed.status = injection->status;
  else
    listed = drive.listFiles(directory);
  // The record takes the status only, so a trace does not show which names were listed.
  record.status = listed.status;
  calls.push_back(record);
  return listed;
}

}  // namespace tw::fake
