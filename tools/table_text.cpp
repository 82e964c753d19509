/*
 * Builds two texts by appending to a string: a script that assigns one object of constants, and a
 * roff list of error codes. Both draw on the same error tables, so a changed message or meaning
 * reaches the page and the manual together. Table text goes through an escaping helper on its way
 * out: quoted() for the script, roffText() for the manual. The meanings carry font markers, which
 * plainMeaning() strips for the page and roffText() turns into font changes. No state is kept
 * between calls, so the two builders can run in either order.
 */
#include "tools/table_text.h"

#include <cstdio>
#include <string_view>

#include "console/key_bindings.h"
#include "errors/error_meanings.h"
#include "errors/error_numbers.h"
#include "platform/web/page_link.h"

namespace tw {
namespace {

// A JSON string: quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, a byte of a UTF-8 sequence is negative and would pass the test below
    // 0x20; as unsigned it is copied through unchanged.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The name of a control character's key, "Ctrl+T" for 20.
std::string controlKeyName(char control) {
  // Control codes 1 to 26 map to A to Z: for 20, 65 + 20 - 1 is 84, the letter T.
  return std::string("Ctrl+") + static_cast<char>('A' + control - 1);
}

// What a control character does in the line editor, as its binding says.
std::string_view controlKeyDoes(char control) {
  // The first binding that holds the character wins, so table order matters if two share one.
  for (const KeyBinding& binding : keyBindings)
    if (binding.characters.find(control) != std::string_view::npos) return binding.does;
  return "typed into the line";
}

// The meaning of an error in the page's words, or empty for one the screen never shows.
std::string pageMeaning(ErrorNumber number) {
  for (const ErrorMeaning& meaning : errorMeanings)
    if (meaning.number == number) return plainMeaning(meaning.what);
  for (ErrorNumber never : errorsNeverShown)
    if (never == number) return std::string(neverShownMeaning);
  return "";
}

// A meaning's text in roff: its markers as font changes, its hyphens as minus signs, and a
// leading dot kept from starting a request.
std::string roffText(std::string_view text) {
  std::string out;
  bool bold = false;
  for (char c : text) {
    if (c == '*') {
      // Each asterisk flips between bold and roman. A closing brace also returns to roman, not to
      // the font before it, so markers are not meant to nest.
      out += (bold = !bold) ? "\\fB" : "\\fR";
    } else if (c == '{') {
      out += "\\fI";
    } else if (c == '}') {
      out += "\\fR";
    } else if (c == '-') {
      out += "\\-";
    } else if (c == '\\') {
      out += "\\e";
    } else if (c == ' ' && out.ends_with('.')) {
      out += '\n';  // a sentence starts a line, so that roff spaces it as one
    } else {
      out += c;
    }
  }
  // A dot or an apostrophe at the start of a line marks a roff request; the zero-width \& in front
  // makes it ordinary text.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// An error's number and message in roff, as the list's tag.
std::string roffTag(ErrorNumber number) {
  return ".B " + std::to_string(numberOf(number)) + " " + roffText(errorMessage(number)) + "\n";
}

}  // namespace

std::string plainMeaning(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '*' && c != '{' && c != '}') out += c;
  return out;
}

std::string pageConstants(std::span<const PrinterPort> printers) {
  std::string out =
      "// Written by the build from the program's own tables: the page builds its controls from\n"
      "// them. Not to be edited.\n"
      "self.tallywiseConstants = {\n";
  out += "  \"screen\": {\"rows\": " + std::to_string(screenRows) +
         ", \"columns\": " + std::to_string(screenColumns) + "},\n";
  out += "  \"printers\": [";
  for (size_t i = 0; i < printers.size(); ++i) {
    // The std::string makes the + a concatenation; two plain literals cannot be added.
    out += (i ? ", " : "") + std::string("{\"name\": ") + quoted(printers[i].name) +
           ", \"number\": " + std::to_string(printers[i].number) + "}";
  }
  out += "],\n  \"printerStates\": [";
  for (size_t i = 0; i < std::size(printerStateNames); ++i) {
    out += (i ? ", " : "") + std::string("{\"value\": ") +
           std::to_string(static_cast<int>(printerStateNames[i].state)) +
           ", \"name\": " + quoted(printerStateNames[i].name) + "}";
  }
  out += "],\n  \"requests\": {\"stop\": " + std::to_string(outsideRequest::stop) +
         ", \"breakIn\": " + std::to_string(outsideRequest::breakIn) + "},\n";

  out += "  \"keptKeys\": [";
  for (size_t i = 0; i < keptKeys.size(); ++i) {
    out += (i ? ", " : "") + std::string("{\"keys\": ") + quoted(keptKeys.substr(i, 1)) +
           ", \"name\": " + quoted(controlKeyName(keptKeys[i])) +
           ", \"does\": " + quoted(controlKeyDoes(keptKeys[i])) + "}";
  }
  out += "],\n";

  using Kind = PassNote::Kind;
  // The names are written out here while the numbers come from the enum, so renumbering carries
  // over by itself but a new kind needs its own entry.
  const std::pair<std::string_view, Kind> kinds[] = {
      {"entryAccepted", Kind::entryAccepted}, {"listingStarted", Kind::listingStarted},
      {"lineListed", Kind::lineListed},       {"finalBalance", Kind::finalBalance},
      {"errorShown", Kind::errorShown},
  };
  out += "  \"passNotes\": {";
  for (size_t i = 0; i < std::size(kinds); ++i) {
    out += (i ? ", " : "") + quoted(kinds[i].first) + ": " +
           std::to_string(static_cast<int>(kinds[i].second));
  }
  out += "},\n";

  out += "  \"errors\": [\n";
  // Rows can be skipped below, so the comma depends on what has been written, not on the row's
  // index.
  bool first = true;
  for (const ErrorMessage& row : errorMessages) {
    if (!isTrappable(row.number)) continue;
    out += (first ? "    " : ",\n    ") + std::string("{\"number\": ") +
           std::to_string(numberOf(row.number)) + ", \"message\": " + quoted(row.text) +
           ", \"meaning\": " + quoted(pageMeaning(row.number)) + "}";
    first = false;
  }
  out += "\n  ]\n};\n";
  return out;
}

std::string manualDiagnostics() {
  std::string out;
  bool first = true;
  for (const ErrorMeaning& meaning : errorMeanings) {
    // The indent of 8 given to the first .TP holds for the later ones.
    out += first ? ".TP 8\n" : ".TP\n";
    out += roffTag(meaning.number);
    // Joined before conversion, so that a sentence ending where the two parts meet still gets its
    // line break and an open bold marker carries over.
    out += roffText(std::string(meaning.what) + std::string(meaning.more)) + "\n";
    first = false;
  }
  out +=
      ".PP\nThese codes the program has but should never show; if one appears, report it (see "
      "BUGS):\n.TP 8\n";
  first = true;
  for (ErrorNumber number : errorsNeverShown) {
    // The first tag uses the .TP 8 written above. The .PD 0 after it closes up the space between
    // the tags that follow, which have no text of their own.
    out += first ? roffTag(number) + ".PD 0\n" : ".TP\n" + roffTag(number);
    first = false;
  }
  // Without an argument, .PD restores the normal spacing for whatever follows in the manual page.
  out += ".PD\n";
  return out;
}

}  // namespace tw
