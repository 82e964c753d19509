#include "platform/command_language.h"

#include <optional>
#include <string_view>

#include "platform/dos_names.h"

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

// A DOS name taken apart: the canonical directory it lies in and its last component.
struct ResolvedName {
  std::string directory;  // "C:\" or "C:\SUB"
  std::string pattern;    // the last component; empty when the name ends in a directory
};

bool isPattern(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// The canonical path of `name` inside `directory`.
std::string inside(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.back() != '\\') path += '\\';
  path += name;
  return path;
}

// One interpreter run: the drives it works on and what has been printed.
class Interpreter {
 public:
  Interpreter(FileService& files, std::string& output) : files_(files), output_(output) {}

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

  // DEL name: removes the one file a plain name stands for (the one a program opening the name
  // would reach), or every file a pattern matches.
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
    // A plain name is removed at once: the host knows which one file it stands for.
    if (!resolved->pattern.empty() && !isPattern(resolved->pattern)) {
      HostStatus removed = files_.removeFile(inside(resolved->directory, resolved->pattern));
      if (removed.ok()) return true;
      if (!refused(removed)) printLine("File not found");
      return false;
    }
    std::optional<std::vector<std::string>> files = matchingFiles(*resolved);
    if (!files) return false;
    if (files->empty()) {
      printLine("File not found");
      return false;
    }
    bool allRemoved = true;
    for (const std::string& file : *files) {
      if (!files_.removeFile(file).ok()) {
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
    std::optional<std::vector<std::string>> files = matchingFiles(*resolved);
    if (!files) return std::nullopt;
    return !files->empty();
  }

  // The name's directory as a canonical path, and its last component.
  std::optional<ResolvedName> resolve(std::string_view name) {
    std::string canonical = upperText(name);
    char drive = files_.currentDrive();
    if (canonical.size() >= 2 && canonical[1] == ':') {
      drive = canonical[0];
      canonical = canonical.substr(2);
    }
    std::optional<std::string> current = files_.currentDirectory(drive);
    if (!current) {
      printLine("Invalid drive");
      return std::nullopt;
    }
    if (canonical.empty() || canonical[0] != '\\') canonical = *current + canonical;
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
    ResolvedName resolved;
    // A name that ends in a directory names no file.
    if (!last.empty() && last != "." && last != "..") {
      resolved.pattern = components.back();
      components.pop_back();
    }
    resolved.directory = std::string(1, drive) + ":\\";
    for (size_t i = 0; i < components.size(); ++i) {
      if (i > 0) resolved.directory += '\\';
      resolved.directory += components[i];
    }
    return resolved;
  }

  // The canonical paths of the files the resolved name stands for: the one file of a plain
  // name, every file a pattern matches. nullopt, said as "Access denied", when the way there is
  // refused (a directory link out of the drive).
  std::optional<std::vector<std::string>> matchingFiles(const ResolvedName& resolved) {
    std::vector<std::string> files;
    if (resolved.pattern.empty()) return files;
    if (!isPattern(resolved.pattern)) {
      std::string path = inside(resolved.directory, resolved.pattern);
      HostStatus found = files_.findFile(path);
      if (found.ok()) files.push_back(path);
      if (refused(found)) return std::nullopt;
      return files;
    }
    FileNames listed = files_.listFiles(resolved.directory);
    if (refused(listed.status)) return std::nullopt;
    for (const std::string& name : listed.names)
      if (matchesDosPattern(resolved.pattern, name))
        files.push_back(inside(resolved.directory, name));
    return files;
  }

  // A refusal is said; a file or a directory that is not there is no refusal.
  bool refused(const HostStatus& status) {
    if (status.ok() || status.failure == HostFailure::fileNotFound ||
        status.failure == HostFailure::pathNotFound)
      return false;
    printLine("Access denied");
    return true;
  }

  FileService& files_;
  std::string& output_;
};

}  // namespace

// Joins the words again, since a host shell may have split the command, and carries out what
// follows "/C"; without it there is nothing to do.
int runCommandLine(const std::vector<std::string>& arguments, FileService& files,
                   std::string& output) {
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  std::string_view text = skipSeparators(line);
  if (text.size() < 2 || text[0] != '/' || upperAscii(text[1]) != 'C') return 0;
  Interpreter interpreter(files, output);
  return interpreter.carryOut(text.substr(2)) ? 0 : 1;
}

}  // namespace tw
