// The tables the build hands to the page and the manual page: written from the program's own
// tables, so that a row added there reaches both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/error_meanings.h"
#include "tools/table_text.h"

namespace tw {
namespace {

// How often `part` stands in `text`.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The printers' list of the page's constants.
std::string printerList(const std::string& constants) {
  size_t start = constants.find("\"printers\": [");
  return constants.substr(start, constants.find(']', start) - start);
}

TEST(PageConstants, AFourthPrinterInTheTableIsAFourthPrinterOnThePage) {
  std::vector<PrinterPort> printers(std::begin(printerPorts), std::end(printerPorts));
  printers.push_back({"LPT4", 4, "TALLYWISE_LPT4"});
  const std::string three = printerList(pageConstants());
  const std::string four = printerList(pageConstants(printers));
  EXPECT_EQ(occurrences(three, "\"number\": "), std::size(printerPorts));
  EXPECT_EQ(occurrences(four, "\"number\": "), std::size(printerPorts) + 1);
  EXPECT_NE(four.find("{\"name\": \"LPT4\", \"number\": 4}"), std::string::npos) << four;
  for (const PrinterPort& port : printerPorts) {
    const std::string name = std::string(1, '"').append(port.name).append(1, '"');
    EXPECT_NE(three.find(name), std::string::npos) << port.name;
  }
}

TEST(PageConstants, EveryErrorWithItsMessageAndMeaning) {
  const std::string constants = pageConstants();
  for (const ErrorMessage& row : errorMessages) {
    const std::string number = "{\"number\": " + std::to_string(numberOf(row.number)) + ", ";
    EXPECT_EQ(occurrences(constants, number), isTrappable(row.number) ? 1u : 0u) << number;
  }
  for (const ErrorMeaning& meaning : errorMeanings) {
    const std::string entry = "{\"number\": " + std::to_string(numberOf(meaning.number)) +
                              ", \"message\": \"" + std::string(errorMessage(meaning.number)) +
                              "\", \"meaning\": \"" + plainMeaning(meaning.what) + "\"}";
    EXPECT_NE(constants.find(entry), std::string::npos) << entry;
  }
  EXPECT_NE(constants.find(std::string(neverShownMeaning)), std::string::npos);
}

TEST(PageConstants, TheKeysTheBrowserKeepsWithWhatTheyDo) {
  const std::string constants = pageConstants();
  // Ctrl+T and Ctrl+N from the editor's bindings; Ctrl+W is a character like any other.
  const char* keys[] = {
      "{\"keys\": \"\\u0014\", \"name\": \"Ctrl+T\", \"does\": \"the function-key line",
      "{\"keys\": \"\\u000e\", \"name\": \"Ctrl+N\", \"does\": \"end of the line\"}",
      "{\"keys\": \"\\u0017\", \"name\": \"Ctrl+W\", \"does\": \"typed into the line\"}",
  };
  for (const char* key : keys) EXPECT_NE(constants.find(key), std::string::npos) << key;
}

TEST(ManualDiagnostics, EveryMeaningAsAnEntryInRoff) {
  const std::string manual = manualDiagnostics();
  for (const ErrorMeaning& meaning : errorMeanings) {
    const std::string tag = ".B " + std::to_string(numberOf(meaning.number)) + " ";
    EXPECT_EQ(occurrences(manual, "\n" + tag), 1u) << tag;
  }
  for (ErrorNumber never : errorsNeverShown)
    EXPECT_EQ(occurrences(manual, ".B " + std::to_string(numberOf(never)) + " "), 1u);
  // The markers become font changes; no marker and no bare hyphen is left.
  EXPECT_NE(manual.find("\\fBTALLYWISE_LPTn\\fR"), std::string::npos);
  EXPECT_NE(manual.find("\\fITWS\\-PRT.246\\fR"), std::string::npos);
  EXPECT_EQ(manual.find('*'), std::string::npos);
  EXPECT_EQ(manual.find('{'), std::string::npos);
  EXPECT_EQ(plainMeaning("leave {TWS-PRT.246} and *lpstat -d*"), "leave TWS-PRT.246 and lpstat -d");
}

}  // namespace
}  // namespace tw
