#include "app/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "app/checkbook_state.h"
#include "console/key_bindings.h"

#ifndef TW_VERSION
#error "TW_VERSION comes from the project's version in CMakeLists.txt"
#endif
#ifndef TW_BUG_REPORTS
#error "TW_BUG_REPORTS comes from the project's home page in CMakeLists.txt"
#endif
#ifndef TW_COPYRIGHT
#error "TW_COPYRIGHT comes from the copyright line of LICENSE"
#endif

namespace tw {

namespace {

// One row of a table in the usage: what is named and what it does.
struct HelpEntry {
  std::string_view term;         // a key, a setting, a file or an option
  std::string_view description;  // what it does, wrapped into the second column
};

// The environment settings, in the words of the README's environment table. Made when the
// usage is asked for, not at every start.
std::span<const HelpEntry> settingEntries() {
  static const std::string printerSettings = [] {
    std::string settings;
    for (const PrinterPort& port : printerPorts)
      settings += (settings.empty() ? "" : ", ") + std::string(port.setting);
    return settings;
  }();
  static const HelpEntry entries[] = {
      {printerSettings,
       "where each printer goes. Unset: /dev/lp0, /dev/lp1, /dev/lp2; with no /dev/lp0, LPT1 "
       "goes to the default print queue through lp -s as plain text (not ready when there is "
       "none). A path: a character device is written to (a terminal line in raw mode), a "
       "regular file is created if needed and appended to. | and a command: the command is run "
       "with /bin/sh -c and receives the hard copy on its standard input."},
      {"COMSPEC",
       "the command interpreter that deletes the work file at start and at exit, run as COMSPEC "
       "/C command; unset, Tallywise carries the command out itself."},
  };
  return entries;
}

// The files the program touches or runs.
constexpr HelpEntry fileEntries[] = {
    {spoolFileName,
     "the work file holding the listing lines, in the directory Tallywise is started in (its "
     "drive C:); deleted at start and at exit"},
    {"tallywise-command",
     "the built-in command interpreter: beside the program, or in ../libexec/tallywise/ "
     "relative to its bin/ directory"},
};

// The options; they are answered without starting the program.
constexpr HelpEntry optionEntries[] = {
    {"-h, --help", "show this help and exit"},
    {"-V, --version", "show the version and the licence and exit"},
};

// The introduction, wrapped like the tables: what the program does, with its pass limit and
// its printers from where they are defined.
HelpEntry introduction() {
  static const std::string text = [] {
    std::string printers;
    for (size_t i = 0; i < std::size(printerPorts); ++i) {
      if (i > 0) printers += i + 1 == std::size(printerPorts) ? " or " : ", ";
      printers += printerPorts[i].name;
    }
    return "Tallywise balances a checkbook on an 80x25 colour text screen. Type a starting "
           "balance, then up to " +
           std::to_string(entriesPerPass) +
           " signed amounts a pass (positive amounts are credits, negative amounts debits; an "
           "empty or zero entry ends the entry). Tallywise lists every entry with the running "
           "balance after it, shows the final balance and on request prints a hard copy on " +
           printers +
           ". Each pass starts from the previous pass's final balance. With standard input or "
           "output redirected it runs as a batch program. It takes no arguments other than "
           "the options below.";
  }();
  return {"", text};
}

constexpr std::string_view usageLine = "Usage: tallywise [-h | --help | -V | --version]\n";

constexpr std::string_view anyKeyNote =
    "At \"Press any key to continue...\" any key goes on, a function or cursor key\n"
    "too.\n";

constexpr size_t helpWidth = 79;    // the widest line, so an 80-column terminal never wraps
constexpr size_t termIndent = 2;    // blanks before each term
constexpr size_t keyColumn = 24;    // where key descriptions start
constexpr size_t otherColumn = 22;  // where the other descriptions start

// Appends `text` wrapped at blanks: the first line from `line` as it stands, later lines from
// `indent`, none wider than the help.
void appendWrapped(std::string& text, std::string& line, std::string_view words, size_t indent) {
  bool firstWord = true;
  while (!words.empty()) {
    size_t blank = words.find(' ');
    std::string_view word = words.substr(0, blank);
    words = blank == std::string_view::npos ? std::string_view{} : words.substr(blank + 1);
    if (!firstWord && line.size() + 1 + word.size() > helpWidth) {
      text += line;
      text += '\n';
      line.assign(indent, ' ');
      firstWord = true;
    }
    if (!firstWord) line += ' ';
    line += word;
    firstWord = false;
  }
}

// Appends `term` and `description`, the description wrapped at blanks into the column from
// `column` on; a term that leaves no two blanks before its column stands on lines of its own.
void appendEntry(std::string& text, const HelpEntry& entry, size_t column) {
  std::string line(entry.term.empty() ? 0 : termIndent, ' ');
  appendWrapped(text, line, entry.term, termIndent + 2);
  if (!entry.term.empty() && line.size() + 2 > column) {
    text += line;
    text += '\n';
    line.clear();
  }
  line.resize(std::max(line.size(), entry.term.empty() ? size_t{0} : column), ' ');
  appendWrapped(text, line, entry.description, entry.term.empty() ? 0 : column);
  text += line;
  text += '\n';
}

// Appends a heading and its table.
void appendTable(std::string& text, std::string_view heading, std::span<const HelpEntry> entries,
                 size_t column) {
  text += '\n';
  text += heading;
  text += '\n';
  for (const HelpEntry& entry : entries) appendEntry(text, entry, column);
}

// The line editor's keys, from its bindings.
std::vector<HelpEntry> keyEntries() {
  std::vector<HelpEntry> entries;
  for (const KeyBinding& binding : keyBindings) entries.push_back({binding.keys, binding.does});
  return entries;
}

// Control characters in a refused argument are shown as "?", so the message stays one line.
std::string printable(std::string_view argument) {
  std::string shown(argument);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return shown;
}

// The one line on standard error for a command line the program refuses.
CommandLineAnswer refusal(const std::string& what) {
  return {"tallywise: " + what + "; try 'tallywise --help'\n", AnswerStream::standardError,
          badUsageStatus};
}

}  // namespace

// The usage, the introduction, then the keys, the settings, the files and the options as
// tables, and where to report bugs.
std::string helpText() {
  std::string text(usageLine);
  text += '\n';
  appendEntry(text, introduction(), 0);
  appendTable(text, "Keys at a prompt:", keyEntries(), keyColumn);
  text += anyKeyNote;
  appendTable(text, "Environment:", settingEntries(), otherColumn);
  appendTable(text, "Files:", fileEntries, otherColumn);
  appendTable(text, "Options:", optionEntries, otherColumn);
  text += "\nReport bugs to: ";
  text += TW_BUG_REPORTS;
  text += '\n';
  return text;
}

// The program's name and the project's version, the copyright, then the licence.
std::string versionText() {
  return std::string("tallywise ")
      .append(TW_VERSION)
      .append("\n")
      .append(TW_COPYRIGHT)
      .append("\nLicense MIT: free to use, copy, change and pass on; there is NO WARRANTY.\n");
}

// Options are read as GNU programs read them: the first -h/--help or -V/--version answers,
// the first other option is refused, and "--" ends the options. Long options are matched
// whole, never by a prefix. Any argument that is not an option is refused too, once the
// options have had their say: the checkbook has nothing to do with one.
std::optional<CommandLineAnswer> commandLineAnswer(const std::vector<std::string_view>& arguments) {
  bool optionsEnded = false;
  std::optional<std::string_view> operand;
  for (std::string_view argument : arguments) {
    bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
    if (!isOption) {
      if (!operand) operand = argument;
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help") {
      return CommandLineAnswer{helpText(), AnswerStream::standardOutput, 0};
    } else if (argument == "--version") {
      return CommandLineAnswer{versionText(), AnswerStream::standardOutput, 0};
    } else if (argument[1] == '-') {
      return refusal("unrecognized option '" + printable(argument) + "'");
    } else if (argument[1] == 'h') {  // a cluster of short options: the first one decides
      return CommandLineAnswer{helpText(), AnswerStream::standardOutput, 0};
    } else if (argument[1] == 'V') {
      return CommandLineAnswer{versionText(), AnswerStream::standardOutput, 0};
    } else {
      return refusal("invalid option -- '" + printable(argument.substr(1, 1)) + "'");
    }
  }
  if (operand) return refusal("extra operand '" + printable(*operand) + "'");
  return std::nullopt;
}

// Writes the answer, if any, in one piece and gives its status; help or a version that could
// not reach standard output says so on standard error, as GNU programs do, and ends with 1.
std::optional<int> answerCommandLine(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int index = 1; index < argc; ++index) arguments.emplace_back(argv[index]);
  std::optional<CommandLineAnswer> answer = commandLineAnswer(arguments);
  if (!answer) return std::nullopt;
  FILE* stream = answer->stream == AnswerStream::standardOutput ? stdout : stderr;
  // A full disk or a closed pipe behind standard output is a failure the caller should see;
  // the first failing call's reason is the one told.
  int error = 0;
  if (std::fwrite(answer->text.data(), 1, answer->text.size(), stream) != answer->text.size())
    error = errno;
  if (std::fflush(stream) != 0 && error == 0) error = errno;
  if (answer->stream == AnswerStream::standardError) return answer->status;
  if (std::ferror(stream) == 0 && error == 0) return answer->status;
  std::string said = writeErrorLine(error);
  std::fwrite(said.data(), 1, said.size(), stderr);
  return 1;
}

std::string writeErrorLine(int error) {
  std::string line = "tallywise: write error";
  if (error != 0) line.append(": ").append(std::strerror(error));
  return line + "\n";
}

}  // namespace tw
