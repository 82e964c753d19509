// The README and the manual page as the documentation tests read them: as plain words, the
// README's tables row by row, the manual page as groff renders it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Markdown markup dropped and every run of white space made one blank, so wrapped text and
// table cells compare by their words.
inline std::string plainWords(std::string_view text) {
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
inline std::vector<TableRow> readmeTable(std::string_view heading) {
  std::istringstream readme(readText(std::filesystem::path(TALLYWISE_SOURCE_DIR) / "README.md"));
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

// Under node (the browser build's tests) no child program runs, so groff cannot render the
// manual page there; the Linux host's run of the same tests reads it.
#ifdef __EMSCRIPTEN__
#define SKIP_WITHOUT_GROFF() GTEST_SKIP() << "node runs no child program to render the page"
#else
#define SKIP_WITHOUT_GROFF() static_cast<void>(0)
#endif

// The manual page as a reader sees it: rendered by groff as plain text in lines long enough
// that nothing is wrapped or hyphenated.
inline std::string renderedManualPage() {
  std::string command = "groff -man -Tascii -P-cbou -rLL=2000n -rHY=0 '" +
                        std::string(TW_MANUAL_PAGE) + "' 2>/dev/null";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, count);
    if (pclose(pipe) != 0) text.clear();
  }
  return text;
}

// The lines of the rendered manual page's section `heading`, without the heading.
inline std::vector<std::string> manualSection(const std::string& manual, std::string_view heading) {
  std::istringstream lines(manual);
  std::vector<std::string> section;
  std::string line;
  bool inSection = false;
  while (std::getline(lines, line)) {
    bool isHeading = !line.empty() && line[0] != ' ';
    if (isHeading) {
      if (inSection) break;
      inSection = line == heading;
      continue;
    }
    if (inSection) section.push_back(line);
  }
  return section;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace tw
