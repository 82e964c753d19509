// The locale's character set as the host reads it, against the C library's own answer for the
// same environment: a locale whose name says UTF-8 is known without loading it, any other is
// what the library reads.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/linux/locale_keys.h"

namespace tw {
namespace {

// What the C library makes of the environment's locale for characters; nullopt when it cannot
// read it.
std::optional<std::string> libraryCharacterSet() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return std::nullopt;
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset;
}

void setOrUnset(const char* name, const char* value) {
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

TEST(LocaleCharacterSet, AgreesWithTheCLibrary) {
  // A single-byte locale made for the test where the package that makes locales is there.
  namespace fs = std::filesystem;
  fs::path made = fs::temp_directory_path() / ("tw-locales-" + std::to_string(getpid()));
  fs::create_directories(made);
  std::string make = "localedef -i en_US -f ISO-8859-1 '";
  make.append((made / "en_US.ISO-8859-1").string()).append("' 2>/dev/null");
  bool latin1Made = std::system(make.c_str()) == 0;
  setenv("LOCPATH", made.c_str(), 1);

  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    std::optional<std::string> expected;  // nullopt: a locale nobody can read
    bool libraryReadsIt;                  // the library's answer is the expected one
  };
  const std::string ascii = "ANSI_X3.4-1968";  // the C locale's, as the C library names it
  const Case cases[] = {
      {nullptr, nullptr, nullptr, ascii, true},
      {"C.UTF-8", nullptr, nullptr, "UTF-8", true},
      {"", "C.utf8", "C", "UTF-8", true},
      {nullptr, nullptr, "POSIX", ascii, true},
      {"C", nullptr, "C.UTF-8", ascii, true},
      {"xx_YY.UTF-8", nullptr, nullptr, "UTF-8", false},
      {nullptr, "xx_YY.utf8@euro", nullptr, "UTF-8", false},
      {"xx_YY", nullptr, "C.UTF-8", std::nullopt, true},
      {latin1Made ? "en_US.ISO-8859-1" : "C", nullptr, nullptr, latin1Made ? "ISO-8859-1" : ascii,
       true},
  };
  for (const Case& c : cases) {
    setOrUnset("LC_ALL", c.lcAll);
    setOrUnset("LC_CTYPE", c.lcCtype);
    setOrUnset("LANG", c.lang);
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(localeCharacterSet(), c.expected);
    if (c.libraryReadsIt) {
      EXPECT_EQ(libraryCharacterSet(), c.expected);
    } else {
      EXPECT_EQ(libraryCharacterSet(), std::nullopt);
    }
  }
  std::error_code ignored;
  fs::remove_all(made, ignored);
  EXPECT_TRUE(latin1Made) << "localedef could not make en_US.ISO-8859-1 (package locales)";
}

}  // namespace
}  // namespace tw
