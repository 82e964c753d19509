// Channels over the in-memory files: name checks, the buffer's platform calls, reading lines
// back, closing, and the error numbers of each failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/checkbook_state.h"
#include "console/console.h"
#include "errors/errors.h"
#include "io/channels.h"
#include "tests/fake/fake_platform.h"

namespace tw {
namespace {

using fake::FileCall;
using fake::Injection;

// Everything the channels stand on, fresh for each case: the trap catches one error only.
struct Rig {
  // Members are built in the order they are declared, and each later one takes references to the
  // earlier ones, so the fake platform must come first and the console last. The reference below
  // is just a short way to reach the file part of the fake.
  fake::FakePlatform fake;
  Errors errors{fake.platform};
  Channels channels{fake.platform, errors};
  Console console{fake.platform, errors, channels};
  fake::FakeFiles& files = fake.files;

  // A raise ends the statement and the program's end closes the channels, as in the program.
  Rig() {
    // Both hooks capture this rig by address, so it has to stay where it was built. The first lets
    // a raised error finish the statement in progress, which also drops the channel selection; the
    // second lets the end of the program close the channels.
    errors.link({.endStatement = [this] { console.endStatement(); },
                 .closeAllChannels = [this] { channels.closeAllChannels(); }});
  }

  // Runs `body` under the trap; the error it raised, or 0.
  int errorOf(const std::function<void()>& body) { return fake::trappedError(errors, body); }

  // Prints to channel 1 as one whole statement. An ended print finishes the line and the statement
  // by itself; an open print leaves the statement running, so it is finished here by hand, or the
  // selection would leak into the next print.
  void print(std::string_view text, Ending ending = Ending::open) {
    channels.selectOutputChannel(1);
    console.print.printText(text, ending);
    if (ending == Ending::open) console.print.endStatement();
  }

  // Every line of input channel 1, read while it is not at its end.
  std::vector<std::string> readAll() {
    // The end test comes before each read because reading at the end raises an error instead of
    // returning an empty line. The test gives 0 while there is more to read and -1 at the end.
    std::vector<std::string> lines;
    while (channels.atEndOfChannel(1) == 0) {
      channels.selectInputChannel(1);
      lines.push_back(channels.readChannelLine());
    }
    return lines;
  }
};

// A plain failure, with the critical error details left at their defaults.
HostStatus failed(HostFailure failure) {
  return {failure, {}};
}

// A critical device error. The same code can raise different errors depending on the flag: in the
// tables below, code 2 gives 71 on a disk open and 24 on a printer write that sets it.
HostStatus critical(uint8_t code, bool notDisk = false) {
  HostStatus status{HostFailure::critical, {}};
  status.critical.code = code;
  status.critical.notDiskTransfer = notDisk;
  return status;
}

// The work file, as the program names it and as its canonical path.
const std::string workFile(spoolFileName);
// The canonical form relies on the fake drive starting in the root directory of C, as a fresh rig
// does.
const std::string spool = "C:\\" + workFile;
const std::string lowerWorkFile = [] {
  std::string name = workFile;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // signed char can hold.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}();

TEST(ChannelNames, CanonicalForms) {
  struct Case {
    std::string name;
    std::string expected;  // empty: raises `error`
    int error = 0;
  };
  // Thirteen directories of nine characters make 117. With the three of the drive and root that is
  // 120, so a last part of nine gives a path of 129, the longest accepted here, and one of ten
  // gives 130, which is refused.
  const std::string name126 = [] {
    std::string name;
    for (int i = 0; i < 13; ++i) name += "ABCDEFGH\\";
    return name;
  }();
  // The first rows give the rewriting rules. Letters go to upper case but byte 82 hex stays as it
  // is; a name without a dot gets one after its eighth character, so twelve letters split 8 and 4;
  // a forward slash is an ordinary character, not a separator. The refused rows show that climbing
  // above the root is an error and does not stop at the root.
  const Case cases[] = {
      {"tws-prt.246", "C:\\TWS-PRT.246"},
      {"abcdefghijkl", "C:\\ABCDEFGH.IJKL"},
      {"ABCDEFGH.EXTENSION", "C:\\ABCDEFGH.EXTENSION"},
      {"c:\\sub\\..\\file.txt", "C:\\FILE.TXT"},
      {"C:\\SUB\\.\\X", "C:\\SUB\\X"},
      {"SUB\\.", "C:\\SUB"},
      {"SUB\\DIR\\..", "C:\\SUB"},
      {"a/b", "C:\\A/B"},
      {"/x", "C:/X"},
      {"A\\\\B", "C:\\A\\B"},
      {"FILE.", "C:\\FILE"},
      {".PROFILE", "C:\\.PROFILE"},
      {"lpt1", "C:\\LPT1"},
      {"A*.?", "C:\\A*.?"},  // a pattern, refused later by the open
      {"caf\x82.txt", "C:\\CAF\x82.TXT"},
      {name126 + "ABCDEFG.T", "C:\\" + name126 + "ABCDEFG.T"},  // 129 characters
      {name126 + "ABCDEFGH.T", "", 64},                         // 130
      {"..", "", 64},
      {"..\\X", "", 64},
      {"SUB\\..\\..\\X", "", 64},
      {"SUB\\...\\X", "", 64},
      {"SUB\\..X", "", 64},
      {"A.B.C", "", 64},
      {"ABCDEFGHIJ.TXT", "", 64},  // the inserted dot makes the typed one a second
      {"AB:C", "", 64},
      {"A+B", "", 64},
      {"A\"B", "", 64},
      {"A,B", "", 64},
      {"A;B", "", 64},
      {"A<B", "", 64},
      {"A=B", "", 64},
      {"A>B", "", 64},
      {"A[B", "", 64},
      {"A]B", "", 64},
      {"A|B", "", 64},
      {"A\x01"
       "B",
       "", 64},
      {"D:FILE", "", 68},
      {"D:\\FILE", "D:\\FILE"},  // no directory asked; the open rejects the drive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::string result;
    int error = rig.errorOf([&] { result = rig.channels.canonicalPath(c.name); });
    EXPECT_EQ(error, c.error);
    // A raise leaves the result empty, so the path is compared only where no error is expected.
    if (c.error == 0) {
      EXPECT_EQ(result, c.expected);
    }
  }
}

TEST(ChannelNames, RelativeToTheCurrentDirectory) {
  // With SUB as the current directory, a bare name and a name with just a drive letter both land
  // in it, a leading backslash starts again from the root, and two dots climb one level.
  const std::pair<std::string, std::string> cases[] = {
      {"X", "C:\\SUB\\X"}, {"..\\X", "C:\\X"}, {"\\X", "C:\\X"}, {"c:y", "C:\\SUB\\Y"}};
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    Rig rig;
    rig.files.drive.setCurrentDirectory("\\SUB\\");
    EXPECT_EQ(rig.channels.canonicalPath(name), expected);
  }
}

TEST(ChannelOpen, ChecksInOrder) {
  // One open request and the error it must raise. A record length of -1 stands for none given, the
  // one value that passes the length check in these rows.
  struct Case {
    std::string name;
    int16_t number;
    int16_t recordLength;
    int error;
  };
  // Many rows break several rules at once, so the error number shows which check runs first. For
  // example, the pattern row also has number 0 and record length 0, yet raises 64 for the name,
  // not 52 or 5.
  const Case cases[] = {
      {"", 0, 0, 52},        // empty name first
      {"A*", 0, 0, 64},      // pattern before the number
      {"kybd:", -1, -1, 5},  // -1 with a built-in device
      {"KYBD:", 0, -1, 52},  // number before the device
      {"LPT1:", 1, 0, 5},    // record length before the device
      {"SCRN:junk", 1, -1, 68}, {"COM2:", 2, -1, 68}, {"X", 0, -1, 52},        {"X", 256, -1, 52},
      {"X", -1, -1, 52},        {"X", 9, -2, 55},  // open number before the record length
      {"X", 1, 0, 5},           {"X", 1, -2, 5},      {"NODIR\\X", 1, -1, 76}, {"D:\\X", 1, -1, 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " #" + std::to_string(c.number));
    Rig rig;
    // Channel 9 is taken beforehand so that the row asking for number 9 meets a number in use.
    rig.channels.openChannel("OTHER", 9, -1, modeOutput);
    EXPECT_EQ(rig.errorOf([&] { rig.channels.openChannel(c.name, c.number, c.recordLength, 2); }),
              c.error);
    // A refused open must leave its number free, while number 9 still holds the channel opened
    // before it. The lookup also has to answer null for numbers outside the range, such as -1, 0
    // and 256.
    EXPECT_EQ(rig.channels.find(c.number == 9 ? 9 : c.number) != nullptr, c.number == 9);
  }
}

TEST(ChannelOpen, SamePathTwice) {
  Rig rig;
  rig.files.putFile(spool, "A\r\n");
  rig.channels.openChannel(workFile, 1, -1, modeInput);
  // The three opens spell the same file differently: the short name, the same in lower case, and
  // the full path. The clash must be noticed whatever the spelling.
  rig.channels.openChannel(lowerWorkFile, 2, -1, modeInput);  // reading twice is allowed
  // Number 3 is free, so the 55 comes from the file being open already, not from the number.
  EXPECT_EQ(rig.errorOf([&] { rig.channels.openChannel(spool, 3, -1, modeOutput); }), 55);
  EXPECT_EQ(rig.channels.find(3), nullptr);
}

TEST(ChannelOpen, MissingFileForInput) {
  Rig rig;
  EXPECT_EQ(rig.errorOf([&] { rig.channels.openChannel("NOFILE", 1, -1, modeInput); }), 53);
}

TEST(ChannelOpen, TwelveLettersReachThePlatformWithADot) {
  Rig rig;
  rig.channels.openChannel("abcdefghijkl", 1, -1, modeOutput);
  // The file does not exist, so the first call is an open for writing that fails. Looking at that
  // one entry is enough, because it carries the name as the platform received it.
  EXPECT_EQ(rig.files.fileTrace().front(), "open C:\\ABCDEFGH.IJKL w -> fileNotFound");
}

// A buffer of text, one character more and 87 after it: the full buffer goes out at the
// character after it, the rest at the close.
TEST(ChannelBuffer, ABufferAndEightyEightCharactersMakeExactCalls) {
  const std::string buffer = std::to_string(defaultBufferSize);
  Rig rig;
  rig.channels.openChannel(workFile, 1, -1, modeOutput);
  rig.print(std::string(defaultBufferSize, 'x'));
  // Opening a missing file for output takes five calls: the open that fails, a create, the close
  // of the created handle, a second open for writing, and the question whether the new handle is a
  // device. The later writes therefore go to handle 6, not 5.
  std::vector<std::string> opened = {"open " + spool + " w -> fileNotFound",
                                     "create " + spool + " -> 5", "close 5",
                                     "open " + spool + " w -> 6", "device 6"};
  EXPECT_EQ(rig.files.fileTrace(), opened);  // a full buffer waits for one more byte
  rig.print("y");
  std::vector<std::string> expected = opened;
  // The 513th character forces the full buffer out. The zero-length write goes first because it
  // cuts off whatever the file held before; data written ahead of it would not be at the start of
  // an emptied file.
  expected.insert(expected.end(), {"write 6 0", "write 6 " + buffer});
  EXPECT_EQ(rig.files.fileTrace(), expected);
  rig.print(std::string(87, 'z'));
  rig.channels.closeChannel({1});
  // The y that pushed the buffer out is still waiting, so the close writes 1 + 87 = 88 bytes, with
  // no second zero-length write.
  expected.insert(expected.end(), {"write 6 88", "close 6"});
  EXPECT_EQ(rig.files.fileTrace(), expected);
  EXPECT_EQ(rig.files.contents(spool),
            std::string(defaultBufferSize, 'x') + "y" + std::string(87, 'z'));
}

// Text handed over as spans makes the same file-service calls, with the same bytes, as the same
// text one character at a time: one write per 512 bytes after the zero-length write, a printer
// byte by byte without its Ctrl-Z, and a failed write raising the same error at the same byte.
// Spans with no byte below 32 make them handed over as plain text too, and handed over as plain
// lines they make the calls of their characters each followed by a carriage return and a line
// feed.
TEST(ChannelBuffer, SpansMakeTheCallsOfTheirCharacters) {
  // One piece of output, cut into spans in a particular way, with an optional failure to inject
  // while it is written.
  struct Case {
    std::string what;
    std::string name;                // opened as channel 1
    std::vector<std::string> spans;  // handed over in this order
    std::optional<Injection> injection;
  };
  // The sizes sit around the 512-byte buffer: one short of it, exactly full, and 1100, which goes
  // out as 512, 512 and 76.
  std::string ofSize511(511, 'a'), ofSize512(512, 'b'), ofSize1100(1100, 'c');
  // Some rows matter most when handed over as lines: 510 characters plus the line end fill the
  // buffer exactly, and 511 put the carriage return in one buffer and the line feed in the next.
  // Injected writes are counted from the zero-length one, so write 2 carries the first 512 bytes
  // and write 3 the second.
  const Case cases[] = {
      {"one byte short of the buffer, then two", workFile, {ofSize511, "1", "2"}, {}},
      {"exactly a buffer", workFile, {ofSize512}, {}},
      {"a line that ends the buffer, and one more", workFile, {std::string(510, 'd'), "e"}, {}},
      {"a line end across two buffers", workFile, {ofSize511, "f"}, {}},
      {"a buffer and one", workFile, {ofSize512, "!"}, {}},
      {"spans across three buffers", workFile, {ofSize1100, "\r\n", ofSize511}, {}},
      {"many small spans", workFile, std::vector<std::string>(40, "CREDIT:  $1.25\r\n"), {}},
      {"many small plain spans", workFile, std::vector<std::string>(40, "CREDIT:      $1.25"), {}},
      {"a plain printer line", "LPT1", {"TOTAL", " CREDITS:"}, {}},
      {"a printer",
       "LPT1",
       {"A\x1a"
        "B\r\n",
        "\f"},
       {}},
      {"a refused write in the middle",
       workFile,
       {ofSize1100},
       Injection{FileCall::write, 3, failed(HostFailure::accessDenied)}},
      {"a short write in the middle",
       workFile,
       {ofSize1100},
       Injection{FileCall::write, 2, {}, size_t{10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What a run leaves behind to compare. The column keeps its -1 when an error is raised before
    // it is read, so a run that failed differs from one that finished at column 0.
    struct Outcome {
      std::vector<std::string> trace;
      std::string contents;
      int error = 0;
      int column = -1;
    };
    enum class Way { characters, spans, plainSpans, plainLines };
    // `lineEnds`: every span followed by a carriage return and a line feed.
    auto run = [&c](Way way, bool lineEnds) {
      Rig rig;
      // The failure is set before the open. That does not upset the count, since opening makes no
      // write calls.
      if (c.injection) rig.files.inject(*c.injection);
      Outcome outcome;
      outcome.error = rig.errorOf([&] {
        rig.channels.openChannel(c.name, 1, -1, modeOutput);
        rig.channels.selectOutputChannel(1);
        for (const std::string& span : c.spans) {
          switch (way) {
            case Way::characters:
              for (char ch : span) rig.channels.putChannelChar(static_cast<uint8_t>(ch));
              if (lineEnds) rig.channels.endChannelLine();
              break;
            case Way::spans:
              rig.channels.putChannelText(span);
              break;
            case Way::plainSpans:
              rig.channels.putChannelPlainText(span);
              break;
            case Way::plainLines:
              rig.channels.putChannelLine(span);
              break;
          }
        }
        // The column belongs to the selected channel, so it has to be read before the statement
        // ends and the selection is dropped.
        outcome.column = rig.channels.channelColumn();
        // Ending the statement sends out the byte a printer still holds; a disk file keeps its
        // buffer until the close that follows.
        rig.channels.endStatement();
        rig.channels.closeAllChannels();
      });
      outcome.trace = rig.files.fileTrace();
      outcome.contents = rig.files.contents(c.name == "LPT1" ? "LPT1" : spool);
      return outcome;
    };
    Outcome characters = run(Way::characters, false);
    std::vector<Way> ways = {Way::spans};
    // The plain calls are tried just for text without control bytes. The cast matters: where char
    // is signed, bytes from 128 up would compare as negative and be taken for control bytes.
    const bool plain = std::all_of(c.spans.begin(), c.spans.end(), [](const std::string& span) {
      return std::all_of(span.begin(), span.end(),
                         [](char ch) { return static_cast<uint8_t>(ch) >= ' '; });
    });
    if (plain) ways.push_back(Way::plainSpans);
    if (plain) ways.push_back(Way::plainLines);
    for (Way way : ways) {
      SCOPED_TRACE(way == Way::spans ? "spans" : way == Way::plainSpans ? "plain spans" : "lines");
      // Lines add a line end after each span, so they need a reference run that does the same; the
      // other ways share the run made above.
      const Outcome expected = way == Way::plainLines ? run(Way::characters, true) : characters;
      Outcome spans = run(way, false);
      EXPECT_EQ(spans.trace, expected.trace);
      EXPECT_EQ(spans.contents, expected.contents);
      EXPECT_EQ(spans.error, expected.error);
      EXPECT_EQ(spans.column, expected.column);
      // With a failure injected it is enough that both ways raise the same error; without one,
      // neither may raise any.
      if (!c.injection) {
        EXPECT_EQ(spans.error, 0);
      }
    }
  }
}

TEST(ChannelBuffer, ExistingFileIsReplaced) {
  // The empty text is the special case: nothing is printed, so the close alone has to cut the old
  // 2000 bytes down to none.
  for (std::string text : {"", "0123456789"}) {
    SCOPED_TRACE(text);
    Rig rig;
    rig.files.putFile(spool, std::string(2000, 'o'));
    rig.channels.openChannel(workFile, 1, -1, modeOutput);
    EXPECT_EQ(rig.files.contents(spool).size(), 2000u);  // kept until the first write-out
    if (!text.empty()) rig.print(text);
    rig.channels.closeAllChannels();
    EXPECT_EQ(rig.files.contents(spool), text);
  }
}

TEST(ChannelBuffer, LinesEndInCarriageReturnLineFeedAndColumnCounts) {
  Rig rig;
  rig.channels.openChannel(workFile, 1, -1, modeOutput);
  rig.channels.selectOutputChannel(1);
  rig.console.print.printText("ab\tc", Ending::open);
  EXPECT_EQ(rig.channels.channelColumn(), 3);  // the tab is a control byte
  EXPECT_EQ(rig.channels.channelWidth(), 255);
  rig.console.print.printText(std::string(300, 'x'), Ending::ended);  // no line break inserted
  // The ended print finished the statement and with it the selection, so the channel must be
  // selected again before its column can be read.
  rig.channels.selectOutputChannel(1);
  EXPECT_EQ(rig.channels.channelColumn(), 0);
  // 258 characters wrap the column past 256 back to 2, while the file still receives all 258.
  rig.console.print.printText(std::string(258, 'y'), Ending::open);
  EXPECT_EQ(rig.channels.channelColumn(), 2);  // 8 bits wide
  rig.console.print.endStatement();
  rig.channels.closeAllChannels();
  EXPECT_EQ(rig.files.contents(spool),
            "ab\tc" + std::string(300, 'x') + "\r\n" + std::string(258, 'y'));
}

TEST(ChannelBuffer, SelectionLastsOneStatement) {
  Rig rig;
  rig.channels.openChannel(workFile, 1, -1, modeOutput);
  rig.print("to file", Ending::ended);
  EXPECT_EQ(rig.channels.outputSelected(), false);
  // With the selection gone, this text goes to the console, and the file's contents below prove
  // that none of it reached the channel.
  rig.console.print.printText("to screen", Ending::ended);
  rig.channels.closeAllChannels();
  EXPECT_EQ(rig.files.contents(spool), "to file\r\n");
}

TEST(ChannelPrinter, EachByteReachesTheDeviceByTheStatementEnd) {
  Rig rig;
  rig.channels.openChannel("lpt2", 2, -1, modeOutput);
  const Channel* printer = rig.channels.find(2);
  ASSERT_NE(printer, nullptr);
  EXPECT_TRUE(printer->characterDevice);
  // A device gets a buffer of one byte and has no old contents to cut off, so no zero-length write
  // is made for it.
  EXPECT_EQ(printer->bufferSize, 1);
  EXPECT_FALSE(printer->truncationPending);
  rig.channels.selectOutputChannel(2);
  // The literal is split because a hex escape takes in every hex digit that follows it, and B is
  // one. The Ctrl-Z in the middle is dropped on its way to a printer.
  rig.console.print.printText(
      "A\x1a"
      "B",
      Ending::open);
  EXPECT_EQ(rig.files.contents("LPT2"), "A");  // B waits for the statement end
  rig.console.print.endStatement();
  EXPECT_EQ(rig.files.contents("LPT2"), "AB");
  rig.channels.selectOutputChannel(2);
  rig.console.print.printText("\f", Ending::ended);
  EXPECT_EQ(rig.files.contents("LPT2"), "AB\f\r\n");
  size_t writes = 0;
  // Matching at position 0 counts just the entries that begin with the word. The five are A, B,
  // the form feed, the carriage return and the line feed.
  for (const std::string& call : rig.files.fileTrace())
    if (call.rfind("write", 0) == 0) ++writes;
  EXPECT_EQ(writes, 5u);          // one byte per call
  rig.channels.closeChannel({});  // an empty list closes them all
  EXPECT_EQ(rig.files.fileTrace().back(), "close 5");
  EXPECT_TRUE(rig.files.contents("LPT1").empty());
}

TEST(ChannelPrinter, ControlZGoesIntoFilesAndStopsTheReading) {
  Rig rig;
  rig.channels.openChannel(workFile, 1, -1, modeOutput);
  rig.print(
      "A\x1a"
      "B",
      Ending::ended);
  rig.channels.closeChannel({1});
  EXPECT_EQ(rig.files.contents(spool),
            "A\x1a"
            "B\r\n");
  rig.channels.openChannel(workFile, 1, -1, modeInput);
  // Reading ends at the Ctrl-Z: the A before it still comes back as a line although no line end
  // followed, and the B after it is lost.
  EXPECT_EQ(rig.readAll(), std::vector<std::string>{"A"});
}

// A printer whose host file is a file already open (the work file) is refused, whichever of the
// two is opened second; a printer on another file, or on none, opens beside the work file.
TEST(ChannelPrinter, APrinterThatIsAnOpenFileIsRefused) {
  // One pairing of the work file with a printer, and the error the second open must raise.
  struct Case {
    const char* name;
    std::string hostFile;  // the printer's host file; empty: a device of its own
    bool printerFirst;
    ErrorNumber error;
  };
  const std::string otherFile = "C:\\OTHER.PRN";
  const Case cases[] = {
      {"on the work file, opened second", spool, false, ErrorNumber::fileAlreadyOpen},
      {"on the work file, opened first", spool, true, ErrorNumber::fileAlreadyOpen},
      {"on another file", otherFile, false, ErrorNumber::none},
      {"a device of its own", "", false, ErrorNumber::none},
  };
  const int16_t fileChannel = 1, printerChannel = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.files.putFile(spool, "");
    rig.files.putFile(otherFile, "");
    // Makes the first printer stand on a host file, so the two opens can meet in one file although
    // their names differ.
    if (!c.hostFile.empty()) rig.files.backPrinter(1, c.hostFile);
    // Both actions are held as std::function because two lambdas have different types, and the
    // conditional expressions below need one common type to choose between them.
    std::function<void()> openFile = [&] {
      rig.channels.openChannel(workFile, fileChannel, -1, modeOutput);
    };
    std::function<void()> openPrinter = [&] {
      rig.channels.openChannel("LPT1", printerChannel, -1, modeOutput);
    };
    (c.printerFirst ? openPrinter : openFile)();
    // The first open runs outside the trap since it must succeed; the number checked afterwards is
    // that of the open made second.
    int16_t second = c.printerFirst ? fileChannel : printerChannel;
    EXPECT_EQ(rig.errorOf(c.printerFirst ? openFile : openPrinter), numberOf(c.error));
    bool refused = c.error != ErrorNumber::none;
    EXPECT_EQ(rig.channels.find(second) == nullptr, refused);
    EXPECT_EQ(rig.files.openHandles(), refused ? 1 : 2);  // the refused handle is given back
  }
}

TEST(ChannelRead, LinesBack) {
  struct Case {
    std::string contents;
    std::vector<std::string> lines;
  };
  // A carriage return ends a line and takes a line feed right after it along. A line feed on its
  // own is part of the text, and so is one followed by a carriage return and then text, as in the
  // row that reads back whole. Zero bytes vanish, which is why that row gives its length, 5:
  // without it the string would stop at the zero.
  const Case cases[] = {
      {"", {}},
      {"ONE\r\nTWO\r\n", {"ONE", "TWO"}},
      {"A\r\nB", {"A", "B"}},
      {"A\nB\r\n", {"A\nB"}},
      {"A\rB", {"A", "B"}},
      {"A\r\n\x1a"
       "B\r\n",
       {"A"}},
      {"\x1a", {}},
      {"A\n\rB\r", {"A\n\rB"}},
      {std::string("A\0B\r\n", 5), {"AB"}},
      {"\r\n\r\n", {"", ""}},
      {std::string(600, 'q') + "\r\n" + "Z", {std::string(600, 'q'), "Z"}},
      {std::string(511, 'q') + "\r\nZ", {std::string(511, 'q'), "Z"}},  // CR LF across reads
  };
  for (const Case& c : cases) {
    // The printed form makes control bytes visible in the failure message, and the cut to 20
    // characters keeps the long rows short.
    SCOPED_TRACE(testing::PrintToString(c.contents.substr(0, 20)));
    Rig rig;
    rig.files.putFile(spool, c.contents);
    rig.channels.openChannel(workFile, 1, -1, modeInput);
    std::vector<std::string> lines;
    int error = rig.errorOf([&] {
      // The lines are stored before the extra read at the bottom raises, so they can still be
      // compared after the trap.
      lines = rig.readAll();
      EXPECT_EQ(rig.channels.atEndOfChannel(1), -1);
      rig.channels.selectInputChannel(1);
      rig.channels.readChannelLine();
    });
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(error, 62);
  }
}

TEST(ChannelRead, OneReadPer512Bytes) {
  Rig rig;
  rig.files.putFile(spool, std::string(598, 'r') + "\r\n");
  rig.channels.openChannel(workFile, 1, -1, modeInput);
  EXPECT_EQ(rig.readAll(), std::vector<std::string>{std::string(598, 'r')});
  std::vector<std::string> reads;
  for (const std::string& call : rig.files.fileTrace())
    if (call.rfind("read", 0) == 0) reads.push_back(call);
  // The file holds 598 + 2 = 600 bytes: a full read of 512, then 88. The third read, which returns
  // nothing, is how the end is found, and the trace notes a result just where it differs from the
  // size asked for.
  EXPECT_EQ(reads, (std::vector<std::string>{"read 5 512", "read 5 512 -> 88", "read 5 512 -> 0"}));
}

TEST(ChannelRequests, ModesAndNumbers) {
  // One request made while channel 1 is open for input and channel 2 for output.
  struct Case {
    std::string what;
    std::function<void(Channels&)> request;
    int error;
  };
  // The wrong direction raises 54, except that selecting an output channel for input raises 62.
  // Closing is lenient: a number that is not open, 0 and 300 are passed over without an error.
  const Case cases[] = {
      {"output on input", [](Channels& c) { c.selectOutputChannel(1); }, 54},
      {"input on output", [](Channels& c) { c.selectInputChannel(2); }, 62},
      {"end test on output", [](Channels& c) { c.atEndOfChannel(2); }, 54},
      {"closed number", [](Channels& c) { c.selectOutputChannel(3); }, 52},
      {"number zero", [](Channels& c) { c.selectInputChannel(0); }, 52},
      {"number 256", [](Channels& c) { c.atEndOfChannel(256); }, 52},
      {"close of closed numbers",
       [](Channels& c) {
         c.closeChannel({3, 0, 300});
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.files.putFile(spool, "A\r\n");
    rig.channels.openChannel(workFile, 1, -1, modeInput);
    rig.channels.openChannel("OUT", 2, -1, modeOutput);
    EXPECT_EQ(rig.errorOf([&] { c.request(rig.channels); }), c.error);
    // A refused request must leave both channels open.
    EXPECT_NE(rig.channels.find(1), nullptr);
    EXPECT_NE(rig.channels.find(2), nullptr);
  }
}

// Each failure the platform reports, the call it comes from, and the error it raises.
TEST(ChannelFailures, ErrorNumbers) {
  // A failure placed on one platform call during an open. Mode 1 is input and 2 is output; whether
  // the file exists decides if an output open gets as far as the create.
  struct Case {
    std::string what;
    int16_t mode;
    bool exists;
    Injection injection;
    int error;
  };
  // The same failure can raise different errors by direction: too many handles gives 53 for input
  // and 67 for output. In the last row the first open fails naturally because the file is missing,
  // so the second open is the one after the create.
  const Case cases[] = {
      {"input: access denied", 1, true, {FileCall::open, 1, failed(HostFailure::accessDenied)}, 75},
      {"input: sharing", 1, true, {FileCall::open, 1, failed(HostFailure::sharingViolation)}, 70},
      {"input: handles", 1, true, {FileCall::open, 1, failed(HostFailure::tooManyHandles)}, 53},
      {"input: other", 1, true, {FileCall::open, 1, failed(HostFailure::other)}, 53},
      {"input: path", 1, true, {FileCall::open, 1, failed(HostFailure::pathNotFound)}, 76},
      {"input: drive not ready", 1, true, {FileCall::open, 1, critical(2)}, 71},
      {"output: access denied",
       2,
       true,
       {FileCall::open, 1, failed(HostFailure::accessDenied)},
       75},
      {"output: sharing", 2, true, {FileCall::open, 1, failed(HostFailure::sharingViolation)}, 70},
      {"output: handles", 2, true, {FileCall::open, 1, failed(HostFailure::tooManyHandles)}, 67},
      {"output: other", 2, true, {FileCall::open, 1, failed(HostFailure::other)}, 67},
      {"output: write-protected", 2, true, {FileCall::open, 1, critical(0)}, 70},
      {"create: directory full",
       2,
       false,
       {FileCall::create, 1, failed(HostFailure::directoryFull)},
       67},
      {"create: access denied",
       2,
       false,
       {FileCall::create, 1, failed(HostFailure::accessDenied)},
       75},
      {"create: file not found",
       2,
       false,
       {FileCall::create, 1, failed(HostFailure::fileNotFound)},
       53},
      {"create: handles", 2, false, {FileCall::create, 1, failed(HostFailure::tooManyHandles)}, 67},
      {"create: path", 2, false, {FileCall::create, 1, failed(HostFailure::pathNotFound)}, 67},
      {"create: write-protected", 2, false, {FileCall::create, 1, critical(0)}, 70},
      {"reopen after create", 2, false, {FileCall::open, 2, failed(HostFailure::fileNotFound)}, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    if (c.exists) rig.files.putFile(spool, "A\r\n");
    rig.files.inject(c.injection);
    EXPECT_EQ(rig.errorOf([&] { rig.channels.openChannel(workFile, 1, -1, c.mode); }), c.error);
    EXPECT_EQ(rig.channels.find(1), nullptr);
    // Whatever step failed, no handle may stay open, including any obtained before it.
    EXPECT_EQ(rig.files.openHandles(), 0);
  }
}

TEST(ChannelFailures, RawModeRefused) {
  Rig rig;
  rig.files.inject({FileCall::rawMode, 1, failed(HostFailure::other)});
  EXPECT_EQ(rig.errorOf([&] { rig.channels.openChannel("LPT1", 2, -1, modeOutput); }), 57);
  EXPECT_EQ(rig.channels.find(2), nullptr);
  // The printer was already open when raw mode was refused, so its handle has to be given back.
  EXPECT_EQ(rig.files.openHandles(), 0);
}

// Failures while bytes move: whether the channel survives, and the error.
TEST(ChannelFailures, WritesReadsAndCloses) {
  // A failure while an open channel is in use, the action that runs into it, and whether the
  // channel is still open afterwards.
  struct Case {
    std::string what;
    std::string name;  // opened as channel 1
    int16_t mode;
    Injection injection;
    std::function<void(Rig&)> action;
    int error;
    bool survives;
  };
  // 513 characters are one more than the buffer, so the write-out happens inside the print and not
  // at the close.
  auto print513 = [](Rig& rig) { rig.print(std::string(513, 'x')); };
  auto close = [](Rig& rig) { rig.channels.closeChannel({1}); };
  auto printLine = [](Rig& rig) { rig.print("AB", Ending::ended); };
  auto readLine = [](Rig& rig) { rig.readAll(); };
  // A short write closes the channel, whereas a write refused outright leaves it open unless it
  // happens during a close. On disk, write 1 is the zero-length one and write 2 carries data; on a
  // printer write 1 is already the first character, so write 2 is the B of the printed line.
  const Case cases[] = {
      {"disk short write in a flush",
       workFile,
       2,
       {FileCall::write, 2, {}, size_t{100}},
       print513,
       61,
       false},
      {"disk short write at close",
       workFile,
       2,
       {FileCall::write, 2, {}, size_t{0}},
       [](Rig& rig) {
         rig.print("x");
         rig.channels.closeChannel({1});
       },
       61,
       false},
      {"disk write refused",
       workFile,
       2,
       {FileCall::write, 2, failed(HostFailure::accessDenied)},
       print513,
       75,
       true},
      {"disk write sharing",
       workFile,
       2,
       {FileCall::write, 2, failed(HostFailure::sharingViolation)},
       print513,
       70,
       true},
      {"truncation refused",
       workFile,
       2,
       {FileCall::write, 1, failed(HostFailure::accessDenied)},
       print513,
       75,
       true},
      {"disk write general failure",
       workFile,
       2,
       {FileCall::write, 2, critical(12)},
       print513,
       57,
       true},
      {"refused write inside a close",
       workFile,
       2,
       {FileCall::write, 1, failed(HostFailure::accessDenied)},
       close,
       75,
       false},
      {"close refused",
       workFile,
       2,
       {FileCall::close, 1, failed(HostFailure::other)},
       close,
       75,
       false},
      {"printer short write", "LPT1", 2, {FileCall::write, 1, {}, size_t{0}}, printLine, 57, false},
      {"printer write fails",
       "LPT1",
       2,
       {FileCall::write, 1, failed(HostFailure::other)},
       printLine,
       57,
       true},
      {"printer out of paper",
       "LPT1",
       2,
       {FileCall::write, 2, critical(9, true)},
       printLine,
       27,
       true},
      {"printer not ready",
       "LPT1",
       2,
       {FileCall::write, 1, critical(2, true)},
       printLine,
       24,
       true},
      {"printer close fails",
       "LPT1",
       2,
       {FileCall::close, 1, failed(HostFailure::other)},
       close,
       57,
       false},
      {"file read refused",
       workFile,
       1,
       {FileCall::read, 1, failed(HostFailure::accessDenied)},
       readLine,
       75,
       true},
      {"file read sharing",
       workFile,
       1,
       {FileCall::read, 1, failed(HostFailure::sharingViolation)},
       readLine,
       70,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.files.putFile(spool, "A\r\n");
    rig.channels.openChannel(c.name, 1, -1, c.mode);
    // Injecting after the open keeps the failure out of the open itself.
    rig.files.inject(c.injection);
    EXPECT_EQ(rig.errorOf([&] { c.action(rig); }), c.error);
    EXPECT_EQ(rig.channels.find(1) != nullptr, c.survives);
    // A channel that is gone must have returned its handle too, even where the close was the call
    // that failed.
    EXPECT_EQ(rig.files.openHandles(), c.survives ? 1 : 0);
    EXPECT_EQ(rig.channels.outputSelected(), false);  // the error ended the statement
  }
}

TEST(ChannelFailures, ShortWriteDuringTheListingLeavesNothingOpen) {
  Rig rig;
  // Each line takes 38 + 2 = 40 bytes. The first buffer of 512 fits and leaves 488, so the second
  // one, pushed out during the 26th line, comes up short; 60 lines are more than enough to get
  // there.
  rig.files.diskSpace = 1000;
  rig.channels.openChannel(workFile, 1, -1, modeOutput);
  int error = rig.errorOf([&] {
    for (int line = 0; line < 60; ++line) rig.print(std::string(38, 'x'), Ending::ended);
  });
  EXPECT_EQ(error, 61);
  EXPECT_EQ(rig.channels.find(1), nullptr);
  EXPECT_EQ(rig.files.openHandles(), 0);
}

TEST(ChannelHooks, AnErrorFlushesTheSelectedPrinter) {
  Rig rig;
  rig.channels.openChannel("LPT3", 2, -1, modeOutput);
  int error = rig.errorOf([&] {
    rig.channels.selectOutputChannel(2);
    rig.console.print.printText("XY", Ending::open);
    // When the error is raised, X has gone out but Y is still held in the one-byte buffer. The
    // statement hook linked in the rig sends it before the selection is dropped.
    rig.errors.raiseError(
        ErrorNumber::overflow);  // as an overflow in the middle of a statement would
  });
  EXPECT_EQ(error, 6);
  EXPECT_EQ(rig.files.contents("LPT3"), "XY");
  EXPECT_EQ(rig.channels.outputSelected(), false);
}

TEST(ChannelHooks, TheProgramsEndClosesEveryChannel) {
  Rig rig;
  rig.channels.openChannel(workFile, 1, -1, modeOutput);
  rig.channels.openChannel("LPT1", 2, -1, modeOutput);
  rig.print("kept", Ending::ended);
  // The short line is still in the buffer at this point, so it reaches the file just because
  // finishing the program runs the hook that closes the channels.
  EXPECT_EQ(rig.errors.finishProgram(RunEnd::finished), 0);
  EXPECT_EQ(rig.files.contents(spool), "kept\r\n");
  EXPECT_EQ(rig.files.openHandles(), 0);
  EXPECT_EQ(rig.channels.find(1), nullptr);
  EXPECT_EQ(rig.channels.find(2), nullptr);
}

}  // namespace
}  // namespace tw
