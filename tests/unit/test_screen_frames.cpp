// The console's screen and the frames drawn from what it says changed, together: random screens
// and edits made through the screen's own operations, each image presented with its record of
// changes, every frame replayed on libvterm, a real terminal emulator, which must then show the
// screen exactly. Hosts that hold images back and merge their records are replayed as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "console/plain_text.h"
#include "console/screen.h"
#include "platform/terminal/terminal_frame.h"
#include "tests/fake/fake_platform.h"
#include "tests/support/changes_tell.h"
#include "tests/support/emulated_terminal.h"

namespace tw {
namespace {

using testing_support::changesTell;
using testing_support::differenceFrom;
using testing_support::EmulatedTerminal;

// A terminal that draws the frames on libvterm; it holds back each image that `holdBack` picks
// and draws it with the next, its record merged into the next's, as a host that holds frames
// back while input waits does.
class ReplayedTerminal : public TerminalService {
 public:
  explicit ReplayedTerminal(const TerminalGeometry& geometry)
      : geometry_(geometry), emulated_(geometry.rows, geometry.columns) {}

  void present(const ScreenImage& image, const ScreenChanges& changes) override {
    if (presents_++ > 0 && !changesTell(image_, image, changes)) ++untoldChanges;
    image_ = image;
    changes_.add(changes);
    if (holdBack && holdBack()) return;
    Frame frame = newFrame(state_, image, std::exchange(changes_, ScreenChanges{}), geometry_);
    emulated_.feed(frame.bytes, geometry_.lineFeedReturns);
    state_ = std::move(frame.state);
    if (frame.bytes.find('\n') != std::string::npos) ++framesWithLineFeeds;
    ++frames;
    difference = differenceFrom(emulated_, image, geometry_);
  }
  void bell() override {}
  std::pair<int, int> startCursor() override { return {1, 1}; }

  std::function<bool()> holdBack;  // whether the image presented now is held back
  std::string difference;          // how the terminal differs from the image after the last frame
  int frames = 0;                  // frames drawn
  int framesWithLineFeeds = 0;     // of them, those that moved the cursor down or scrolled
  int untoldChanges = 0;           // images whose changes their record did not tell

 private:
  TerminalGeometry geometry_;
  EmulatedTerminal emulated_;
  FrameState state_;
  ScreenImage image_;      // the last image presented
  ScreenChanges changes_;  // its changes since the image last drawn
  int presents_ = 0;
};

// The fake host with the replayed terminal in place of its own.
struct ReplayedHost {
  explicit ReplayedHost(const TerminalGeometry& geometry) : terminal(geometry) {}
  fake::FakePlatform fake;
  ReplayedTerminal terminal;
  Platform platform{terminal, fake.keyboard, fake.handles, fake.control, fake.files, fake.process};
  Errors errors{platform};
  Screen screen{platform, errors};
};

// A text of `length` random codes, control codes among them now and then.
std::string randomText(std::mt19937& random, int length) {
  std::string text;
  for (int k = 0; k < length; ++k) {
    int kind = static_cast<int>(random() % 10);
    text += static_cast<char>(kind == 0 ? random() % 32 : kind < 4 ? random() % 256 : 'a' + k % 26);
  }
  return text;
}

// One random edit through the screen's own operations, lines that scroll the most common.
void randomEdit(std::mt19937& random, Screen& screen) {
  switch (random() % 13) {
    case 0:
    case 1:
    case 2: {
      // Appended piece by piece: GCC 12 takes a short literal + std::string for overlapping
      // copies (-Wrestrict) in an optimised build.
      std::string line = "amount ";
      line += std::to_string(random() % 100000);
      line += '\r';
      screen.putScreenText(line);
    } break;
    case 3:
      screen.putScreenText(randomText(random, 1 + static_cast<int>(random() % 90)));
      break;
    case 4:
      screen.locate(static_cast<int16_t>(1 + random() % 24),
                    static_cast<int16_t>(1 + random() % 80));
      break;
    case 5:
      screen.setForeground(static_cast<int16_t>(random() % 32));
      break;
    case 6:
      for (int k = static_cast<int>(random() % 4); k >= 0; --k) screen.putScreenChar(13);
      break;
    case 7:
      screen.putGlyph(static_cast<uint8_t>(random() % 256));
      break;
    case 8:
      for (char c : std::string("child line\r\n")) screen.teletype(static_cast<uint8_t>(c));
      for (char c : randomText(random, static_cast<int>(random() % 30)))
        screen.teletype(static_cast<uint8_t>(c));
      break;
    case 9:
      screen.cell(1 + static_cast<int>(random() % screenRows),
                  1 + static_cast<int>(random() % screenColumns)) =
          Cell{static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(random() % 256)};
      break;
    case 10:
      if (random() % 8 == 0) {
        screen.clearScreen();
      } else if (random() % 4 == 0) {
        screen.putScreenChar(12);  // the region cleared
      } else {
        screen.setFunctionKeyLine(random() % 2 == 0);
      }
      break;
    case 11:
      // A whole plain line, now and then longer than a row.
      {
        std::string line(random() % (screenColumns + screenColumns / 2), ' ');
        for (char& c : line)
          c = static_cast<char>(firstPlainCode + random() % (256 - firstPlainCode));
        screen.putPlainLine(line);
      }
      break;
    default:
      if (random() % 3 == 0) {
        screen.hideCursor();
      } else {
        screen.showCursor(random() % 2 == 0 ? CursorShape::underline : CursorShape::block);
      }
  }
}

TEST(ScreenFrames, RandomEditsReplayOnLibvterm) {
  const TerminalGeometry geometries[] = {
      {25, 80, true, false, true, true},   {25, 80, true, false, false, false},
      {24, 80, false, false, true, false}, {20, 80, true, false, true, true},
      {12, 50, true, true, false, false},  {30, 100, true, false, true, true},
      {25, 81, true, false, false, true},  {40, 120, true, false, true, false},
  };
  // How often images are held back: never, one in three, all but one in ten.
  const int holdBackOneIn[] = {0, 3, -10};
  constexpr int steps = 300;
  std::mt19937 random(1989);
  for (const TerminalGeometry& geometry : geometries) {
    for (int oneIn : holdBackOneIn) {
      std::string trace = std::to_string(geometry.rows);
      trace += 'x';
      trace += std::to_string(geometry.columns);
      trace += geometry.backColourErase ? " bce" : "";
      trace += geometry.lineFeedReturns ? " onlcr" : "";
      trace += " holding back one image in ";
      trace += std::to_string(oneIn);
      SCOPED_TRACE(trace);
      ReplayedHost host(geometry);
      host.terminal.holdBack = [&random, oneIn] {
        if (oneIn == 0) return false;
        bool pick = random() % static_cast<unsigned>(oneIn < 0 ? -oneIn : oneIn) == 0;
        return oneIn < 0 ? !pick : pick;
      };
      host.screen.clearScreen();
      for (int step = 0; step < steps; ++step) {
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits)
          randomEdit(random, host.screen);
        int framesBefore = host.terminal.frames;
        host.screen.present();
        if (host.terminal.frames == framesBefore) continue;
        ASSERT_EQ(host.terminal.difference, "") << "step " << step;
      }
      EXPECT_EQ(host.terminal.untoldChanges, 0);
      // The edits scrolled the screen, and the frames drew it with line feeds.
      EXPECT_GT(host.terminal.framesWithLineFeeds, 0);
    }
  }
}

// Records of changes added up: an image changed at random through scrolls of the region and
// writes of parts of rows (every row of the region among them, so that no row is left as it
// was), each change noted in its own record, the records of a stretch of images added up; the
// sum must tell the way from the stretch's first image to its last.
TEST(ScreenChanges, AddedUpTheyTellTheWayAcrossTheImagesSkipped) {
  constexpr int steps = 2000;
  std::mt19937 random(1990);
  ScreenImage image;
  ScreenImage first = image;
  ScreenChanges sum;
  int checked = 0;
  for (int step = 0; step < steps; ++step) {
    ScreenChanges changes;
    if (random() % 3 == 0) {
      int lines = 1 + static_cast<int>(random() % 6);
      for (int row = 1; row <= scrollingRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
          image.cells[row - 1][column - 1] =
              row + lines <= scrollingRows ? image.cells[row + lines - 1][column - 1] : Cell{};
        }
      }
      changes.scroll(lines);
    }
    for (int writes = static_cast<int>(random() % 30); writes > 0; --writes) {
      int row = 1 + static_cast<int>(random() % screenRows);
      int from = 1 + static_cast<int>(random() % screenColumns);
      int to = std::min<int>(screenColumns, from + static_cast<int>(random() % 8));
      for (int column = from; column <= to; ++column)
        image.cells[row - 1][column - 1] = Cell{static_cast<uint8_t>('a' + step % 26), 7};
      changes.write(row, from, to);
    }
    sum.add(changes);
    if (random() % 4 != 0) continue;
    ASSERT_TRUE(changesTell(first, image, sum)) << "step " << step;
    ++checked;
    first = image;
    sum = ScreenChanges{};
  }
  EXPECT_GT(checked, 0);
}

// The figures of the frame path that a typed key takes: a key that changes one cell sends one
// glyph and no more, and a line end that scrolls sends the terminal's own scroll and the line
// that came in, not the rows that moved.
TEST(ScreenFrames, AKeyAndALineEndSendWhatChanged) {
  // A terminal that keeps the bytes of the last frame.
  struct Sent : TerminalService {
    void present(const ScreenImage& image, const ScreenChanges& changes) override {
      Frame frame = newFrame(state, image, changes, geometry);
      bytes = frame.bytes;
      state = frame.state;
    }
    void bell() override {}
    std::pair<int, int> startCursor() override { return {1, 1}; }
    TerminalGeometry geometry{25, 80, true, false, true, true};
    FrameState state;
    std::string bytes;
  } sent;
  fake::FakePlatform fake;
  Platform platform{sent, fake.keyboard, fake.handles, fake.control, fake.files, fake.process};
  Errors errors{platform};
  Screen screen{platform, errors};
  screen.clearScreen();
  for (int line = 1; line <= scrollingRows; ++line) {
    std::string prompt = std::to_string(line);
    prompt += " ) Enter Transaction Amount: $ ";
    screen.putScreenText(" ");
    screen.putScreenText(prompt);
    if (line < scrollingRows) screen.putScreenChar(13);
  }
  screen.present();
  const std::string digit = "7";
  screen.putScreenText(digit);
  screen.present();
  EXPECT_EQ(sent.bytes, digit);
  screen.putScreenChar(13);
  // Its leading blank is the blank the scroll brought in.
  const std::string prompt = "25 ) Enter";
  screen.putScreenText(prompt);
  screen.present();
  // The region is set, the line feed scrolls, and the new line is all that is drawn.
  EXPECT_NE(sent.bytes.find("\x1b[1;24r"), std::string::npos) << testing::PrintToString(sent.bytes);
  EXPECT_NE(sent.bytes.find('\n'), std::string::npos);
  EXPECT_NE(sent.bytes.find(prompt), std::string::npos);
  EXPECT_EQ(sent.bytes.find("Transaction"), std::string::npos)
      << testing::PrintToString(sent.bytes);
}

}  // namespace
}  // namespace tw
