// Writes one of the program's tables as text on standard output, for the build:
// `write_tables page` the page's constants, `write_tables manual` the manual page's error codes.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/table_text.h"

int main(int argc, char** argv) {
  const std::string_view what = argc == 2 ? argv[1] : "";
  std::string text;
  if (what == "page") {
    text = tw::pageConstants();
  } else if (what == "manual") {
    text = tw::manualDiagnostics();
  } else {
    std::fputs("usage: write_tables page|manual\n", stderr);
    return 2;
  }
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0
             ? 0
             : 1;
}
