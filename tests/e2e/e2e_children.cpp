// Child programs never hang the program and never outlive it: a spooler that never ends, a
// command interpreter that hangs, signals from outside and a crash, the terminal's foreground
// lent to the interpreter, what the interpreter prints, and a run without a terminal.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/e2e/checkbook_session.h"

namespace tw::e2e {
namespace {

constexpr std::string_view returnPrompt = "Hit any key to return to system";
// How long the program may take to end once asked: the grace of a child and some slack.
constexpr milliseconds endBound{6000};

// The state letter of process `pid` from /proc, or 0 when there is no such process.
char processState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  size_t afterName = line.rfind(')');
  return afterName != std::string::npos && afterName + 2 < line.size() ? line[afterName + 2] : 0;
}

// Whether process `pid` still runs (a zombie waiting for its reaper does not).
bool processRuns(int pid) {
  char state = processState(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

// The processes of process group `group` that still run.
std::vector<int> groupMembers(int group) {
  std::vector<int> members;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    size_t afterName = line.rfind(')');
    if (afterName == std::string::npos) continue;
    std::istringstream fields(line.substr(afterName + 2));
    char state = 0;
    int parent = 0, processGroup = 0;
    fields >> state >> parent >> processGroup;
    if (processGroup == group && state != 'Z' && state != 'X') members.push_back(std::stoi(name));
  }
  return members;
}

// Waits a few seconds for `pid` to go: a killed process that is not the test's child dies when
// the kernel next runs it.
bool processEnds(Session& s, int pid) {
  return s.waitUntil([&] { return !processRuns(pid); }, milliseconds{3000});
}

// The first number in a file, or 0 while it does not hold one yet.
int numberInFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  int number = 0;
  in >> number;
  return number;
}

class ChildrenTest : public CheckbookTest {
 public:
  // Writes an executable shell script into the test's directory.
  std::filesystem::path writeScript(const std::string& name, const std::string& body) {
    std::filesystem::path path = directory.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  std::filesystem::path file(const std::string& name) const { return directory.path() / name; }
  // Waits until the file `name` holds a process number, and gives it.
  int waitForPid(const std::string& name) {
    int pid = 0;
    session->waitUntil([&] { return (pid = numberInFile(file(name))) > 0; });
    return pid;
  }
  // The interpreter that hangs the first time it runs, at start-up, writing its own pid and that
  // of a grandchild which ignores SIGTERM; later runs do nothing.
  Options withHangingInterpreter() {
    std::string dir = directory.path().string();
    Options o = options();
    o.environment["COMSPEC"] = writeScript("hang.sh", "[ -e " + dir +
                                                          "/ran ] && exit 0\n"
                                                          ": > " +
                                                          dir +
                                                          "/ran\n"
                                                          "(trap '' TERM; exec sleep 30) &\n"
                                                          "echo $! > " +
                                                          dir +
                                                          "/grandchild.pid\n"
                                                          "echo $$ > " +
                                                          dir +
                                                          "/interpreter.pid\n"
                                                          "sleep 30\n")
                                   .string();
    return o;
  }
  // Crashes the program and expects it to die of the crash, taking `children` with it: each
  // ends, and nothing is left in the group of the first.
  void crashAndExpectGone(std::initializer_list<int> children) {
    Session& s = *session;
    s.signal(SIGSEGV);
    std::optional<ExitStatus> status = s.waitForExit(endBound);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGSEGV);
    for (int child : children) EXPECT_TRUE(processEnds(s, child)) << child;
    EXPECT_TRUE(groupMembers(*children.begin()).empty());
  }
  // Expects the terminal as the program found it: its modes and a visible cursor.
  void expectTerminalBack() {
    EXPECT_EQ(session->currentModes(), session->initialModes())
        << describeModes(session->currentModes());
    EXPECT_TRUE(session->currentModes().localFlags & ICANON);
    EXPECT_TRUE(session->currentModes().localFlags & ECHO);
    EXPECT_TRUE(session->cursor().visible);
  }
  // Runs to the hard copy on LPT1, whose spooler never ends and writes its pid.
  int startHardCopyOnSpoolerThatNeverEnds() {
    Options o = options();
    o.environment["TALLYWISE_LPT1"] =
        "|echo $$ > " + file("spooler.pid").string() + "; exec sleep 30";
    Session& s = start(o);
    enterWorkedExample();
    s.send("x");
    typeLine("y", portQuestion);
    s.send("\r");
    return waitForPid("spooler.pid");
  }
};

TEST_F(ChildrenTest, SpoolerThatNeverEndsThenSigtermEndsTheProgramAndTheSpooler) {
  int spooler = startHardCopyOnSpoolerThatNeverEnds();
  ASSERT_GT(spooler, 0);
  Session& s = *session;
  int program = s.pid();
  s.signal(SIGTERM);
  std::optional<ExitStatus> status = s.waitForExit(endBound);
  ASSERT_TRUE(status) << screen();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  expectTerminalBack();
  EXPECT_TRUE(processEnds(s, spooler));
  EXPECT_TRUE(groupMembers(spooler).empty());
  EXPECT_TRUE(groupMembers(program).empty());
}

TEST_F(ChildrenTest, SpoolerThatNeverEndsThenATypedCtrlCBreaksTheProgram) {
  int spooler = startHardCopyOnSpoolerThatNeverEnds();
  ASSERT_GT(spooler, 0);
  Session& s = *session;
  // While the program waits for the spooler the interrupt key is a signal; typed before that,
  // it would be a key for later.
  ASSERT_TRUE(s.waitUntil([&] { return (s.currentModes().localFlags & ISIG) != 0; }));
  s.send(keys::ctrlC);
  ASSERT_TRUE(s.waitForTextAnywhere(returnPrompt, endBound)) << screen();
  EXPECT_NE(s.screenText().find("*Break*"), std::string::npos) << screen();
  EXPECT_TRUE(processEnds(s, spooler));
  s.pump(milliseconds{500});  // keys typed during the pause before the wait are discarded
  s.send("x");
  std::optional<ExitStatus> status = s.waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  expectTerminalBack();
}

// A signal from outside while the interpreter hangs at start-up, and what ends the program then.
struct HangingInterpreterCase {
  const char* name;
  int signal;
  bool breaks;  // a break: "*Break*" and the return prompt, which waits for a key
};

void PrintTo(const HangingInterpreterCase& c, std::ostream* out) {
  *out << c.name;
}

class HangingInterpreter : public ChildrenTest,
                           public ::testing::WithParamInterface<HangingInterpreterCase> {};

TEST_P(HangingInterpreter, IsEndedWithItsGrandchildAndTheProgramEndsAsAsked) {
  const HangingInterpreterCase& c = GetParam();
  session = std::make_unique<Session>(withHangingInterpreter());
  Session& s = *session;
  s.start();
  int interpreter = waitForPid("interpreter.pid");
  int grandchild = numberInFile(file("grandchild.pid"));
  ASSERT_GT(interpreter, 0);
  ASSERT_GT(grandchild, 0);
  s.signal(c.signal);
  if (c.breaks) {
    ASSERT_TRUE(s.waitForTextAnywhere(returnPrompt, endBound)) << screen();
    EXPECT_NE(s.screenText().find("*Break*"), std::string::npos) << screen();
    s.pump(milliseconds{500});  // keys typed during the pause before the wait are discarded
    s.send("x");
  }
  std::optional<ExitStatus> status = s.waitForExit(endBound);
  ASSERT_TRUE(status) << screen();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  expectTerminalBack();
  EXPECT_TRUE(processEnds(s, interpreter));
  EXPECT_TRUE(processEnds(s, grandchild));
  EXPECT_TRUE(groupMembers(interpreter).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, HangingInterpreter,
                         ::testing::Values(HangingInterpreterCase{"Terminate", SIGTERM, false},
                                           HangingInterpreterCase{"HangUp", SIGHUP, false},
                                           HangingInterpreterCase{"BreakFromOutside", SIGINT,
                                                                  true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChildrenTest, CrashWhileTheInterpreterRunsLeavesNoChild) {
  Options o = withHangingInterpreter();
  session = std::make_unique<Session>(o);
  Session& s = *session;
  s.start();
  int interpreter = waitForPid("interpreter.pid");
  int grandchild = numberInFile(file("grandchild.pid"));
  ASSERT_GT(grandchild, 0);
  crashAndExpectGone({interpreter, grandchild});
}

// The print queue's client that names the default queue hangs, writing its pid; the program
// crashes while it waits for the answer.
TEST_F(ChildrenTest, CrashWhileThePrintQueueIsAskedLeavesNoChild) {
  Options o = options();
  std::filesystem::path clients = directory.path() / "bin";
  std::filesystem::create_directory(clients);
  for (const char* client : {"lpstat", "lp"}) {
    std::string body = "echo $$ > " + file(std::string(client) + ".pid").string();
    body += "\nexec sleep 30\n";
    std::ofstream(clients / client) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(clients / client, std::filesystem::perms::owner_all);
  }
  const char* path = std::getenv("PATH");
  o.environment["PATH"] = clients.string() + ":" + (path ? path : "/bin");
  o.environment["TALLYWISE_LPT1"] = std::nullopt;
  Session& s = start(o);
  enterWorkedExample();
  s.send("x");
  typeLine("y", portQuestion);
  s.send("\r");
  int query = waitForPid("lpstat.pid");
  ASSERT_GT(query, 0) << screen();
  ASSERT_TRUE(processRuns(query)) << "the query ended before the crash";
  crashAndExpectGone({query});
}

TEST_F(ChildrenTest, InterpreterHoldsTheForegroundAndATypedCtrlCReachesItAlone) {
  std::string dir = directory.path().string();
  Options o = options();
  // The interpreter waits in the shell's own wait, which a trapped signal ends at once: a
  // foreground sleep could take the Ctrl+C between its fork and its exec and lose it, and the
  // shell would run its trap only when the sleep ends.
  o.environment["COMSPEC"] = writeScript("foreground.sh", "[ -e " + dir +
                                                              "/ran ] && exit 0\n"
                                                              ": > " +
                                                              dir +
                                                              "/ran\n"
                                                              "trap 'echo caught > " +
                                                              dir +
                                                              "/caught; exit 0' INT\n"
                                                              "cut -d' ' -f5,8 /proc/self/stat > " +
                                                              dir +
                                                              "/groups.tmp\n"
                                                              "mv " +
                                                              dir + "/groups.tmp " + dir +
                                                              "/groups\n"
                                                              "sleep 30 &\n"
                                                              "wait\n")
                                 .string();
  session = std::make_unique<Session>(o);
  Session& s = *session;
  s.start();
  ASSERT_TRUE(s.waitUntil([&] { return std::filesystem::exists(file("groups")); }));
  std::ifstream groups(file("groups"));
  int group = 0, foreground = 0;
  groups >> group >> foreground;
  EXPECT_EQ(foreground, group) << "the interpreter's group is the terminal's foreground";
  EXPECT_NE(group, s.pid());
  s.send(keys::ctrlC);
  ASSERT_TRUE(s.waitForText("Press any key to continue...", 18, 25)) << screen();
  EXPECT_EQ(readFileBytes(file("caught")), "caught\n");
  EXPECT_EQ(s.screenText().find("*Break*"), std::string::npos) << screen();
  // The program has the terminal again: its keys arrive as before.
  s.send("x");
  EXPECT_TRUE(s.waitForText("Type STARTING BALANCE, then press <ENTER>: ", 1, 1)) << screen();
}

TEST_F(ChildrenTest, InterpreterLinesStartAtColumnOneOnTheScreen) {
  std::string dir = directory.path().string();
  Options o = options();
  // Quiet at start-up; at the end, two lines with Linux line ends.
  o.environment["COMSPEC"] = writeScript("print.sh", "[ -e " + dir + "/ran ] || { : > " + dir +
                                                         "/ran; exit 0; }\n"
                                                         "printf 'first\\nsecond\\n'\n")
                                 .string();
  Session& s = start(o);
  enterWorkedExample();
  s.send("x");
  typeLine("n", exitQuestion);
  s.send("Y\r");
  std::optional<ExitStatus> status = s.waitForExit();
  ASSERT_TRUE(status);
  int row = 1;
  while (row <= 25 && s.textAt(row, 1, 5) != "first") ++row;
  ASSERT_LE(row, 24) << screen();
  EXPECT_EQ(s.textAt(row + 1, 1, 6), "second") << screen();
}

TEST_F(ChildrenTest, AnInterpretersQuestionIsOnTheScreenWhileItWaitsForTheAnswer) {
  Options o = options();
  // It asks before it ends, on a terminal of its own (so that a program whose output is
  // buffered off a terminal asks in time as well).
  o.environment["COMSPEC"] = writeScript("ask.sh",
                                         "[ -t 1 ] && where=terminal || where=pipe\n"
                                         "printf 'Delete the work file (%s)? ' \"$where\"\n"
                                         "read answer\n"
                                         "printf 'answered %s\\n' \"$answer\"\n")
                                 .string();
  session = std::make_unique<Session>(o);
  Session& s = *session;
  s.start();
  // The question at start-up, shown while the interpreter waits for its answer.
  ASSERT_TRUE(s.waitForTextAnywhere("Delete the work file (terminal)? ")) << screen();
  s.send("y\r");
  ASSERT_TRUE(s.waitForText(pressAnyKey, 18, 25)) << screen();
  s.send("x");
  ASSERT_TRUE(s.waitForText("Type STARTING BALANCE, then press <ENTER>: ", 1, 1)) << screen();
  enterWorkedExample();
  s.send("x");
  typeLine("n", exitQuestion);
  s.send("Y\r");
  // The question at the end, then the end: what the interpreter wrote is still on the screen
  // that the program drew after it.
  // (the screens since the start have cleared the first one away).
  ASSERT_TRUE(s.waitForTextAnywhere("Delete the work file (terminal)? ")) << screen();
  s.send("n\r");
  std::optional<ExitStatus> status = s.waitForExit();
  ASSERT_TRUE(status);
  // The dialogue stays as the user saw it, the typed answer included, below the exit question.
  int row = 1;
  while (row < 25 && s.rowText(row).find("Delete the work file") == std::string::npos) ++row;
  EXPECT_EQ(s.textAt(row, 1, 34), "Delete the work file (terminal)? n") << screen();
  EXPECT_EQ(s.textAt(row + 1, 1, 10), "answered n") << screen();
  EXPECT_NE(s.rowText(row - 1).find("Exit to DOS?"), std::string::npos) << screen();
  // The shell goes on below it, in the terminal's own colours.
  EXPECT_EQ(s.cursor().row, row + 2);
  EXPECT_EQ(s.cursor().column, 1);
  EXPECT_EQ(s.cell(row + 2, 1).background, -1);
}

TEST_F(ChildrenTest, InterpreterOutputGoesToRedirectedStandardOutputAsItsBytes) {
  std::string dir = directory.path().string();
  std::ofstream(file("input.txt")) << "";
  Options o = options();
  o.environment["COMSPEC"] = writeScript("hello.sh", "[ -e " + dir + "/ran ] && exit 0\n: > " +
                                                         dir + "/ran\nprintf 'hello\\nworld\\n'\n")
                                 .string();
  o.standardInput = file("input.txt");
  o.standardOutput = file("output.txt");
  session = std::make_unique<Session>(o);
  session->start();
  std::optional<ExitStatus> status = session->waitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(readFileBytes(file("output.txt")).rfind("hello\nworld\n", 0), 0u)
      << readFileBytes(file("output.txt"));
}

// A run in a session of its own, without a controlling terminal.
struct SessionOfItsOwnCase {
  const char* name;
  bool inputFromFile;  // standard input a file instead of the terminal
  bool outputToFile;   // standard output a file instead of the terminal
};

void PrintTo(const SessionOfItsOwnCase& c, std::ostream* out) {
  *out << c.name;
}

class WithoutControllingTerminal : public ChildrenTest,
                                   public ::testing::WithParamInterface<SessionOfItsOwnCase> {};

TEST_P(WithoutControllingTerminal, HalfATerminalIsRefusedInOneLineAtOnce) {
  const SessionOfItsOwnCase& c = GetParam();
  std::ofstream(file("input.txt")) << "100\r\n";
  Options o = options();
  o.binary = "/usr/bin/setsid";
  o.arguments = {"-w", TALLYWISE_BINARY};
  if (c.inputFromFile) o.standardInput = file("input.txt");
  if (c.outputToFile) o.standardOutput = file("output.txt");
  session = std::make_unique<Session>(o);
  Session& s = *session;
  s.start();
  std::optional<ExitStatus> status = s.waitForExit(endBound);
  ASSERT_TRUE(status) << screen();
  EXPECT_TRUE(status->exited);
  EXPECT_NE(status->code, 0);
  EXPECT_EQ(s.textAt(1, 1, 23), "tallywise: no terminal ") << screen();
  EXPECT_EQ(s.rowText(2), std::string(80, ' ')) << screen();
  EXPECT_EQ(readFileBytes(file("output.txt")), "");
}

INSTANTIATE_TEST_SUITE_P(Handles, WithoutControllingTerminal,
                         ::testing::Values(SessionOfItsOwnCase{"InputFromFile", true, false},
                                           SessionOfItsOwnCase{"OutputToFile", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChildrenTest, WithoutControllingTerminalStandardInputAndOutputServeWhenOneTerminal) {
  Options o = options();
  o.binary = "/usr/bin/setsid";
  o.arguments = {"-w", TALLYWISE_BINARY};
  Session& s = start(o);
  typeLine("100", " 1 ) Enter Transaction Amount: $ ");
  s.send(keys::ctrlC);
  ASSERT_TRUE(s.waitForTextAnywhere(returnPrompt)) << screen();
  s.pump(milliseconds{500});  // keys typed during the pause before the wait are discarded
  s.send("x");
  std::optional<ExitStatus> status = s.waitForExit();
  ASSERT_TRUE(status) << screen();
  EXPECT_EQ(status->code, 0);
  expectTerminalBack();
}

}  // namespace
}  // namespace tw::e2e
