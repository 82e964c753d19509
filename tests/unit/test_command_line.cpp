// The command line: which arguments are answered, the version from the project, and a usage
// that says what the README's key and environment tables say.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/command_line.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Markdown markup dropped and every run of white space made one blank, so wrapped text and
// table cells compare by their words.
std::string plainWords(std::string_view text) {
  std::string words;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '`') continue;
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '|') continue;
    if (c == ' ' || c == '\n' || c == '\t') {
      if (!words.empty() && words.back() != ' ') words += ' ';
      continue;
    }
    words += c;
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

// A row of a README table: the cells of its two columns.
struct TableRow {
  std::string term;
  std::string description;
};

// The body rows of the first table after the heading `heading` in the README.
std::vector<TableRow> readmeTable(std::string_view heading) {
  std::istringstream readme(readText(fs::path(TALLYWISE_SOURCE_DIR) / "README.md"));
  std::vector<TableRow> rows;
  std::string line;
  bool inSection = false;
  int tableLine = 0;
  while (std::getline(readme, line)) {
    if (line.rfind("## ", 0) == 0) {
      if (inSection) break;
      inSection = line.substr(3) == heading;
      continue;
    }
    if (!inSection) continue;
    if (line.rfind("|", 0) != 0) {
      if (tableLine > 0) break;
      continue;
    }
    if (++tableLine <= 2) continue;  // the header and the rule under it
    // The first cell ends at the first bar that is not written as "\|".
    size_t bar = 1;
    while ((bar = line.find('|', bar)) != std::string::npos && line[bar - 1] == '\\') ++bar;
    if (bar == std::string::npos) continue;
    std::string last = line.substr(bar + 1);
    if (!last.empty() && last.back() == '|') last.pop_back();
    rows.push_back({plainWords(line.substr(1, bar - 1)), plainWords(last)});
  }
  return rows;
}

TEST(CommandLine, AnswersOnlyTheFirstHelpOrVersion) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<std::string> answer;
  } cases[] = {
      {{}, std::nullopt},
      {{"--help"}, helpText()},
      {{"--version"}, versionText()},
      {{"report.txt"}, std::nullopt},
      {{"-h"}, std::nullopt},
      {{"--HELP"}, std::nullopt},
      {{"--helpful"}, std::nullopt},
      {{"-"}, std::nullopt},
      {{""}, std::nullopt},
      {{"/C", "--version"}, versionText()},
      {{"--version", "--help"}, versionText()},
      {{"--help", "--version"}, helpText()},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view argument : c.arguments) shown.append(argument).append(" ");
    SCOPED_TRACE(shown);
    EXPECT_EQ(commandLineAnswer(c.arguments), c.answer);
  }
}

TEST(CommandLine, VersionIsTheProjectVersion) {
  std::string project = readText(fs::path(TALLYWISE_SOURCE_DIR) / "CMakeLists.txt");
  std::smatch found;
  ASSERT_TRUE(
      std::regex_search(project, found, std::regex(R"(project\(tallywise VERSION ([0-9.]+))")));
  EXPECT_EQ(versionText(), "tallywise " + found[1].str() + "\n");
}

TEST(CommandLine, HelpFitsAnEightyColumnTerminal) {
  std::istringstream help(helpText());
  std::string line;
  int lines = 0;
  while (std::getline(help, line)) {
    ++lines;
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << "[" << line << "]";
  }
  EXPECT_GT(lines, 20);
  EXPECT_EQ(helpText().back(), '\n');
}

TEST(CommandLine, HelpSaysWhatTheReadmeTablesSay) {
  std::string help = plainWords(helpText());
  for (std::string_view heading : {"Keys", "Environment settings"}) {
    std::vector<TableRow> rows = readmeTable(heading);
    SCOPED_TRACE(heading);
    EXPECT_GE(rows.size(), 2u);
    for (const TableRow& row : rows) {
      EXPECT_NE(help.find(row.term + " " + row.description), std::string::npos)
          << row.term << " | " << row.description << "\nnot in:\n"
          << helpText();
    }
  }
  for (std::string_view named : {"TWS-PRT.246", "tallywise-command", "--help", "--version"}) {
    EXPECT_NE(help.find(named), std::string::npos) << named;
  }
}

}  // namespace
}  // namespace tw
