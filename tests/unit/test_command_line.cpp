// The command line: which arguments are answered and which refused, the version from the
// project, and a usage and a manual page that say what the program's own tables say: the key
// bindings, the README's environment table, and every error the program can raise.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "app/checkbook_state.h"
#include "app/command_line.h"
#include "console/key_bindings.h"
#include "errors/error_numbers.h"
#include "tests/unit/documents.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The expected answers are whole ones: text, stream and exit status, so one comparison in the
// table covers all three. The text comes from helpText and versionText themselves; what those say
// is held against the project's documents and tables by the later tests.
CommandLineAnswer help() {
  return {helpText(), AnswerStream::standardOutput, 0};
}
CommandLineAnswer version() {
  return {versionText(), AnswerStream::standardOutput, 0};
}
// Only the complaint varies. For "extra operand 'a'" the line is "tallywise: extra operand 'a';
// try 'tallywise --help'", on standard error with badUsageStatus.
CommandLineAnswer refused(const std::string& what) {
  return {"tallywise: " + what + "; try 'tallywise --help'\n", AnswerStream::standardError,
          badUsageStatus};
}

// The rows pin the order of decisions. The first option decides, so "-Vh" is the version and
// "--frobnicate --help" a refusal, but an operand is refused only if no option follows that
// answers: "report.txt --version" still gives the version. After "--" even "--help" is an operand.
// Long options must match whole and in case, and a line break in a refused option is shown as "?".
TEST(CommandLine, AnswersTheOptionsAndRefusesEverythingElse) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<CommandLineAnswer> answer;  // nothing: the program runs
  } cases[] = {
      {{}, std::nullopt},
      {{"--"}, std::nullopt},
      {{"--help"}, help()},
      {{"-h"}, help()},
      {{"--version"}, version()},
      {{"-V"}, version()},
      {{"-hV"}, help()},
      {{"-Vh"}, version()},
      {{"--version", "--help"}, version()},
      {{"--help", "--version"}, help()},
      {{"report.txt", "--version"}, version()},
      {{"--help", "--frobnicate"}, help()},
      {{"--hel"}, refused("unrecognized option '--hel'")},
      {{"--helpful"}, refused("unrecognized option '--helpful'")},
      {{"--HELP"}, refused("unrecognized option '--HELP'")},
      {{"--help=yes"}, refused("unrecognized option '--help=yes'")},
      {{"--frobnicate", "--help"}, refused("unrecognized option '--frobnicate'")},
      {{"-v"}, refused("invalid option -- 'v'")},
      {{"-xh"}, refused("invalid option -- 'x'")},
      {{"---"}, refused("unrecognized option '---'")},
      {{"--bad\noption"}, refused("unrecognized option '--bad?option'")},
      {{"report.txt"}, refused("extra operand 'report.txt'")},
      {{"/C"}, refused("extra operand '/C'")},
      {{"-"}, refused("extra operand '-'")},
      {{""}, refused("extra operand ''")},
      {{"a", "b"}, refused("extra operand 'a'")},
      {{"--", "--help"}, refused("extra operand '--help'")},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets keep apart what would look alike: no arguments show as nothing, one empty
    // argument as "[]".
    for (std::string_view argument : c.arguments) shown.append("[").append(argument).append("]");
    SCOPED_TRACE(shown);
    EXPECT_EQ(commandLineAnswer(c.arguments), c.answer);
  }
}

TEST(CommandLine, VersionIsTheProjectVersionTheCopyrightAndTheLicence) {
  std::string project = readText(fs::path(TALLYWISE_SOURCE_DIR) / "CMakeLists.txt");
  std::smatch found;
  ASSERT_TRUE(
      std::regex_search(project, found, std::regex(R"(project\(tallywise VERSION ([0-9.]+))")));
  std::string licence = readText(fs::path(TALLYWISE_SOURCE_DIR) / "LICENSE");
  std::smatch copyright;
  ASSERT_TRUE(std::regex_search(licence, copyright, std::regex(R"(Copyright \(c\) [^\n]+)")));
  std::istringstream text(versionText());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << versionText();
  EXPECT_EQ(lines[0], "tallywise " + found[1].str());
  EXPECT_EQ(lines[1], copyright[0].str());
  // rfind with position 0 tries only the start of the line, so a result of 0 means the line begins
  // with these words.
  EXPECT_EQ(lines[2].rfind("License MIT", 0), 0u) << lines[2];
  // getline drops the line ends and gives the same three lines with or without a final one, so
  // that is checked separately.
  EXPECT_TRUE(versionText().ends_with("\n"));
}

// What a failed write says: the reason where one is known, as GNU programs say it.
TEST(CommandLine, AWriteErrorIsSaidWithItsReason) {
  // The reason's wording belongs to the C library, so the expected text asks strerror too and does
  // not spell it out.
  EXPECT_EQ(writeErrorLine(ENOSPC),
            "tallywise: write error: " + std::string(std::strerror(ENOSPC)) + "\n");
  // Zero means that no reason is known: the second colon goes as well, and no text for error 0
  // appears.
  EXPECT_EQ(writeErrorLine(0), "tallywise: write error\n");
}

TEST(CommandLine, HelpFitsAnEightyColumnTerminal) {
  std::istringstream help(helpText());
  std::string line;
  int lines = 0;
  while (std::getline(help, line)) {
    ++lines;
    // With 79 characters at most, the last of eighty columns stays free.
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    // back() must not be called on an empty string, so the test for an empty line comes first.
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "[" << line << "]";
  }
  // The loop would also pass on an empty text; this and the next check rule that out.
  EXPECT_GT(lines, 20);
  EXPECT_EQ(helpText().back(), '\n');
}

TEST(CommandLine, HelpSaysWhatTheReadmeEnvironmentTableSays) {
  std::string help = plainWords(helpText());
  std::vector<TableRow> rows = readmeTable("Environment settings");
  // Without rows the loop below would check nothing, so an empty table has to fail here.
  EXPECT_GE(rows.size(), 2u);
  for (const TableRow& row : rows) {
    EXPECT_NE(help.find(row.term + " " + row.description), std::string::npos)
        << row.term << " | " << row.description << "\nnot in:\n"
        << helpText();
  }
  for (std::string_view named :
       {spoolFileName, std::string_view("tallywise-command"), std::string_view("-h, --help"),
        std::string_view("-V, --version"), std::string_view(TW_BUG_REPORTS)}) {
    EXPECT_NE(help.find(named), std::string::npos) << named;
  }
}

// The key bindings are one table; the usage, the README's key list and the manual page give
// exactly its rows.
TEST(CommandLine, KeyBindingsReadTheSameInTheHelpTheReadmeAndTheManualPage) {
  SKIP_WITHOUT_GROFF();
  std::vector<TableRow> bindings;
  // The table's texts go through plainWords like the documents they are compared with, so line
  // breaks and spacing in the help do not count as differences.
  for (const KeyBinding& binding : keyBindings)
    bindings.push_back({plainWords(binding.keys), plainWords(binding.does)});
  ASSERT_GE(bindings.size(), 16u);

  std::vector<TableRow> readme = readmeTable("Keys");
  // The loop indexes both lists by the same i, so the sizes must agree first. Rows are compared in
  // place, which makes their order count too.
  ASSERT_EQ(readme.size(), bindings.size());
  for (size_t i = 0; i < bindings.size(); ++i) {
    EXPECT_EQ(readme[i].term, bindings[i].term);
    EXPECT_EQ(readme[i].description, bindings[i].description);
  }

  std::string help = helpText();
  size_t keys = help.find("Keys at a prompt:\n");
  ASSERT_NE(keys, std::string::npos);
  // The section runs from its heading to the first blank line. If there is none, the length is
  // larger than what is left and substr stops at the end of the text.
  std::string keySection = plainWords(help.substr(keys, help.find("\n\n", keys) - keys));
  std::string manual = renderedManualPage();
  ASSERT_FALSE(manual.empty()) << "groff could not render " << TW_MANUAL_PAGE;
  std::string manualKeys = plainWords(joined(manualSection(manual, "KEYS")));
  std::string expectedHelp = "Keys at a prompt:";
  // The help is held to the rows in table order with nothing between them, while the manual page
  // need only contain each row somewhere in its KEYS section.
  for (const TableRow& row : bindings) {
    expectedHelp += " " + row.term + " " + row.description;
    EXPECT_NE(manualKeys.find(row.term + " " + row.description), std::string::npos)
        << row.term << " | " << row.description << "\nnot in the manual page's keys:\n"
        << manualKeys;
  }
  // The help's key section is the rows and the note after them, nothing more.
  EXPECT_EQ(keySection.rfind(expectedHelp + " At ", 0), 0u) << keySection;
}

// The error numbers the program can raise, decided from its own sources: the trappable numbers
// of the ErrorNumber table whose name the program's code (outside the table itself) uses.
std::map<int, std::string> errorsTheProgramCanRaise() {
  fs::path source(TALLYWISE_SOURCE_DIR);
  fs::path table = source / "errors/error_numbers.h";
  std::string tableText = readText(table);
  std::map<std::string, int> numbers;
  // An enumerator is found only on a line of its own with its value and a comma after it: "  name
  // = 7," gives numbers["name"] = 7. Keep the table in that form, or the entry drops out of the
  // scan.
  std::regex enumerator(R"(\n\s*([a-zA-Z]+) = ([0-9]+),)");
  for (std::sregex_iterator it(tableText.begin(), tableText.end(), enumerator), end; it != end;
       ++it)
    numbers[(*it)[1].str()] = std::stoi((*it)[2].str());

  std::map<int, std::string> raised;
  // Any mention in the text counts as a use, whether it raises the error, compares with it or
  // stands in a comment.
  std::regex use(R"(ErrorNumber::([a-zA-Z]+))");
  for (const char* folder : {"app", "console", "io", "errors", "platform"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source / folder)) {
      fs::path path = entry.path();
      // The table names every error, so scanning it would make them all look used. The test of the
      // extension also drops the directories that the iterator yields.
      if (path == table || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
      std::string text = readText(path);
      for (std::sregex_iterator it(text.begin(), text.end(), use), end; it != end; ++it) {
        auto number = numbers.find((*it)[1].str());
        if (number == numbers.end()) continue;
        ErrorNumber error = static_cast<ErrorNumber>(number->second);
        // Keyed by number, so an error used in several places is entered once. Numbers that are
        // not trappable are left out.
        if (isTrappable(error)) raised[number->second] = std::string(errorMessage(error));
      }
    }
  }
  return raised;
}

TEST(CommandLine, ManualPageExplainsEveryErrorTheProgramCanRaise) {
  SKIP_WITHOUT_GROFF();
  std::map<int, std::string> raised = errorsTheProgramCanRaise();
  // The printers' and the disks' errors at least; an empty scan proves nothing.
  for (ErrorNumber error :
       {ErrorNumber::deviceTimeout, ErrorNumber::deviceFault, ErrorNumber::outOfPaper,
        ErrorNumber::diskFull, ErrorNumber::pathNotFound})
    EXPECT_EQ(raised.count(numberOf(error)), 1u) << numberOf(error);

  std::string manual = renderedManualPage();
  ASSERT_FALSE(manual.empty()) << "groff could not render " << TW_MANUAL_PAGE;
  std::vector<std::string> diagnostics = manualSection(manual, "DIAGNOSTICS");
  std::string text = plainWords(joined(diagnostics));
  for (const auto& [number, message] : raised) {
    // The spaces on both sides keep a number from matching inside a longer one: " 5 " is not found
    // in " 75 ".
    std::string entry = " ";
    entry += std::to_string(number);
    entry += " ";
    entry += message;
    entry += " ";
    EXPECT_NE(text.find(entry), std::string::npos)
        << number << " " << message << " is not explained in the manual page";
  }
  // Every number the page explains is one the program can raise, under its own message.
  std::regex explained(R"(^ +([0-9]+) ([A-Z].*)$)");
  int entries = 0;
  // This pass reads the lines as laid out, not the joined text, because an entry is known by its
  // form: indentation, a number, one space and a capital letter. Other lines are skipped.
  for (const std::string& line : diagnostics) {
    std::smatch found;
    if (!std::regex_match(line, found, explained)) continue;
    ++entries;
    int number = std::stoi(found[1].str());
    // This has to stop the test before raised[number] is read: the index operator would insert a
    // missing number and so change the size that is compared at the end.
    ASSERT_EQ(raised.count(number), 1u) << line;
    EXPECT_EQ(found[2].str(), raised[number]) << line;
  }
  // Each entry counted is a raised error, and the first loop found every raised one in the text,
  // so a difference here means an entry given twice or laid out in another form.
  EXPECT_EQ(entries, static_cast<int>(raised.size()));
}

// The README and the manual page name the work file, the pass limit and every printer with its
// setting as the code has them.
TEST(CommandLine, ReadmeAndManualPageNameTheWorkFileThePassLimitAndThePrinters) {
  SKIP_WITHOUT_GROFF();
  std::string readme = plainWords(readText(fs::path(TALLYWISE_SOURCE_DIR) / "README.md"));
  std::string manual = plainWords(renderedManualPage());
  ASSERT_FALSE(manual.empty()) << "groff could not render " << TW_MANUAL_PAGE;
  // The number comes from entriesPerPass, so changing that constant fails this test until both
  // documents say the new limit in this same phrase.
  std::string limit = "up to " + std::to_string(entriesPerPass) + " signed amounts";
  for (const std::string* text : {&readme, &manual}) {
    EXPECT_NE(text->find(spoolFileName), std::string::npos);
    EXPECT_NE(text->find(limit), std::string::npos) << limit;
    // Both documents must give each printer's name and its setting, so a new row in printerPorts
    // needs a mention in each of them.
    for (const PrinterPort& port : printerPorts) {
      EXPECT_NE(text->find(port.name), std::string::npos) << port.name;
      EXPECT_NE(text->find(port.setting), std::string::npos) << port.setting;
    }
  }
  // Only the manual page is asked for the address for reports here; the help is asked for it in
  // the environment table's test.
  EXPECT_NE(manual.find(TW_BUG_REPORTS), std::string::npos);
}

}  // namespace
}  // namespace tw
