#include "platform/linux/terminfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tw {
namespace {

// The magic numbers of a compiled description: numbers of 16 bits, and of 32 bits.
constexpr int kMagicShortNumbers = 0432;
constexpr int kMagicLongNumbers = 01036;
// The largest compiled description the format can address (its offsets are 16-bit).
constexpr size_t kLargestEntry = 32768;

// The places of the standard capabilities the program reads (the order of <term.h>).
constexpr int kGenericTypeFlag = 6;  // `gn`: a generic type, no real terminal
constexpr int kHardCopyFlag = 7;     // `hc`: prints on paper
constexpr int kBackColourEraseFlag = 28;
constexpr int kKeypadLocalString = 88;     // `rmkx`
constexpr int kKeypadTransmitString = 89;  // `smkx`

// The system's own directories, in the order the terminal library searches them.
constexpr const char* kSystemDirectories[] = {"/etc/terminfo", "/lib/terminfo",
                                              "/usr/share/terminfo"};

using enum ScanCode;
// kf13 and beyond mean different keys to different entries (Shift+F1 in xterm's, Shift+F3 in
// rxvt's), so only the plain function keys are taken; the grammar reads the modified ones. The
// keypad's own strings (ka1, kb2, kc1...) are not taken either: some entries give the wrong keys
// (mlterm's kb2 is the string its keypad Down sends), and the grammar knows the keypad's layout.
constexpr TerminfoKey kKeys[] = {
    {"kcuu1", 87, up},       {"kcud1", 61, down},       {"kcuf1", 83, right},
    {"kcub1", 79, left},     {"khome", 76, home},       {"kend", 164, end},
    {"kpp", 82, pageUp},     {"knp", 81, pageDown},     {"kich1", 77, insert},
    {"kdch1", 59, del},      {"kcbt", 148, tab},
    {"kLFT5", -1, ctrlLeft}, {"kRIT5", -1, ctrlRight},  {"kHOM5", -1, ctrlHome},
    {"kEND5", -1, ctrlEnd},  {"kPRV5", -1, ctrlPageUp}, {"kNXT5", -1, ctrlPageDown},
    {"kf1", 66, f1},         {"kf2", 68, f2},           {"kf3", 69, f3},
    {"kf4", 70, f4},         {"kf5", 71, f5},           {"kf6", 72, f6},
    {"kf7", 73, f7},         {"kf8", 74, f8},           {"kf9", 75, f9},
    {"kf10", 67, f10},       {"kf11", 216, f11},        {"kf12", 217, f12},
};

// The places in kKeys of the user-defined keys, which are looked for by name.
constexpr size_t kUserDefinedKeyCount =
    std::count_if(std::begin(kKeys), std::end(kKeys),
                  [](const TerminfoKey& key) { return key.standardIndex < 0; });
constexpr std::array<size_t, kUserDefinedKeyCount> kUserDefinedKeys = [] {
  std::array<size_t, kUserDefinedKeyCount> places{};
  size_t found = 0;
  for (size_t key = 0; key < std::size(kKeys); ++key) {
    if (kKeys[key].standardIndex < 0) places[found++] = key;
  }
  return places;
}();
// Their names, measured once: every user-defined string of an entry is compared with them.
constexpr std::array<std::string_view, kUserDefinedKeyCount> kUserDefinedNames = [] {
  std::array<std::string_view, kUserDefinedKeyCount> names{};
  for (size_t n = 0; n < kUserDefinedKeyCount; ++n) names[n] = kKeys[kUserDefinedKeys[n]].name;
  return names;
}();

// Reads a compiled description: little-endian numbers at places checked against its end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool fits(size_t at, size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  // The signed 16-bit number at `at`; the caller has checked that it fits.
  int shortAt(size_t at) const {
    auto low = static_cast<uint8_t>(bytes_[at]);
    auto high = static_cast<uint8_t>(bytes_[at + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
  }
  // The string at `offset` of the table that starts at `table` and has `size` bytes; nullopt
  // for an absent or cancelled one, or one that runs past its table.
  std::optional<std::string_view> stringAt(size_t table, size_t size, int offset) const {
    if (offset < 0 || static_cast<size_t>(offset) >= size) return std::nullopt;
    std::string_view rest =
        bytes_.substr(table + static_cast<size_t>(offset), size - static_cast<size_t>(offset));
    size_t end = rest.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    return rest.substr(0, end);
  }

 private:
  std::string_view bytes_;
};

// The layout of one part of a description, standard or user-defined.
struct Part {
  size_t flags = 0;  // where its flags start
  int flagCount = 0;
  size_t strings = 0;  // where its string offsets start
  int stringCount = 0;
  size_t table = 0;  // where its string table starts
  size_t tableSize = 0;
  size_t end = 0;  // the first byte after it
};

// The part whose header of `headerCount` counts starts at `at`: flags, numbers of
// `numberSize` bytes, string offsets, `extraOffsets` offsets more (the user-defined names),
// then the table. Numbers start on an even place. Nullopt when it does not fit.
std::optional<Part> readPart(const Reader& reader, size_t at, int flagCount, int numberCount,
                             int stringCount, int extraOffsets, int tableSize, size_t numberSize) {
  if (flagCount < 0 || numberCount < 0 || stringCount < 0 || tableSize < 0) return std::nullopt;
  Part part;
  part.flags = at;
  part.flagCount = flagCount;
  size_t numbers = at + static_cast<size_t>(flagCount);
  numbers += numbers % 2;
  part.strings = numbers + numberSize * static_cast<size_t>(numberCount);
  part.stringCount = stringCount;
  part.table = part.strings + 2 * static_cast<size_t>(stringCount + extraOffsets);
  part.tableSize = static_cast<size_t>(tableSize);
  part.end = part.table + part.tableSize;
  if (!reader.fits(at, part.end - at)) return std::nullopt;
  return part;
}

}  // namespace

std::span<const TerminfoKey> terminfoKeys() {
  return kKeys;
}

std::optional<TerminfoEntry> parseTerminfo(std::string_view compiled) {
  Reader reader(compiled);
  constexpr size_t headerSize = 12;
  if (!reader.fits(0, headerSize)) return std::nullopt;
  int magic = reader.shortAt(0);
  if (magic != kMagicShortNumbers && magic != kMagicLongNumbers) return std::nullopt;
  size_t numberSize = magic == kMagicLongNumbers ? 4 : 2;
  int namesSize = reader.shortAt(2);
  if (namesSize < 0) return std::nullopt;
  std::optional<Part> standard =
      readPart(reader, headerSize + static_cast<size_t>(namesSize), reader.shortAt(4),
               reader.shortAt(6), reader.shortAt(8), 0, reader.shortAt(10), numberSize);
  if (!standard) return std::nullopt;
  auto flag = [&](int index) {
    return index < standard->flagCount &&
           compiled[standard->flags + static_cast<size_t>(index)] == 1;
  };
  if (flag(kGenericTypeFlag) || flag(kHardCopyFlag)) return std::nullopt;
  auto standardString = [&](int index) -> std::optional<std::string_view> {
    if (index >= standard->stringCount) return std::nullopt;
    return reader.stringAt(standard->table, standard->tableSize,
                           reader.shortAt(standard->strings + 2 * static_cast<size_t>(index)));
  };

  // The user-defined capabilities (tic -x) follow on an even place: a header of five counts,
  // their flags, numbers and string offsets, the offsets of all their names, then one table
  // that holds the strings and, after the last string, the names.
  std::optional<Part> extended;
  int extendedNames = 0;
  size_t namesAt = 0;
  if (size_t at = standard->end + standard->end % 2; reader.fits(at, 10)) {
    int flags = reader.shortAt(at), numbers = reader.shortAt(at + 2);
    int strings = reader.shortAt(at + 4);
    extendedNames = flags + numbers + strings;
    extended = readPart(reader, at + 10, flags, numbers, strings, extendedNames,
                        reader.shortAt(at + 8), numberSize);
    if (extended) {
      for (int index = strings - 1; index >= 0; --index) {
        int offset = reader.shortAt(extended->strings + 2 * static_cast<size_t>(index));
        if (auto text = reader.stringAt(extended->table, extended->tableSize, offset)) {
          namesAt = static_cast<size_t>(offset) + text->size() + 1;
          break;
        }
      }
    }
  }
  // The user-defined keys read, found in one pass over the user-defined strings' names.
  std::array<std::optional<std::string_view>, std::size(kKeys)> userDefined{};
  if (extended && namesAt <= extended->tableSize) {
    size_t names = extended->strings + 2 * static_cast<size_t>(extended->stringCount);
    int firstString = extendedNames - extended->stringCount;
    for (int index = 0; index < extended->stringCount; ++index) {
      int nameOffset = reader.shortAt(names + 2 * static_cast<size_t>(firstString + index));
      auto name =
          reader.stringAt(extended->table + namesAt, extended->tableSize - namesAt, nameOffset);
      if (!name) continue;
      for (size_t n = 0; n < kUserDefinedKeyCount; ++n) {
        if (*name == kUserDefinedNames[n])
          userDefined[kUserDefinedKeys[n]] =
              reader.stringAt(extended->table, extended->tableSize,
                              reader.shortAt(extended->strings + 2 * static_cast<size_t>(index)));
      }
    }
  }

  TerminfoEntry entry;
  entry.keyStrings.reserve(std::size(kKeys));
  for (size_t key = 0; key < std::size(kKeys); ++key) {
    auto text =
        kKeys[key].standardIndex >= 0 ? standardString(kKeys[key].standardIndex) : userDefined[key];
    if (text) entry.keyStrings.push_back({std::string(*text), KeyWord{0, kKeys[key].scan}});
  }
  entry.backColourErase = flag(kBackColourEraseFlag);
  if (auto text = standardString(kKeypadTransmitString)) entry.keypadTransmit = *text;
  if (auto text = standardString(kKeypadLocalString)) entry.keypadLocal = *text;
  return entry;
}

std::vector<std::string> terminfoDirectories(const char* terminfo, const char* home,
                                             const char* terminfoDirs) {
  std::vector<std::string> directories;
  auto add = [&directories](std::string directory) {
    if (!directory.empty() &&
        std::find(directories.begin(), directories.end(), directory) == directories.end())
      directories.push_back(std::move(directory));
  };
  if (terminfo != nullptr) add(terminfo);
  if (home != nullptr && *home != '\0') add(std::string(home) + "/.terminfo");
  if (terminfoDirs != nullptr && *terminfoDirs != '\0') {
    std::string_view list = terminfoDirs;
    for (;;) {
      size_t colon = list.find(':');
      std::string_view item = list.substr(0, colon);
      add(item.empty() ? std::string(kSystemDirectories[0]) : std::string(item));
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  for (const char* directory : kSystemDirectories) add(directory);
  return directories;
}

TerminfoEntry readTerminfo(std::string_view name, const std::vector<std::string>& directories) {
  // A name is one file's: never a path, never empty.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return {};
  for (const std::string& directory : directories) {
    // Each directory holds an entry under its name's first letter.
    std::string path = directory;
    path.append(1, '/').append(1, name[0]).append(1, '/').append(name);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // Neither buffer is cleared first: only what is read is looked at.
    char usual[usualTerminfoSize];
    std::unique_ptr<char[]> large;
    char* bytes = usual;
    size_t room = sizeof usual, got = 0;
    for (;;) {
      if (got == room) {
        if (room == kLargestEntry) break;
        large = std::make_unique_for_overwrite<char[]>(kLargestEntry);
        std::memcpy(large.get(), usual, got);
        bytes = large.get();
        room = kLargestEntry;
      }
      ssize_t count = read(fd, bytes + got, room - got);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      got += static_cast<size_t>(count);
    }
    close(fd);
    // The first description found is the one; a damaged one means no entry, as it does to the
    // terminal library.
    return parseTerminfo(std::string_view(bytes, got)).value_or(TerminfoEntry{});
  }
  return {};
}

const TerminfoEntry& terminfoEntry() {
  static const TerminfoEntry entry = [] {
    const char* term = std::getenv("TERM");
    if (term == nullptr) return TerminfoEntry{};
    return readTerminfo(term, terminfoDirectories(std::getenv("TERMINFO"), std::getenv("HOME"),
                                                  std::getenv("TERMINFO_DIRS")));
  }();
  return entry;
}

}  // namespace tw
