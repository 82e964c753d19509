// The browser host's services on a scripted page: keys from input chunks, the in-memory drive,
// the page's printers and their controls, the requests of the page, and whole runs of the
// program that print the same hard copy as the fake host does.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/checkbook_state.h"
#include "io/critical_reports.h"
#include "platform/command_language.h"
#include "platform/web/page_services.h"
#include "tests/fake/fake_platform.h"

namespace tw {
namespace {

using enum ScanCode;

// The program waited for input that the script does not hold.
struct OutOfInput {};

// A page whose input, requests and printer controls a test scripts, and which keeps what the
// program sent it.
class ScriptedPage : public PageLink {
 public:
  void writeTerminal(std::string_view bytes) override { terminal += bytes; }
  void bell() override { ++bells; }
  std::optional<std::string> takeInput() override {
    if (chunks.empty()) return std::nullopt;
    std::string chunk = chunks.front();
    chunks.pop_front();
    return chunk;
  }
  void dropInput() override { chunks.clear(); }
  int takeRequests() override { return std::exchange(requests, 0); }
  // A wait lets the next scripted chunk (or request) arrive.
  void waitForInput() override {
    ++waits;
    if (arriving.empty()) throw OutOfInput{};
    Arrival next = arriving.front();
    arriving.pop_front();
    if (next.requests)
      requests |= next.requests;
    else
      chunks.push_back(next.chunk);
  }
  void sleep(int milliseconds) override { slept += milliseconds; }
  PrinterState printerState(int number) override { return printers[number - 1]; }
  void hardCopy(int number, std::string_view bytes) override {
    hardCopies.push_back({number, std::string(bytes)});
  }

  struct Arrival {
    std::string chunk;  // typed text, or
    int requests = 0;   // a request of the page's controls
  };
  struct HardCopy {
    int number;
    std::string bytes;
  };
  std::deque<std::string> chunks;  // chunks the page holds now
  std::deque<Arrival> arriving;    // what arrives at each wait, in turn
  int requests = 0;                // outsideRequest bits not yet taken
  PrinterState printers[3] = {PrinterState::ready, PrinterState::ready, PrinterState::ready};
  std::string terminal;              // every byte sent to the terminal
  std::vector<HardCopy> hardCopies;  // what the printers handed over
  int bells = 0;
  int waits = 0;
  int slept = 0;
};

// The browser host's services over a scripted page.
struct WebRig {
  ScriptedPage page;
  PageServices services{page};
  FrameTerminal& terminal = services.terminal;
  RequestControl& control = services.control;
  DecodingKeyboard& keyboard = services.keyboard;
  MemoryDrive& drive = services.drive;
  NoChildProcesses& process = services.process;
  Platform& platform = services.platform;

  // Types each chunk as it arrives, one per wait.
  void typeChunks(const std::vector<std::string>& chunks) {
    for (const std::string& chunk : chunks) page.arriving.push_back({chunk, 0});
  }
  std::vector<KeyWord> readKeys(size_t count) {
    std::vector<KeyWord> keys;
    while (keys.size() < count) {
      KeyWait wait = keyboard.readKey();
      EXPECT_EQ(wait.end, WaitEnd::ready);
      keys.push_back(wait.key);
    }
    return keys;
  }
  KeyWord readKey() { return readKeys(1)[0]; }
};

KeyWord character(uint8_t c) {
  return {c, none};
}
KeyWord scan(ScanCode s) {
  return {0, s};
}

// Each chunk is whole keys: an Esc that ends a chunk is Esc at once, an Esc with a key after it
// in the same chunk is Alt and that key, as the page's terminal sends it for Alt.
TEST(WebKeyboard, EachChunkIsWholeKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<KeyWord> keys;
  } cases[] = {
      {"Esc alone", {"\x1b"}, {character(27)}},
      {"Esc then a key, two chunks", {"\x1b", "x"}, {character(27), character('x')}},
      {"Alt+X in one chunk", {"\x1bx"}, {scan(x)}},
      {"cursor up", {"\x1b[A"}, {scan(up)}},
      {"F5 then Home", {"\x1b[15~", "\x1b[H"}, {scan(f5), scan(home)}},
      {"Backspace", {"\x7f"}, {character(8)}},
      {"a typed e acute", {"\xc3\xa9"}, {character(130)}},
      {"a pasted line",
       {"12.5\r"},
       {character('1'), character('2'), character('.'), character('5'), character(13)}},
  };
  for (const Case& c : cases) {
    WebRig rig;
    rig.typeChunks(c.chunks);
    std::vector<KeyWord> keys = rig.readKeys(c.keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].character, c.keys[i].character) << c.name << " key " << i;
      EXPECT_EQ(keys[i].scan, c.keys[i].scan) << c.name << " key " << i;
    }
    EXPECT_EQ(rig.keyboard.peekKey().end, WaitEnd::nothing) << c.name;
  }
}

// A look at the keyboard never waits, unless the look before found nothing: then it waits for
// the page, which lets the page run (and deliver the key) between the looks of a wait loop.
TEST(WebKeyboard, OnlyALookAfterAnEmptyLookWaitsForThePage) {
  WebRig rig;
  rig.typeChunks({"k"});
  EXPECT_EQ(rig.keyboard.peekKey().end, WaitEnd::nothing);
  EXPECT_EQ(rig.page.waits, 0);
  KeyWait look = rig.keyboard.peekKey();
  EXPECT_EQ(look.end, WaitEnd::ready);
  EXPECT_EQ(look.key, character('k'));
  EXPECT_EQ(rig.page.waits, 1);
  EXPECT_EQ(rig.readKey(), character('k'));
}

TEST(WebKeyboard, FlushDropsWhatThePageHolds) {
  WebRig rig;
  rig.page.chunks = {"ab", "c"};
  rig.keyboard.flushKeys();
  rig.typeChunks({"d"});
  EXPECT_EQ(rig.readKey(), character('d'));
}

// Leaving the page and its Break control are answered by the next wait, before any key, and
// stay pending until the program takes them up; leaving comes before a break.
TEST(WebControl, ThePagesRequestsAreAnsweredByTheWaits) {
  WebRig rig;
  rig.page.arriving.push_back({"", outsideRequest::breakIn});
  EXPECT_EQ(rig.keyboard.readKey().end, WaitEnd::breakRequested);
  rig.page.chunks = {"x"};
  EXPECT_EQ(rig.keyboard.peekKey().end, WaitEnd::breakRequested);
  rig.page.requests = outsideRequest::stop;
  EXPECT_EQ(rig.control.pause(200), WaitEnd::stopRequested);
  EXPECT_EQ(rig.page.slept, 0);
  rig.control.acceptStopRequest();
  EXPECT_EQ(rig.readKey(), character('x'));
  EXPECT_EQ(rig.control.pause(200), WaitEnd::ready);
  EXPECT_EQ(rig.page.slept, 200);
}

// The page shows nothing new before the program waits for it: the frame goes then, made from
// the last image presented, and an unchanged screen sends nothing.
TEST(WebTerminal, TheFrameGoesWhenTheProgramWaitsForThePage) {
  WebRig rig;
  ScreenImage image;
  image.cells[0][0] = Cell{'A', 0x0A};
  rig.terminal.present(image, ScreenChanges::everything());
  ScreenChanges first;
  first.write(1);
  image.cells[0][0] = Cell{'B', 0x0A};
  rig.terminal.present(image, first);
  EXPECT_EQ(rig.page.terminal, "");
  rig.typeChunks({"k"});
  rig.readKey();
  EXPECT_EQ(rig.page.terminal.find('A'), std::string::npos);
  EXPECT_NE(rig.page.terminal.find('B'), std::string::npos);
  size_t sent = rig.page.terminal.size();
  rig.terminal.present(image, ScreenChanges{});
  rig.typeChunks({"k"});
  rig.readKey();
  EXPECT_EQ(rig.page.terminal.size(), sent);
  // The pause of the end shows the screen as well.
  image.cells[0][0] = Cell{'C', 0x0A};
  rig.terminal.present(image, first);
  rig.control.pause(200);
  EXPECT_NE(rig.page.terminal.find('C'), std::string::npos);
}

// With the screen as its image source, the terminal takes the image and what changed only when
// it makes the frame: what the screen holds then is drawn, and a source given up before the
// frame leaves its image and its changes behind for it. Without a source the caller presents the
// image itself.
TEST(WebTerminal, TheImageIsTakenFromItsSourceWhenTheFrameIsMade) {
  WebRig rig;
  EXPECT_FALSE(rig.terminal.presentLater());
  ScreenImage screen;
  ScreenChanges told;  // what the screen has changed since it last handed its changes over
  int taken = 0;
  rig.terminal.setImageSource([&](ScreenChanges& changes) -> const ScreenImage& {
    ++taken;
    changes.add(told);
    told = ScreenChanges{};
    return screen;
  });
  screen.cells[0][0] = Cell{'A', 0x0A};
  told.write(1, 1, 1);
  EXPECT_TRUE(rig.terminal.presentLater());
  screen.cells[0][0] = Cell{'B', 0x0A};
  EXPECT_TRUE(rig.terminal.presentLater());
  EXPECT_EQ(taken, 0);
  rig.terminal.flush();
  EXPECT_EQ(taken, 1);
  // The frame of the screen as it was at the flush, from a terminal that showed nothing.
  Frame expected = newFrame(FrameState{}, screen, pageTerminalGeometry());
  EXPECT_EQ(rig.page.terminal, expected.bytes);
  // Nothing told of since: no frame, and the source is not asked.
  rig.terminal.flush();
  EXPECT_EQ(taken, 1);

  screen.cells[0][0] = Cell{'C', 0x0A};
  told.write(1, 1, 1);
  rig.terminal.presentLater();
  rig.terminal.setImageSource({});
  const ScreenImage leftBehind = screen;
  screen.cells[0][0] = Cell{'D', 0x0A};
  rig.page.terminal.clear();
  rig.terminal.flush();
  EXPECT_EQ(rig.page.terminal, newFrame(expected.state, leftBehind, pageTerminalGeometry()).bytes);
  EXPECT_FALSE(rig.terminal.presentLater());
}

// Drive C: in memory: a file written, cut and read back, and the failures a name can cause.
TEST(MemoryDrive, WritesCutsAndReadsBack) {
  WebRig rig;
  const std::string path = "C:\\NOTES.TXT";
  OpenResult created = rig.drive.createFile(path);
  ASSERT_TRUE(created.status.ok());
  const std::string text = "one\r\ntwo\r\n";
  EXPECT_EQ(
      rig.drive
          .writeFile(created.handle, reinterpret_cast<const uint8_t*>(text.data()), text.size())
          .count,
      text.size());
  EXPECT_TRUE(rig.drive.closeFile(created.handle).ok());

  // Opened again for writing, it is written over from its start and cut where the writing ends.
  OpenResult writer = rig.drive.openFile("C:\\notes.txt", true);
  ASSERT_TRUE(writer.status.ok());
  EXPECT_EQ(rig.drive.writeFile(writer.handle, reinterpret_cast<const uint8_t*>("ON"), 2).count,
            2u);
  EXPECT_TRUE(rig.drive.writeFile(writer.handle, nullptr, 0).status.ok());
  rig.drive.closeFile(writer.handle);
  EXPECT_EQ(rig.drive.contents(path), "ON");

  OpenResult reader = rig.drive.openFile(path, false);
  uint8_t buffer[8];
  TransferResult read = rig.drive.readFile(reader.handle, buffer, sizeof buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read.count), "ON");
  EXPECT_EQ(rig.drive.readFile(reader.handle, buffer, sizeof buffer).count, 0u);
  EXPECT_EQ(rig.drive.identify(reader.handle),
            rig.drive.identify(rig.drive.openFile(path, false).handle));
}

// Found and removed by name; a handle open on a removed file still reads what it held.
TEST(MemoryDrive, FindsAndRemovesOneFile) {
  WebRig rig;
  const std::string path = "C:\\KEEP.TXT";
  OpenResult writer = rig.drive.createFile(path);
  rig.drive.writeFile(writer.handle, reinterpret_cast<const uint8_t*>("kept"), 4);
  rig.drive.closeFile(writer.handle);
  EXPECT_TRUE(rig.drive.findFile("C:\\keep.txt").ok());
  OpenResult reader = rig.drive.openFile(path, false);
  EXPECT_TRUE(rig.drive.removeFile(path).ok());
  EXPECT_EQ(rig.drive.findFile(path).failure, HostFailure::fileNotFound);
  EXPECT_EQ(rig.drive.removeFile(path).failure, HostFailure::fileNotFound);
  EXPECT_EQ(rig.drive.findFile("C:\\SUB\\KEEP.TXT").failure, HostFailure::pathNotFound);
  uint8_t buffer[8];
  TransferResult read = rig.drive.readFile(reader.handle, buffer, sizeof buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read.count), "kept");
}

TEST(MemoryDrive, FailuresOfNamesAndHandles) {
  struct Case {
    const char* path;
    HostFailure failure;
  } cases[] = {
      {"C:\\MISSING.TXT", HostFailure::fileNotFound},
      {"C:\\SUB\\FILE.TXT", HostFailure::pathNotFound},
      {"D:\\FILE.TXT", HostFailure::badDrive},
  };
  for (const Case& c : cases) {
    WebRig rig;
    EXPECT_EQ(rig.drive.openFile(c.path, false).status.failure, c.failure) << c.path;
  }
  WebRig rig;
  for (size_t i = 0; i < MemoryDrive::handleLimit; ++i)
    ASSERT_TRUE(rig.drive.createFile("C:\\F" + std::to_string(i)).status.ok());
  EXPECT_EQ(rig.drive.createFile("C:\\ONE.MORE").status.failure, HostFailure::tooManyHandles);
  EXPECT_EQ(rig.drive.openFile("C:\\LPT1", true).status.failure, HostFailure::tooManyHandles);
}

// Directories hold files of their own; the printers are in every directory, found there and
// never removed; a directory is no file; a handle reads only what it was opened for.
TEST(MemoryDrive, DirectoriesAndThePrintersInThem) {
  WebRig rig;
  rig.drive.makeDirectory("C:\\SUB");
  rig.drive.putFile("C:\\TOP.TXT", "top");
  rig.drive.closeFile(rig.drive.createFile("C:\\SUB\\b.txt").handle);
  rig.drive.closeFile(rig.drive.createFile("C:\\SUB\\A.TXT").handle);
  EXPECT_EQ(rig.drive.listFiles("C:\\SUB").names, (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(rig.drive.listFiles("C:\\").names, std::vector<std::string>{"TOP.TXT"});
  EXPECT_EQ(rig.drive.listFiles("C:\\NONE").status.failure, HostFailure::pathNotFound);
  EXPECT_EQ(rig.drive.listFiles("D:\\").status.failure, HostFailure::badDrive);
  struct Case {
    const char* path;
    HostFailure found, removed, created;
  } cases[] = {
      {"C:\\SUB\\LPT1.DOC", HostFailure::none, HostFailure::accessDenied, HostFailure::none},
      {"C:\\NONE\\lpt3", HostFailure::none, HostFailure::accessDenied, HostFailure::none},
      {"C:\\SUB", HostFailure::fileNotFound, HostFailure::fileNotFound, HostFailure::accessDenied},
      {"C:\\NONE\\X", HostFailure::pathNotFound, HostFailure::pathNotFound,
       HostFailure::pathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(rig.drive.findFile(c.path).failure, c.found);
    EXPECT_EQ(rig.drive.removeFile(c.path).failure, c.removed);
    OpenResult created = rig.drive.createFile(c.path);
    EXPECT_EQ(created.status.failure, c.created);
    if (created.status.ok()) rig.drive.closeFile(created.handle);
  }
  rig.drive.setCurrentDirectory("\\SUB\\");
  EXPECT_EQ(rig.drive.currentDirectory('c'), "\\SUB\\");
  EXPECT_EQ(rig.drive.currentDirectory('D'), std::nullopt);
  uint8_t buffer[4];
  OpenResult writer = rig.drive.openFile("C:\\TOP.TXT", true);
  EXPECT_EQ(rig.drive.readFile(writer.handle, buffer, sizeof buffer).status.failure,
            HostFailure::accessDenied);
  OpenResult reader = rig.drive.openFile("C:\\TOP.TXT", false);
  EXPECT_EQ(rig.drive.writeFile(reader.handle, buffer, sizeof buffer).status.failure,
            HostFailure::accessDenied);
  EXPECT_EQ(rig.drive.openFile("C:\\LPT2", false).status.failure, HostFailure::accessDenied);
  EXPECT_EQ(rig.drive.contents("C:\\top.txt"), "top");
}

// The page's printer controls: what each state makes the next write report, and the error
// number the channels turn that into.
TEST(WebPrinters, TheControlsStateIsReportedAtTheNextWrite) {
  struct Case {
    PrinterState state;
    ErrorNumber error;
  } cases[] = {
      {PrinterState::notReady, ErrorNumber::deviceTimeout},
      {PrinterState::outOfPaper, ErrorNumber::outOfPaper},
  };
  for (const Case& c : cases) {
    WebRig rig;
    OpenResult printer = rig.drive.openFile("C:\\LPT2", true);
    ASSERT_TRUE(printer.status.ok());
    EXPECT_TRUE(rig.drive.isCharacterDevice(printer.handle));
    EXPECT_EQ(rig.drive.identify(printer.handle), std::nullopt);
    EXPECT_EQ(rig.drive.writeFile(printer.handle, reinterpret_cast<const uint8_t*>("A"), 1).count,
              1u);
    rig.page.printers[1] = c.state;
    TransferResult failed =
        rig.drive.writeFile(printer.handle, reinterpret_cast<const uint8_t*>("B"), 1);
    ASSERT_EQ(failed.status.failure, HostFailure::critical);
    EXPECT_EQ(errorForCriticalReport(failed.status.critical), c.error);
    // What was printed before the failure is the sheet the page gets.
    rig.drive.closeFile(printer.handle);
    ASSERT_EQ(rig.page.hardCopies.size(), 1u);
    EXPECT_EQ(rig.page.hardCopies[0].number, 2);
    EXPECT_EQ(rig.page.hardCopies[0].bytes, "A");
  }
}

// The delete command, carried out in the program by the command language that every host
// shares, on the page's drive; the page runs no child program.
TEST(WebProcess, TheDeleteCommandIsCarriedOutOnTheDrive) {
  WebRig rig;
  const std::string spool = "C:\\" + std::string(spoolFileName);
  rig.drive.closeFile(rig.drive.createFile(spool).handle);
  rig.drive.closeFile(rig.drive.createFile("C:\\OTHER.246").handle);
  const std::string name(spoolFileName);
  std::string said;
  EXPECT_EQ(runCommandLine({"/C", "IF EXIST " + name + " DEL " + name}, rig.drive, said), 0);
  EXPECT_FALSE(rig.drive.exists(spool));
  EXPECT_TRUE(rig.drive.exists("C:\\OTHER.246"));
  EXPECT_EQ(runCommandLine({"/C", "DEL *.246"}, rig.drive, said), 0);
  EXPECT_FALSE(rig.drive.exists("C:\\OTHER.246"));
  EXPECT_EQ(said, "");
  EXPECT_EQ(rig.process.environment(), std::vector<std::string>{});
  EXPECT_EQ(rig.process.runChild("\\COMMAND.COM", {}, [](const uint8_t*, size_t) {}),
            ProcessService::Outcome::notStarted);
}

// The keys of one pass with a hard copy on LPT1 and an exit: the title's key, the balance, two
// amounts, the empty answer, the final wait's key, yes, the default printer, then the next pass
// (keep the balance, no amounts, its final wait, no hard copy) and yes to the exit question.
const std::vector<std::string> workedExampleKeys = {
    "k", "100\r", "50\r", "-20.5\r", "\r", "k", "y\r", "\r", "n\r", "\r", "k", "\r", "y\r"};

// Runs the program on the fake host with the same keys and gives what LPT1 received.
std::string fakeHostHardCopy(const std::vector<std::string>& keys) {
  fake::FakePlatform host;
  for (const std::string& chunk : keys) host.keyboard.type(chunk);
  Program program(host.platform);
  EXPECT_EQ(runProgram(program), 0);
  return host.files.contents("LPT1");
}

TEST(WebRun, TheWorkedExamplePrintsWhatTheFakeHostPrints) {
  WebRig rig;
  rig.typeChunks(workedExampleKeys);
  Program program(rig.platform);
  EXPECT_EQ(runProgram(program), 0);
  ASSERT_EQ(rig.page.hardCopies.size(), 1u);
  EXPECT_EQ(rig.page.hardCopies[0].number, 1);
  EXPECT_EQ(rig.page.hardCopies[0].bytes, fakeHostHardCopy(workedExampleKeys));
  EXPECT_NE(rig.page.hardCopies[0].bytes.find("FINAL BALANCE:     $129.50"), std::string::npos);
  // The work file was deleted on the way out.
  EXPECT_FALSE(rig.drive.exists("C:\\" + std::string(spoolFileName)));
}

TEST(WebRun, APrinterMadeNotReadyEndsOnTheErrorScreen) {
  WebRig rig;
  rig.page.printers[0] = PrinterState::notReady;
  rig.typeChunks({"k", "100\r", "50\r", "\r", "k", "y\r", "\r"});
  Program program(rig.platform);
  EXPECT_EQ(runProgram(program), 0);
  rig.terminal.flush();
  EXPECT_NE(rig.page.terminal.find("AN ERROR HAS OCCURED... EXITING TO DOS!"), std::string::npos);
  EXPECT_NE(rig.page.terminal.find("ERROR CODE:  24"), std::string::npos);
  EXPECT_TRUE(rig.page.hardCopies.empty());
}

// Leaving the page at a prompt ends the run the way the exit question does: the work file the
// listing wrote is deleted, and the status is 0.
TEST(WebRun, LeavingThePageEndsThroughTheWayOut) {
  WebRig rig;
  rig.typeChunks({"k", "100\r", "50\r", "\r", "k"});
  rig.page.arriving.push_back({"", outsideRequest::stop});
  Program program(rig.platform);
  EXPECT_EQ(runProgram(program), 0);
  EXPECT_NE(rig.page.terminal.find("Print HardCopy?"), std::string::npos);
  EXPECT_FALSE(rig.drive.exists("C:\\" + std::string(spoolFileName)));
}

}  // namespace
}  // namespace tw
