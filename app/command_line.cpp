#include "app/command_line.h"

#include <cstdio>

#ifndef TW_VERSION
#error "TW_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace tw {

namespace {

// One row of a table in the usage: what is named and what it does.
struct HelpEntry {
  std::string_view term;         // a key, a setting, a file or an option
  std::string_view description;  // what it does, wrapped into the second column
};

// The line editor's keys, in the words of the README's key table.
constexpr HelpEntry keyEntries[] = {
    {"Enter", "accept the line"},
    {"Esc, Ctrl+U", "erase the line"},
    {"Backspace, Ctrl+H", "delete left of the cursor"},
    {"Del", "delete under the cursor"},
    {"Left / Right, Ctrl+] / Ctrl+\\", "move one place (Right at the end adds a blank)"},
    {"Ctrl+Left / Ctrl+Right, Ctrl+B / Ctrl+F", "word left / right"},
    {"Home / End, Ctrl+K / Ctrl+N", "start / end of the line"},
    {"Ctrl+End, Ctrl+E", "erase to the end"},
    {"Ins, Ctrl+R", "insert mode on and off (block cursor while on)"},
    {"Tab", "blanks to the next multiple of 8"},
    {"Ctrl+T", "the function-key line on row 25 on and off"},
    {"Ctrl+C", "break: \"*Break*\" and the end of the program"},
};

// The environment settings, in the words of the README's environment table.
constexpr HelpEntry settingEntries[] = {
    {"TALLYWISE_LPT1, TALLYWISE_LPT2, TALLYWISE_LPT3",
     "where each printer goes. Unset: /dev/lp0, /dev/lp1, /dev/lp2; with no /dev/lp0, LPT1 "
     "goes to the default print queue through lp -s as plain text (not ready when there is "
     "none). A path: a character device is written to (a terminal line in raw mode), a regular "
     "file is created if needed and appended to. | and a command: the command is run with "
     "/bin/sh -c and receives the hard copy on its standard input."},
    {"COMSPEC",
     "the command interpreter that deletes the work file at start and at exit, run as COMSPEC "
     "/C command; unset, Tallywise carries the command out itself."},
};

// The files the program touches or runs.
constexpr HelpEntry fileEntries[] = {
    {"TWS-PRT.246",
     "the work file holding the listing lines, in the directory Tallywise is started in (its "
     "drive C:); deleted at start and at exit"},
    {"tallywise-command",
     "the built-in command interpreter: beside the program, or in ../libexec/tallywise/ "
     "relative to its bin/ directory"},
};

// The options; they are answered without starting the program.
constexpr HelpEntry optionEntries[] = {
    {"--help", "show this help and exit"},
    {"--version", "show the version and exit"},
};

constexpr std::string_view helpIntroduction =
    "Usage: tallywise [--help | --version]\n"
    "\n"
    "Tallywise balances a checkbook on an 80x25 colour text screen. Type a starting\n"
    "balance, then up to 60 signed amounts a pass (positive amounts are credits,\n"
    "negative amounts debits; an empty or zero entry ends the entry). Tallywise\n"
    "lists every entry with the running balance after it, shows the final balance\n"
    "and on request prints a hard copy on LPT1, LPT2 or LPT3. Each pass starts from\n"
    "the previous pass's final balance. With standard input or output redirected it\n"
    "runs as a batch program. Arguments other than the options below are ignored.\n";

constexpr std::string_view anyKeyNote =
    "At \"Press any key to continue...\" any key goes on, a function or cursor key\n"
    "too.\n";

constexpr size_t helpWidth = 79;    // the widest line, so an 80-column terminal never wraps
constexpr size_t termIndent = 2;    // blanks before each term
constexpr size_t keyColumn = 43;    // where key descriptions start
constexpr size_t otherColumn = 22;  // where the other descriptions start

// Appends `term` and `description`, the description wrapped at blanks into the column from
// `column` on; a term that leaves no two blanks before its column stands on a
// line of its own.
void appendEntry(std::string& text, const HelpEntry& entry, size_t column) {
  std::string line(termIndent, ' ');
  line += entry.term;
  if (line.size() + 2 > column) {
    text += line;
    text += '\n';
    line.clear();
  }
  line.resize(column, ' ');
  std::string_view rest = entry.description;
  bool firstWord = true;
  while (!rest.empty()) {
    size_t blank = rest.find(' ');
    std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
    if (!firstWord && line.size() + 1 + word.size() > helpWidth) {
      text += line;
      text += '\n';
      line.assign(column, ' ');
      firstWord = true;
    }
    if (!firstWord) line += ' ';
    line += word;
    firstWord = false;
  }
  text += line;
  text += '\n';
}

// Appends a heading and its table.
template <size_t count>
void appendTable(std::string& text, std::string_view heading, const HelpEntry (&entries)[count],
                 size_t column) {
  text += '\n';
  text += heading;
  text += '\n';
  for (const HelpEntry& entry : entries) appendEntry(text, entry, column);
}

}  // namespace

// The introduction, then the keys, the settings, the files and the options as tables.
std::string helpText() {
  std::string text(helpIntroduction);
  appendTable(text, "Keys at a prompt:", keyEntries, keyColumn);
  text += anyKeyNote;
  appendTable(text, "Environment:", settingEntries, otherColumn);
  appendTable(text, "Files:", fileEntries, otherColumn);
  appendTable(text, "Options:", optionEntries, otherColumn);
  return text;
}

// The program's name and the project's version.
std::string versionText() {
  return std::string("tallywise ").append(TW_VERSION).append("\n");
}

// The first --help or --version decides; the rest of the arguments play no part.
std::optional<std::string> commandLineAnswer(const std::vector<std::string_view>& arguments) {
  for (std::string_view argument : arguments) {
    if (argument == "--help") return helpText();
    if (argument == "--version") return versionText();
  }
  return std::nullopt;
}

// Writes the answer, if any, in one piece and reports whether it reached standard output.
std::optional<int> answerCommandLine(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int index = 1; index < argc; ++index) arguments.emplace_back(argv[index]);
  std::optional<std::string> answer = commandLineAnswer(arguments);
  if (!answer) return std::nullopt;
  // A full disk or a closed pipe behind standard output is a failure the caller should see.
  bool written = std::fwrite(answer->data(), 1, answer->size(), stdout) == answer->size();
  written = std::fflush(stdout) == 0 && written;
  return written ? 0 : 1;
}

}  // namespace tw
