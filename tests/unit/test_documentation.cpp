// The numbers that the README and the manual page state, against the constants that hold them:
// each fact must be stated, as the documents word it, and every time it is stated its numbers
// must be the code's. A changed constant whose documents were not changed fails here.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/checkbook_state.h"
#include "app/command_line.h"
#include "platform/linux/child_processes.h"
#include "platform/linux/polled_write.h"
#include "platform/linux/print_queue.h"
#include "platform/platform.h"
#include "tests/unit/documents.h"

namespace tw {
namespace {

// The listing lines after which a pass waits for a key while more lines follow.
std::vector<long> pauseLines() {
  std::vector<long> lines;
  for (int line = linesPerPause; line < entriesPerPass; line += linesPerPause)
    lines.push_back(line);
  return lines;
}

// The entry prompts that the reminder of the options stands before.
std::vector<long> headedPrompts() {
  std::vector<long> prompts;
  for (int prompt = 1; prompt <= entriesPerPass; prompt += entriesPerHeader)
    prompts.push_back(prompt);
  return prompts;
}

// A fact as the documents word it: every match of `pattern` must give `numbers` in its groups.
struct Fact {
  const char* what;
  const char* pattern;
  std::vector<long> numbers;
  bool inReadme;
  bool inManual;
};

// The facts, each as both documents word it where both state it.
std::vector<Fact> facts() {
  constexpr long msPerSecond = 1000;
  return {
      {"the pass limit", R"(up to (\d+) signed amounts)", {entriesPerPass}, true, true},
      {"the pass limit on the screen",
       R"(Limit (\d+) Transactions per Pass)",
       {entriesPerPass},
       true,
       true},
      {"the notice after a full pass", R"(after the (\d+)th amount)", {entriesPerPass}, true, true},
      {"the listing's pauses", R"(after lines (\d+) and (\d+))", pauseLines(), true, true},
      {"the reminder's prompts", R"(prompts (\d+), (\d+) and (\d+))", headedPrompts(), true, true},
      {"the screen's size",
       R"((\d+)x(\d+) (?:PC-style|colour text) screen)",
       {screenColumns, screenRows},
       true,
       true},
      {"a printer's stall bound",
       R"((?:no byte for|still running) (\d+) s)",
       {deviceStallMs / msPerSecond},
       true,
       true},
      {"a child's grace after SIGTERM",
       R"(SIGKILL after (\d+) s)",
       {childGraceMs / msPerSecond},
       true,
       false},
      {"the spooler's time to answer",
       R"(answers within (\d+) s)",
       {spoolerAnswerTime.count() / msPerSecond},
       true,
       false},
      {"the status of a refused argument",
       R"((\d+):? an option or (?:an )?argument it does)",
       {badUsageStatus},
       true,
       true},
  };
}

// Checks `fact` in `text`, the words of the document `document`.
void expectStated(const Fact& fact, const std::string& text, const char* document) {
  SCOPED_TRACE(std::string(fact.what) + " in " + document);
  std::regex pattern(fact.pattern, std::regex::icase);
  int statements = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    ++statements;
    std::vector<long> stated;
    for (size_t group = 1; group < it->size(); ++group) stated.push_back(std::stol((*it)[group]));
    EXPECT_EQ(stated, fact.numbers) << it->str();
  }
  EXPECT_GT(statements, 0) << "not stated as /" << fact.pattern << "/";
}

TEST(Documentation, TheReadmeAndTheManualPageStateTheCodesNumbers) {
  std::string readme =
      plainWords(readText(std::filesystem::path(TALLYWISE_SOURCE_DIR) / "README.md"));
  std::string manual = plainWords(renderedManualPage());
  ASSERT_FALSE(manual.empty()) << "groff could not render " << TW_MANUAL_PAGE;
  for (const Fact& fact : facts()) {
    if (fact.inReadme) expectStated(fact, readme, "the README");
    if (fact.inManual) expectStated(fact, manual, "the manual page");
  }
}

}  // namespace
}  // namespace tw
