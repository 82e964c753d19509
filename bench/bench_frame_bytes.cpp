// Figures of the frame diff on a pseudo-terminal of 25x80 (TERM=xterm-256color): the bytes the
// terminal receives for each entry line once the screen scrolls, against the line's own bytes,
// and the bytes up to the first title screen, against the bytes of a C program that writes only
// the title's text and its escapes; and the bytes from the answer to the exit question to the
// end of the program (the echo, the line end, and the terminal given back).
//
// Usage: bench_frame_bytes [path/to/tallywise [path/to/title_text_baseline]]; the program is
// otherwise $TALLYWISE_BINARY, or `tallywise` in the directory above this benchmark's own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/pty_run.h"

namespace {

namespace fs = std::filesystem;
using tw::bench::PtyRun;

}  // namespace

int main(int argc, char** argv) {
  fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
  std::string tallywise = tw::bench::programUnderTest(argc, argv);
  std::string baseline = argc > 2 ? argv[2] : (here / "title_text_baseline").string();
  char pattern[] = "/tmp/tallywise-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::path directory = pattern;

  /* the anchor of the title figure: the title's text and escapes alone */
  size_t titleTextBytes = 0;
  {
    PtyRun run({baseline}, directory);
    run.readUntilQuiet();
    titleTextBytes = run.output().size();
  }

  PtyRun run({tallywise}, directory);
  if (!run.started() || !run.readUntil("Press any key to continue...")) {
    std::fprintf(stderr, "%s did not show its title screen\n", tallywise.c_str());
    fs::remove_all(directory);
    return 1;
  }
  size_t titleBytes = run.output().size();
  run.type("x");
  run.readUntil("Type STARTING BALANCE");
  run.type("0\r");
  run.readUntil(" 1 ) Enter Transaction Amount: $ ");

  /* entry lines: type an amount, then Enter, which brings the next prompt */
  const int entries = 40;
  const int firstMeasured = 25;  // by now every entry scrolls the screen
  size_t measuredBytes = 0, ownBytes = 0;
  int measured = 0;
  for (int n = 1; n <= entries; ++n) {
    size_t before = run.output().size();
    // Appended: GCC 12 takes a short literal + std::string for overlapping copies (-Wrestrict).
    std::string next = " ";
    next += std::to_string(n + 1);
    next += " ) Enter Transaction Amount: $ ";
    run.type("1");
    run.readUntilQuiet();
    run.type("\r");
    // The frames draw only what changed, so the prompt's text need not come whole: the end of
    // the program's output is the sign.
    run.readUntilQuiet();
    // The header before prompts 21 and 41 is more than one line.
    if (n < firstMeasured || n + 1 == 41) continue;
    measuredBytes += run.output().size() - before;
    // What a plain program would send for the line: the echo, CR LF, one colour, the prompt.
    ownBytes += 1 + 2 + 5 + next.size();
    ++measured;
  }
  /* the exit answer: the listing, its pause, no hard copy, then "Y" and Enter */
  run.type("\r");
  run.readUntil("Press any key to continue...", run.output().size());
  bool atExit = false;
  for (int key = 0; key < 4 && !atExit; ++key) {
    size_t from = run.output().size();
    run.type("x");
    run.readUntilQuiet();
    atExit = run.output().find("Print HardCopy?", from) != std::string::npos;
  }
  run.type("\r");
  bool asked = run.readUntil("Exit to DOS?", run.output().size());
  size_t beforeAnswer = run.output().size();
  run.type("Y");
  run.readUntilQuiet();
  run.type("\r");
  run.readUntilEnd();
  size_t exitBytes = run.output().size() - beforeAnswer;

  double perLine = static_cast<double>(measuredBytes) / measured;
  double ownPerLine = static_cast<double>(ownBytes) / measured;
  std::printf(
      "Bytes per entry line once the screen scrolls: %.1f (the line's own bytes: %.1f, "
      "ratio %.2f, goal 1.5 or less)\n",
      perLine, ownPerLine, perLine / ownPerLine);
  std::printf(
      "Bytes from start to the first title screen: %zu (the title's text and escapes: "
      "%zu, ratio %.2f, goal 400 bytes or less)\n",
      titleBytes, titleTextBytes,
      static_cast<double>(titleBytes) / static_cast<double>(titleTextBytes));
  if (asked && atExit) {
    std::printf(
        "Bytes to the terminal at the exit answer, \"Y\" and Enter to the end: %zu (goal 60 "
        "or less)\n",
        exitBytes);
  } else {
    std::printf("Bytes at the exit answer: the exit question was not reached\n");
  }
  fs::remove_all(directory);
  return 0;
}
