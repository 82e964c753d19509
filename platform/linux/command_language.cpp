#include "platform/linux/command_language.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/linux/host_paths.h"

namespace tw {

namespace {

// Characters that separate the words of a command, as the PC's interpreter takes them.
bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=';
}

std::string upperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upperAscii(c);
  return upper;
}

std::string_view skipSeparators(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && isSeparator(text[start])) ++start;
  return text.substr(start);
}

// Takes the next word off the front of `text`.
std::string_view takeWord(std::string_view& text) {
  text = skipSeparators(text);
  size_t end = 0;
  while (end < text.size() && !isSeparator(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  text = text.substr(end);
  return word;
}

// A DOS name taken apart: the host directory it lies in and the pattern of its last component.
struct ResolvedName {
  std::string hostDirectory;
  std::string pattern;
};

// One interpreter run: the root of drive C: and what has been printed.
class Interpreter {
 public:
  Interpreter(const std::string& root, std::string& output) : root_(root), output_(output) {}

  // Carries out one command; gives whether it succeeded.
  bool carryOut(std::string_view command) {
    command = skipSeparators(command);
    if (!command.empty() && command[0] == '@') command = skipSeparators(command.substr(1));
    if (command.empty()) return true;

    // "ECHO." prints an empty line, so the keyword may end at a dot as well.
    if (command.size() >= 5 && upperText(command.substr(0, 5)) == "ECHO.") {
      printLine(command.substr(5));
      return true;
    }
    std::string_view rest = command;
    std::string keyword = upperText(takeWord(rest));
    if (keyword == "REM") return true;
    if (keyword == "ECHO") return echo(rest);
    if (keyword == "DEL" || keyword == "ERASE") return erase(rest);
    if (keyword == "IF") return conditional(rest);
    printLine("Bad command or file name");
    return false;
  }

 private:
  void printLine(std::string_view text) {
    output_ += text;
    output_ += "\r\n";
  }

  // ECHO text: the text after the one separator that ends the keyword.
  bool echo(std::string_view rest) {
    std::string_view text = rest.empty() ? rest : rest.substr(1);
    std::string word = upperText(skipSeparators(rest));
    if (skipSeparators(rest).empty())
      printLine("ECHO is on");
    else if (word != "ON" && word != "OFF")
      printLine(text);
    return true;
  }

  // IF [NOT] EXIST name command.
  bool conditional(std::string_view rest) {
    std::string word = upperText(takeWord(rest));
    bool negated = word == "NOT";
    if (negated) word = upperText(takeWord(rest));
    std::string_view name = word == "EXIST" ? takeWord(rest) : std::string_view{};
    std::string_view command = skipSeparators(rest);
    if (name.empty() || command.empty()) {
      printLine("Syntax error");
      return false;
    }
    std::optional<bool> found = exists(name);
    if (!found) return false;
    if (*found == negated) return true;
    return carryOut(command);
  }

  // DEL name: removes every file the name matches.
  bool erase(std::string_view rest) {
    std::string_view name = takeWord(rest);
    if (name.empty()) {
      printLine("Required parameter missing");
      return false;
    }
    if (printerNumber(upperText(name)) != 0) {
      printLine("Access denied");
      return false;
    }
    std::optional<ResolvedName> resolved = resolve(name);
    if (!resolved) return false;
    std::vector<std::string> files = matchingFiles(*resolved);
    if (files.empty()) {
      printLine("File not found");
      return false;
    }
    bool allRemoved = true;
    for (const std::string& file : files) {
      if (unlink(file.c_str()) != 0) {
        printLine("Access denied");
        allRemoved = false;
      }
    }
    return allRemoved;
  }

  // Whether the name stands for a file or a device; nullopt when the name itself is refused.
  std::optional<bool> exists(std::string_view name) {
    if (printerNumber(upperText(name)) != 0) return true;  // devices are in every directory
    std::optional<ResolvedName> resolved = resolve(name);
    if (!resolved) return std::nullopt;
    return !matchingFiles(*resolved).empty();
  }

  // The canonical path of the name's directory on drive C:, walked on the host. The current
  // directory of drive C: is its root.
  std::optional<ResolvedName> resolve(std::string_view name) {
    std::string canonical = upperText(name);
    if (canonical.size() >= 2 && canonical[1] == ':') {
      if (canonical[0] != 'C') {
        printLine("Invalid drive");
        return std::nullopt;
      }
      canonical = canonical.substr(2);
    }
    std::vector<std::string> components;
    std::string last;  // the name's last component as written
    size_t start = 0;
    while (start <= canonical.size()) {
      size_t end = canonical.find('\\', start);
      if (end == std::string::npos) end = canonical.size();
      last = canonical.substr(start, end - start);
      if (last == "..") {
        if (!components.empty()) components.pop_back();
      } else if (!last.empty() && last != ".") {
        components.push_back(last);
      }
      start = end + 1;
    }
    // A name that ends in a directory names no file.
    if (last.empty() || last == "." || last == "..") return ResolvedName{};
    ResolvedName resolved;
    resolved.pattern = components.back();
    components.pop_back();
    std::string directory = "C:\\";
    for (size_t i = 0; i < components.size(); ++i) {
      if (i > 0) directory += '\\';
      directory += components[i];
    }
    std::optional<std::string> host = hostPath(root_, directory);
    if (!host) return std::nullopt;
    // A directory reached through a link out of drive C: is not on the drive at all.
    int inside = openInside(-1, root_, *host, O_PATH | O_DIRECTORY);
    if (inside >= 0) {
      close(inside);
    } else if (errno == EXDEV) {
      printLine("Access denied");
      return std::nullopt;
    }
    resolved.hostDirectory = *host;
    return resolved;
  }

  // The host paths of the files (not directories) that the resolved name matches, whatever
  // their case on disk.
  std::vector<std::string> matchingFiles(const ResolvedName& resolved) {
    std::vector<std::string> files;
    if (resolved.pattern.empty()) return files;
    for (const std::string& entry : matchingEntries(resolved.hostDirectory, resolved.pattern)) {
      std::string path = resolved.hostDirectory;
      if (path.back() != '/') path += '/';
      path += entry;
      struct stat info;
      if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) files.push_back(path);
    }
    return files;
  }

  const std::string& root_;
  std::string& output_;
};

}  // namespace

// Joins the words again, since a host shell may have split the command, and carries out what
// follows "/C"; without it there is nothing to do.
int runCommandLine(const std::vector<std::string>& arguments, const std::string& root,
                   std::string& output) {
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  std::string_view text = skipSeparators(line);
  if (text.size() < 2 || text[0] != '/' || upperAscii(text[1]) != 'C') return 0;
  Interpreter interpreter(root, output);
  return interpreter.carryOut(text.substr(2)) ? 0 : 1;
}

}  // namespace tw
