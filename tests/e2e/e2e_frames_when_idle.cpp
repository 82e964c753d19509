// Keys that are already waiting are taken before the screen is drawn: with standard input a
// pipe that holds many passes at once, the terminal gets a frame when the input is used up (or
// now and then while it lasts), and at that wait it shows what a key-by-key run shows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/checkbook_state.h"
#include "tests/e2e/checkbook_session.h"

namespace tw::e2e {
namespace {

// One full screen of one-byte cells: the measure of what a frame may cost.
constexpr size_t fullScreenBytes = screenRows * screenColumns;
// How often a frame is drawn at the least while input keeps coming, in milliseconds.
constexpr long long frameIntervalMs = 50;

class FramesWhenIdleTest : public CheckbookTest {};

// The keys of `passes` whole passes: the balance (kept after the first), every amount, the
// waits after the entry and in the listing, no hard copy, no exit.
std::string passKeys(int passes) {
  std::string keys;
  for (int pass = 0; pass < passes; ++pass) {
    keys += pass == 0 ? "100\n" : "\n";
    for (int entry = 0; entry < entriesPerPass; ++entry) keys += "1.25\n";
    keys += "k";                                        // after the last amount
    keys += std::string(fullPassPauses().size(), 'k');  // the listing's pauses
    keys += "k";                                        // after the final balance
    keys += "\n";                                       // no hard copy
    keys += "\n";                                       // no exit
  }
  return keys;
}

TEST_F(FramesWhenIdleTest, PipedPassesDrawWhenTheInputIsUsedUpAndShowTheWaitAsTyped) {
  std::filesystem::path pipe = directory.path() / "keys";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opened for both reading and writing, so that neither side waits for the other to open.
  int feed = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  Options o = options();
  o.standardInput = pipe;
  session = std::make_unique<Session>(o);
  Session& s = *session;
  s.start();

  constexpr int passes = 10;
  std::string keys = "k";
  keys += passKeys(passes);
  keys += "\n1.25\n1.25\n1.25\n";
  auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(::write(feed, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  // The program now waits for more input, at amount 4 of the next pass: the balance carried
  // over from the ten passes above, the three amounts, the cursor after the prompt.
  std::string waiting = amountPrompt(4);
  // 100 and 1.25 for every amount of the passes, in the "$$######.##" field after the label.
  char money[32];
  std::snprintf(money, sizeof money, "$%.2f", 100 + passes * entriesPerPass * 1.25);
  std::string carried = "STARTING BALANCE: " + std::string(11 - std::strlen(money), ' ') + money;
  auto atTheWait = [&] {
    if (s.textAt(1, 1, static_cast<int>(carried.size())) != carried) return false;
    CursorView cursor = s.cursor();
    return s.textAt(cursor.row, 1, static_cast<int>(waiting.size())) == waiting &&
           cursor.column == static_cast<int>(waiting.size()) + 1 &&
           s.textAt(cursor.row - 1, 1, static_cast<int>(amountPrompt(3).size()) + 4) ==
               amountPrompt(3) + "1.25";
  };
  ASSERT_TRUE(s.waitUntil(atTheWait)) << screen();
  long long elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
          .count();
  // Nothing more comes while the program waits.
  size_t bytes = s.rawOutput().size();
  s.pump(std::chrono::milliseconds{100});
  EXPECT_EQ(s.rawOutput().size(), bytes);

  // A frame for the wait, one for the title and at most one per interval in between, each
  // within two full screens; drawn a key at a time the passes cost 70 KB and more.
  size_t frames = 2 + static_cast<size_t>(elapsedMs / frameIntervalMs) + 1;
  EXPECT_LE(bytes, frames * 2 * fullScreenBytes)
      << "after " << elapsedMs << " ms of " << passes << " passes";

  // The end of input at the next wait ends the run.
  ::close(feed);
  std::optional<ExitStatus> status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
}

}  // namespace
}  // namespace tw::e2e
