/*
 * Splits a /C command string into words, matches two DEL forms and deletes through the drive; each
 * path returns ran, so a failure shows only in the text sent to the output callback.
 */
#include "platform/web/web_process.h"

#include <sstream>
#include <string_view>

#include "platform/dos_names.h"

namespace tw {

namespace {

constexpr std::string_view kUnknownCommand = "Bad command or file name\r\n";

std::string upper(std::string text) {
  for (char& c : text) c = upperAscii(c);
  return text;
}

}  // namespace

ProcessService::Outcome WebProcess::runChild(
    const std::string&, const std::vector<std::string>& arguments,
    const std::function<void(const uint8_t*, size_t)>& output) {
  // Other argument shapes end here silently, with nothing deleted or printed.
  if (arguments.size() != 2 || upper(arguments[0]) != "/C") return Outcome::ran;
  std::istringstream words(arguments[1]);
  std::string word;
  std::vector<std::string> command;
  while (words >> word) command.push_back(word);
  // IF EXIST NAME DEL NAME, or DEL NAME alone.
  bool onlyIfExists = command.size() == 5 && upper(command[0]) == "IF" &&
                      upper(command[1]) == "EXIST" && upper(command[3]) == "DEL" &&
                      equalFolded(command[2], command[4]);
  bool plain = command.size() == 2 && upper(command[0]) == "DEL";
  if (!onlyIfExists && !plain) {
    output(reinterpret_cast<const uint8_t*>(kUnknownCommand.data()), kUnknownCommand.size());
    return Outcome::ran;
  }
  // The name is the last word in both forms: "if exist a.tmp del a.tmp" gives C:\A.TMP.
  std::string path = "C:\\" + upper(command.back());
  // With IF EXIST a missing file is no error; plain DEL goes on and reports it.
  if (onlyIfExists && !drive_.exists(path)) return Outcome::ran;
  if (!drive_.removeFile(path).ok()) {
    constexpr std::string_view kNotFound = "File not found\r\n";
    output(reinterpret_cast<const uint8_t*>(kNotFound.data()), kNotFound.size());
  }
  return Outcome::ran;
}

}  // namespace tw
