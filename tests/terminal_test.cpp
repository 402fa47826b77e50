// End-to-end runs of the built program under a pseudo-terminal that the test
// creates and plays the part of: it reads what the program shows and types.

#include "tests/dialogue_texts.h"
#include "tests/gbk.h"
#include "tests/program_under_test.h"
#include "tests/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <vector>

namespace {

using namespace texts;

// Home and clear the visible screen, leaving the scrollback.
const std::string clearSequence = "\x1b[H\x1b[2J";

// The hint while the key is awaited, dimmed, at the start of an empty line,
// and what takes it away: back to the start of the line, erase the line.
// The screen is then what it was before the hint.
std::string hint(const std::string& text) { return "\x1b[2m" + text + "\x1b[22m"; }
const std::string hintShown = hint(keyHint);
const std::string hintRemoved = "\r\x1b[K";

struct Terminal : PseudoTerminal {
    termios before{};  // the mode the terminal had when the program started
    bool modeRead = false;
    // The terminal type the program is told; whatever the suite's own
    // environment says must not change what the tests expect.
    const char* term = "xterm";
    const char* outputFile = nullptr;  // standard output goes there if given

    // Starts the program on a new terminal; its standard input is the
    // terminal too unless a file is given.
    void start(const char* locale, const char* inputFile = nullptr, const char* localePath = nullptr) {
        ASSERT_TRUE(PseudoTerminal::start([=, this] {
            if (inputFile != nullptr) {
                const int fd = open(inputFile, O_RDONLY);
                if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) _exit(126);
            }
            if (outputFile != nullptr) {
                const int fd = open(outputFile, O_WRONLY | O_TRUNC);
                if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
            }
            setenv("TERM", term, 1);
            setenv("LC_ALL", locale, 1);
            if (localePath != nullptr) setenv("LOCPATH", localePath, 1);
            execProgramUnderTest();
        }, [this] { modeRead = tcgetattr(master, &before) == 0; }));
        ASSERT_TRUE(modeRead);
    }

    void type(const std::string& keys) const { ASSERT_TRUE(PseudoTerminal::type(keys)); }

    // True once the program has put the terminal into its key-wait mode.
    bool waitingForKey() { return waitForModeWithout(ICANON | ECHO); }

    bool stillRunning() const { return waitpid(pid, nullptr, WNOHANG) == 0; }

    bool modeIsAsBefore() const {
        termios after{};
        if (tcgetattr(master, &after) != 0) return false;
        return after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag && after.c_cflag == before.c_cflag &&
               after.c_lflag == before.c_lflag && std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc) == 0;
    }

    // Bytes typed on the terminal that nobody has read.
    int unreadInput() const {
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) return -1;
        int pending = -1;
        ioctl(slave, FIONREAD, &pending);
        close(slave);
        return pending;
    }
};

// Every byte a run on "1 0 5" writes into a file or pipe, in GBK: the clear
// is a form feed and "错误" is the last byte, with no line feed after it.
std::string redirectedZeroLastPivot() { return toGbk(entered(1)) + "\f" + toGbk(zeroLastPivot); }

std::string resultScreen() { return clearSequence + onTerminal(resultTable({"2.00", "1.00"})); }

// Types the count and the two equations of a system of two unknowns, each
// once its prompt is shown, and waits for the result screen with the hint.
void typeTwoByTwo(Terminal& t, const std::string& count, const std::string& first, const std::string& second) {
    ASSERT_TRUE(t.waitFor(onTerminal(start))) << t.seen;
    t.type(count);
    ASSERT_TRUE(t.waitFor(onTerminal(instructions(3) + equationPrompt(1)))) << t.seen;
    t.type(first);
    ASSERT_TRUE(t.waitFor(onTerminal(equationPrompt(2)))) << t.seen;
    t.type(second);
    ASSERT_TRUE(t.waitFor(resultScreen() + hintShown)) << t.seen;
}

TEST(Terminal, TypedSessionShowsReadableTextAndWaitsForOneKey) {
    Terminal t;
    t.start("C.UTF-8");
    // An extra Enter after the last number must not count as the key.
    ASSERT_NO_FATAL_FAILURE(typeTwoByTwo(t, "2\n", "1 1 3\n", "1 -1 1\n\n"));
    ASSERT_TRUE(t.waitingForKey());
    usleep(200000);
    EXPECT_TRUE(t.stillRunning());
    const std::size_t shown = t.seen.size();
    t.type("q");
    const int status = t.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(t.seen.substr(shown), hintRemoved) << "the key was echoed, or the hint not taken away";
    EXPECT_TRUE(t.modeIsAsBefore());
    EXPECT_EQ(t.unreadInput(), 0);
}

// A Chinese input method left in full-width mode: the numbers as typed are
// read as their ASCII forms, and the run is the run of the ASCII system.
TEST(Terminal, FullWidthNumbersAreReadAsTheirAsciiForms) {
    Terminal t;
    t.start("C.UTF-8");
    ASSERT_NO_FATAL_FAILURE(typeTwoByTwo(t, "２\n", "１　１　３\n", "１　－１　１\n"));
    ASSERT_TRUE(t.waitingForKey());
    t.type("q");
    EXPECT_TRUE(exitedWithZero(t.finish()));
    EXPECT_TRUE(t.modeIsAsBefore());
}

TEST(Terminal, InputFromAFileWhileTheKeyComesFromTheTerminal) {
    char path[] = "/tmp/nalvex-input-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string system = "2 1 1 3 1 -1 1\n";
    ASSERT_EQ(write(fd, system.data(), system.size()), static_cast<ssize_t>(system.size()));
    close(fd);
    Terminal t;
    t.start("C.UTF-8", path);
    ASSERT_TRUE(t.waitFor(resultScreen())) << t.seen;
    ASSERT_TRUE(t.waitingForKey());
    EXPECT_TRUE(t.stillRunning());
    t.type("\x1b[A");  // an arrow key: several bytes, none may be left over
    const int status = t.finish();
    unlink(path);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(t.modeIsAsBefore());
    EXPECT_EQ(t.unreadInput(), 0);
}

TEST(Terminal, CtrlCIsAKeyLikeAnyOther) {
    Terminal t;
    t.start("C.UTF-8");
    ASSERT_TRUE(t.waitFor(countPrompt)) << t.seen;
    // Ctrl-D: the input ends before a count, which is not asked again.
    t.type("\x04");
    ASSERT_TRUE(t.waitFor(onTerminal(zeroCount))) << t.seen;
    EXPECT_EQ(t.seen.find(clearSequence), std::string::npos) << "the zero count does not clear the screen";
    ASSERT_TRUE(t.waitingForKey());
    t.type("\x03");
    const int status = t.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(t.modeIsAsBefore());
}

// How a run at a terminal ends: the last bytes shown before the closing key
// and everything shown after it. Where the last text has no line feed of its
// own, one follows it, so the hint and then the shell's prompt start on a
// fresh line; the hint is taken away when the key comes. A terminal
// declared dumb gets no escape sequence at all: its clear is a form feed,
// and it gets no hint. What is typed goes in at the count prompt; its echo
// is part of what is shown.
struct Ending {
    const char* name;
    const char* term;
    const char* typed;
    std::string beforeKey;
    std::string afterKey;
};

// The screen before the closing key after the last equation's numbers.
std::string afterEquations(int n, const std::string& clear, const std::string& shown) {
    return onTerminal(equationPrompt(n) + afterEquation) + clear + shown;
}

const Ending endings[] = {
    {"NoSolution", "xterm", "2 0 1 1 0 2 3\n", afterEquations(2, clearSequence, noSolution) + "\r\n" + hintShown,
     hintRemoved},
    {"ZeroLastPivot", "xterm", "1 0 5\n", afterEquations(1, clearSequence, zeroLastPivot) + "\r\n" + hintShown,
     hintRemoved},
    {"Results", "xterm", "1 4 2\n",
     afterEquations(1, clearSequence, onTerminal(resultTable({"0.50"}))) + hintShown, hintRemoved},
    // The input ends (Ctrl-D, not echoed) at the count prompt.
    {"ZeroCount", "xterm", "\x04", countPrompt + onTerminal(zeroCount) + hintShown, hintRemoved},
    {"DumbZeroLastPivot", "dumb", "1 0 5\n", afterEquations(1, "\f", zeroLastPivot) + "\r\n", ""},
    {"DumbNoSolution", "dumb", "2 0 1 1 0 2 3\n", afterEquations(2, "\f", noSolution) + "\r\n", ""},
    {"DumbResults", "dumb", "1 4 2\n",
     afterEquations(1, "\f", onTerminal(resultTable({"0.50"}))), ""},
};

class SessionEnding : public testing::TestWithParam<Ending> {};

TEST_P(SessionEnding, EndsOnAFreshLine) {
    const Ending& ending = GetParam();
    Terminal t;
    t.term = ending.term;
    t.start("C.UTF-8");
    ASSERT_TRUE(t.waitFor(countPrompt)) << t.seen;
    t.type(ending.typed);
    ASSERT_TRUE(t.waitFor(ending.beforeKey)) << t.seen;
    ASSERT_TRUE(t.waitingForKey());
    EXPECT_TRUE(t.seen.ends_with(ending.beforeKey)) << t.seen;
    const std::size_t shown = t.seen.size();
    t.type("k");
    const int status = t.finish();
    EXPECT_TRUE(exitedWithZero(status)) << status;
    EXPECT_EQ(t.seen.substr(shown), ending.afterKey);
    if (std::strcmp(ending.term, "dumb") == 0) {
        EXPECT_EQ(t.seen.find('\x1b'), std::string::npos) << t.seen;
    }
    EXPECT_TRUE(t.modeIsAsBefore());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SessionEnding, testing::ValuesIn(endings),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// Output into a file at a terminal: the key still comes from the terminal,
// but the file gets the redirected bytes exactly, with no line feed added,
// and the terminal is not written to.
TEST(Terminal, OutputIntoAFileKeepsItsBytesWhileTheKeyComesFromTheTerminal) {
    char path[] = "/tmp/nalvex-output-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    Terminal t;
    t.outputFile = path;
    t.start("C.UTF-8");
    t.type("1\n0 5\n");
    // The echo comes back on its own time; it must be in before the key.
    ASSERT_TRUE(t.waitFor("1\r\n0 5\r\n")) << t.seen;
    ASSERT_TRUE(t.waitingForKey());
    const std::size_t shown = t.seen.size();
    t.type("k");
    const int status = t.finish();
    EXPECT_TRUE(exitedWithZero(status)) << status;
    EXPECT_EQ(t.seen.substr(shown), "");
    EXPECT_EQ(t.seen, "1\r\n0 5\r\n") << "only the echo of what was typed";
    std::string written;
    const int file = open(path, O_RDONLY);
    ASSERT_GE(file, 0);
    char bytes[4096];
    ssize_t got;
    while ((got = read(file, bytes, sizeof bytes)) > 0) written.append(bytes, static_cast<std::size_t>(got));
    close(file);
    unlink(path);
    EXPECT_EQ(written, redirectedZeroLastPivot());
}

// Chinese locales whose terminals show the GBK bytes as they are: the texts
// hold only characters whose bytes are the same in all three.
class ChineseLocale : public testing::TestWithParam<const char*> {};

TEST_P(ChineseLocale, TerminalGetsTheGbkBytes) {
    const std::string charmap = GetParam();
    char directory[] = "/tmp/nalvex-locale-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string locale = "zh_CN." + charmap;
    const std::string build = "localedef -i zh_CN -f " + charmap + " " + directory + "/" + locale + " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) {
        std::system((std::string("rm -rf ") + directory).c_str());
        GTEST_SKIP() << "no zh_CN locale source to build " << locale << " from (package locales)";
    }
    Terminal t;
    t.start(locale.c_str(), nullptr, directory);
    // The texts as GBK bytes, the hint too.
    ASSERT_TRUE(t.waitFor(toGbk(countPrompt))) << t.seen;
    t.type("1 0 5\n");
    ASSERT_TRUE(t.waitFor(clearSequence + toGbk(zeroLastPivot) + "\r\n" + hint(toGbk(keyHint)))) << t.seen;
    ASSERT_TRUE(t.waitingForKey());
    t.type(" ");
    const int status = t.finish();
    std::system((std::string("rm -rf ") + directory).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Charmaps, ChineseLocale, testing::Values("GBK", "GB18030", "GB2312"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

class TerminalSignal : public testing::TestWithParam<int> {};

// The hint is taken away too, so the shell's prompt starts on an empty line.
TEST_P(TerminalSignal, RestoresTheModeWhenKilledDuringTheWait) {
    Terminal t;
    t.start("C.UTF-8");
    ASSERT_TRUE(t.waitFor(countPrompt)) << t.seen;
    t.type("1 0 5\n");
    ASSERT_TRUE(t.waitFor(clearSequence + zeroLastPivot + "\r\n" + hintShown)) << t.seen;
    ASSERT_TRUE(t.waitingForKey());
    kill(t.pid, GetParam());
    const int status = t.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    EXPECT_TRUE(t.modeIsAsBefore());
    // (An emulator may tell of the signal after it.)
    EXPECT_NE(t.seen.find(hintShown + hintRemoved), std::string::npos) << t.seen;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

TEST(NoTerminal, RunEndsByItselfWithGbkBytes) {
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();  // no controlling terminal
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(input[1]);
        close(output[0]);
        execProgramUnderTest();
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    const std::string system = "1\n0 5\n";
    ASSERT_EQ(write(input[1], system.data(), system.size()), static_cast<ssize_t>(system.size()));
    close(input[1]);
    std::string shown;
    char bytes[4096];
    ssize_t got;
    alarm(10);  // a hang fails the test instead of stalling the suite
    while ((got = read(output[0], bytes, sizeof bytes)) > 0) shown.append(bytes, static_cast<std::size_t>(got));
    int status = -1;
    waitpid(pid, &status, 0);
    alarm(0);
    close(output[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(shown, redirectedZeroLastPivot());
}

}  // namespace

namespace {

// Brings a program started on t to the key wait, with the screen "错误"
// and the hint.
void reachKeyWait(Terminal& t) {
    ASSERT_TRUE(t.waitFor(countPrompt)) << t.seen;
    t.type("1 0 5\n");
    ASSERT_TRUE(t.waitFor(clearSequence + zeroLastPivot + "\r\n" + hintShown)) << t.seen;
    ASSERT_TRUE(t.waitingForKey());
}

// What was typed on the terminal and never read. The test holds a terminal
// end open from the start, so the input queue outlives the program; and as
// a terminal in line mode shows an unfinished line to no reader, the test
// looks at the queue with line editing off for a moment.
struct HeldTerminal {
    int fd = -1;
    explicit HeldTerminal(const PseudoTerminal& t) : fd(open(ptsname(t.master), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    HeldTerminal(const HeldTerminal&) = delete;
    HeldTerminal& operator=(const HeldTerminal&) = delete;
    ~HeldTerminal() {
        if (fd >= 0) close(fd);
    }

    std::string unread() const {
        termios mode{};
        if (tcgetattr(fd, &mode) != 0) return "(no terminal)";
        termios peek = mode;
        peek.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        peek.c_cc[VMIN] = 0;
        peek.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &peek);
        std::string left;
        char bytes[256];
        ssize_t got;
        while ((got = read(fd, bytes, sizeof bytes)) > 0) left.append(bytes, static_cast<std::size_t>(got));
        tcsetattr(fd, TCSANOW, &mode);
        return left;
    }
};

// After the key that ends the wait on "错误": status 0, nothing shown but
// what takes the hint away (the key is not echoed), the terminal's mode as
// it was, and nothing typed left unread.
void expectCleanEnd(const Terminal& t, int status, std::size_t shown, const HeldTerminal& held) {
    EXPECT_TRUE(exitedWithZero(status)) << status;
    EXPECT_EQ(t.seen.substr(shown), hintRemoved) << "the key was echoed";
    EXPECT_TRUE(t.modeIsAsBefore());
    EXPECT_EQ(held.unread(), "");
}

// A key that sends several bytes, arriving in pieces with a pause between
// them, as over a slow link: the whole key ends the wait, none of it is
// left for the shell.
struct SplitKey {
    const char* name;
    std::vector<std::string> pieces;
    int pauseMs;  // between two pieces
};

void PrintTo(const SplitKey& key, std::ostream* os) { *os << key.name; }

class SplitKeyTest : public testing::TestWithParam<SplitKey> {};

TEST_P(SplitKeyTest, NothingOfTheKeyIsLeftUnread) {
    Terminal t;
    t.start("C.UTF-8");
    const HeldTerminal held(t);
    reachKeyWait(t);
    for (std::size_t i = 0; i < GetParam().pieces.size(); ++i) {
        if (i > 0) usleep(static_cast<useconds_t>(GetParam().pauseMs) * 1000);
        t.type(GetParam().pieces[i]);
    }
    const std::size_t shown = t.seen.size();
    const int status = t.finish();
    expectCleanEnd(t, status, shown, held);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SplitKeyTest,
    testing::Values(SplitKey{"arrowInTwoWrites", {"\x1b[", "A"}, 0},
                    SplitKey{"arrowRestFiftyMsAfterEscape", {"\x1b", "[A"}, 50},
                    // 135 ms from first to last byte: the wait is renewed by
                    // each byte, not counted from the escape.
                    SplitKey{"functionKeyInFourPieces", {"\x1b", "[1", "5", "~"}, 45}),
    [](const testing::TestParamInfo<SplitKey>& info) { return std::string(info.param.name); });

// A second key well after the first is not taken as part of it: the wait
// has ended and the key stays for whoever reads the terminal next. An ESC
// alone ends the wait too, once nothing follows it.
TEST(TerminalKey, ALaterKeyIsLeftForTheShell) {
    for (const char* first : {"q", "\x1b"}) {
        Terminal t;
        t.start("C.UTF-8");
        const HeldTerminal held(t);
        reachKeyWait(t);
        t.type(first);
        usleep(300000);
        t.type("w");
        const int status = t.finish();
        EXPECT_TRUE(exitedWithZero(status)) << status;
        EXPECT_TRUE(t.modeIsAsBefore());
        EXPECT_EQ(held.unread(), "w") << (first[0] == 'q' ? "after q" : "after ESC");
    }
}

// How the shell starts the program: in the foreground, or in a process
// group of its own behind the shell's (as "nalvex < system.txt &" does),
// with SIGTTOU and SIGTTIN as the shell leaves them to it.
struct Launch {
    bool background = false;
    bool ignoreTtou = false;  // as some scripts and shells leave it
    bool ignoreTtin = false;
    bool resetModeOnStop = false;     // the shell puts its own mode back when the job stops
    const char* inputFile = nullptr;  // the program's standard input; the terminal if none
    const char* typedAhead = "";      // typed on the terminal before the shell starts
};

// The part a job-control shell plays, acted in the terminal's own session:
// it starts the program in a process group of its own, in the foreground or
// behind; when the program stops it takes the terminal back (and, like
// shells, may put back the mode it had itself) and tells the test which
// signal stopped it; on the test's word it hands the terminal to the
// program and continues it (a job brought to the front); it exits with the
// program's status.
struct JobControl : Terminal {
    int events[2] = {-1, -1};  // shell to test: the program's pid, then 'S' and the signal per stop
    int orders[2] = {-1, -1};  // test to shell: 'C' to bring it to the front and continue it
    pid_t program = -1;
    int stopSignal = 0;  // of the last stop

    ~JobControl() {
        for (int fd : {events[0], events[1], orders[0], orders[1]}) {
            if (fd >= 0) close(fd);
        }
        if (program > 0) kill(program, SIGKILL);
    }

    // In the forked child, before the exec: the program's input.
    static void redirectInput(const Launch& launch) {
        if (launch.inputFile != nullptr) {
            const int fd = open(launch.inputFile, O_RDONLY);
            if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) _exit(126);
            close(fd);
        }
        setenv("LC_ALL", "C.UTF-8", 1);
    }

    // The same with the program's own process group and its signals as
    // the launch gives them.
    static void prepareProgram(const Launch& launch) {
        setpgid(0, 0);
        if (!launch.background) tcsetpgrp(STDIN_FILENO, getpid());
        std::signal(SIGTTOU, launch.ignoreTtou ? SIG_IGN : SIG_DFL);
        std::signal(SIGTTIN, launch.ignoreTtin ? SIG_IGN : SIG_DFL);
        redirectInput(launch);
    }

    [[noreturn]] static void actShell(int eventFd, int orderFd, const Launch& launch) {
        std::signal(SIGTTOU, SIG_IGN);  // to take the terminal back from the background
        termios shellMode{};
        tcgetattr(STDIN_FILENO, &shellMode);
        const pid_t child = fork();
        if (child == 0) {
            close(eventFd);
            close(orderFd);
            prepareProgram(launch);
            execProgramUnderTest();
            _exit(127);
        }
        setpgid(child, child);
        if (!launch.background) tcsetpgrp(STDIN_FILENO, child);
        if (write(eventFd, &child, sizeof child) != sizeof child) _exit(120);
        for (;;) {
            int status = 0;
            if (waitpid(child, &status, WUNTRACED) != child) _exit(121);
            if (WIFSTOPPED(status)) {
                tcsetpgrp(STDIN_FILENO, getpgrp());
                if (launch.resetModeOnStop) tcsetattr(STDIN_FILENO, TCSANOW, &shellMode);
                const char stop[2] = {'S', static_cast<char>(WSTOPSIG(status))};
                char order = 0;
                if (write(eventFd, stop, 2) != 2 || read(orderFd, &order, 1) != 1) _exit(122);
                tcsetpgrp(STDIN_FILENO, child);
                kill(-child, SIGCONT);
                continue;
            }
            tcsetpgrp(STDIN_FILENO, getpgrp());
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
    }

    using Shell = void (*)(int eventFd, int orderFd, const Launch& launch);

    void start(const Launch& launch, Shell shell = actShell) {
        ASSERT_EQ(pipe(events), 0);
        ASSERT_EQ(pipe(orders), 0);
        const int eventFd = events[1];
        const int orderFd = orders[0];
        const int testEnds[] = {events[0], orders[1]};
        ASSERT_TRUE(PseudoTerminal::start(
            [=] {
                for (int fd : testEnds) close(fd);
                shell(eventFd, orderFd, launch);
                _exit(127);
            },
            [this, &launch] {
                modeRead = tcgetattr(master, &before) == 0 && PseudoTerminal::type(launch.typedAhead);
            }));
        ASSERT_TRUE(modeRead);
        close(events[1]);
        close(orders[0]);
        events[1] = orders[0] = -1;
        ASSERT_TRUE(receive(&program, sizeof program)) << "the shell did not start the program";
    }

    void start(bool resetModeOnStop) {
        Launch launch;
        launch.resetModeOnStop = resetModeOnStop;
        start(launch);
    }

    bool receive(void* bytes, std::size_t size) {
        const auto deadline = Clock::now() + patience;
        auto* into = static_cast<char*>(bytes);
        std::size_t got = 0;
        while (got < size) {
            if (Clock::now() > deadline) return false;
            pollfd ready{events[0], POLLIN, 0};
            if (poll(&ready, 1, 0) != 1) {
                // What the program shows is read meanwhile.
                drain(std::chrono::milliseconds(10));
                continue;
            }
            const ssize_t piece = read(events[0], into + got, size - got);
            if (piece <= 0) return false;
            got += static_cast<std::size_t>(piece);
        }
        return true;
    }

    bool stopped() {
        char event[2] = {};
        if (!receive(event, 2) || event[0] != 'S') return false;
        stopSignal = event[1];
        return true;
    }

    bool resume() const { return write(orders[1], "C", 1) == 1; }
};

// The stopped program continued in the front: back in the key-wait mode
// and still waiting, then ended cleanly by a key.
void resumeAndEndWithAKey(JobControl& j, const HeldTerminal& held) {
    ASSERT_TRUE(j.resume());
    ASSERT_TRUE(j.waitingForKey());
    EXPECT_TRUE(j.stillRunningAfter(std::chrono::milliseconds(200)));
    const std::size_t shown = j.seen.size();
    j.type("q");
    const int status = j.finish();
    j.program = -1;
    expectCleanEnd(j, status, shown, held);
}

struct StopCase {
    const char* name;
    int signal;
    bool shellResetsMode;
};

void PrintTo(const StopCase& stop, std::ostream* os) { *os << stop.name; }

class JobControlTest : public testing::TestWithParam<StopCase> {};

TEST_P(JobControlTest, StopGivesTheModeBackAndContinueTakesTheWaitUpAgain) {
    JobControl j;
    j.start(GetParam().shellResetsMode);
    const HeldTerminal held(j);
    reachKeyWait(j);
    ASSERT_EQ(kill(j.program, GetParam().signal), 0);
    ASSERT_TRUE(j.stopped()) << "the program did not stop";
    // Stopped, the program has left the terminal as it found it: the shell
    // after it reads lines again.
    EXPECT_TRUE(j.modeIsAsBefore());
    resumeAndEndWithAKey(j, held);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, JobControlTest,
    // SIGSTOP cannot be caught: only the shell gives the mode back then,
    // and the program must take the terminal back when continued.
    testing::Values(StopCase{"SIGTSTP", SIGTSTP, false}, StopCase{"SIGTSTPWithShellReset", SIGTSTP, true},
                    StopCase{"SIGSTOP", SIGSTOP, true}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Started as the leader of its own session, the program's process group
// has no shell to continue it, and the system does not stop it: a stop
// request then leaves it waiting in its mode, for a key as before.
TEST(TerminalKey, AStopThatCannotStopLeavesTheWaitAsItWas) {
    Terminal t;
    t.start("C.UTF-8");
    const HeldTerminal held(t);
    reachKeyWait(t);
    kill(t.pid, SIGTSTP);
    EXPECT_TRUE(t.stillRunningAfter(std::chrono::milliseconds(200)));
    EXPECT_TRUE(t.waitingForKey());
    const std::size_t shown = t.seen.size();
    t.type("q");
    const int status = t.finish();
    expectCleanEnd(t, status, shown, held);
}

// A system in a file that goes away with the test.
struct SystemFile {
    std::string path;
    explicit SystemFile(const std::string& content) {
        char name[] = "/tmp/nalvex-input-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        path = name;
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    }
    ~SystemFile() { unlink(path.c_str()); }
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;
};

// A program started behind the job in front (as "nalvex < system.txt &"),
// its input a file so that it runs to its key wait at once, does not take
// the terminal from the job in front: it stops as job control stops a
// background reader, by SIGTTOU, or SIGTTIN where SIGTTOU is ignored, the
// mode untouched and what was typed there still there; brought to the front
// it waits for its key as always. Where neither signal can stop it, it ends
// without the wait and leaves the terminal alone.
struct BackgroundCase {
    const char* name;
    bool ignoreTtou;
    bool ignoreTtin;
    int stopSignal;  // 0: it is not stopped
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

class BackgroundStart : public testing::TestWithParam<BackgroundCase> {};

const std::string typedForTheJobInFront = "ls -l";

TEST_P(BackgroundStart, TheTerminalIsTakenOnlyOnceTheProgramIsInFront) {
    const BackgroundCase& c = GetParam();
    const SystemFile input("1 0 5\n");
    JobControl j;
    Launch launch;
    launch.background = true;
    launch.ignoreTtou = c.ignoreTtou;
    launch.ignoreTtin = c.ignoreTtin;
    launch.inputFile = input.path.c_str();
    launch.typedAhead = typedForTheJobInFront.c_str();
    j.start(launch);
    const HeldTerminal held(j);
    ASSERT_TRUE(j.waitFor(clearSequence + zeroLastPivot)) << j.seen;
    if (c.stopSignal == 0) {
        const int status = j.finish();
        j.program = -1;
        EXPECT_TRUE(exitedWithZero(status)) << status;
        EXPECT_TRUE(j.modeIsAsBefore());
        EXPECT_EQ(held.unread(), typedForTheJobInFront);
        return;
    }
    ASSERT_TRUE(j.stopped()) << "the program did not stop: " << j.seen;
    EXPECT_EQ(j.stopSignal, c.stopSignal) << strsignal(j.stopSignal);
    EXPECT_TRUE(j.modeIsAsBefore()) << "the mode was changed from the background";
    EXPECT_EQ(held.unread(), typedForTheJobInFront) << "the input of the job in front was dropped";
    resumeAndEndWithAKey(j, held);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, BackgroundStart,
    testing::Values(BackgroundCase{"asTheShellLeavesThem", false, false, SIGTTOU},
                    BackgroundCase{"ttouIgnored", true, false, SIGTTIN},
                    BackgroundCase{"ttinIgnored", false, true, SIGTTOU},
                    BackgroundCase{"bothIgnored", true, true, 0}),
    [](const testing::TestParamInfo<BackgroundCase>& info) { return std::string(info.param.name); });

// The shell's child starts the program behind the shell's job and ends at
// once: the program's parent is then outside the terminal's session, its
// process group orphaned, and the system stops no such group for job
// control (there is nobody to continue it). The shell waits until the
// program has ended; the test, a subreaper, reaps it.
[[noreturn]] void actOrphaningShell(int eventFd, int orderFd, const Launch& launch) {
    int alive[2];
    if (pipe(alive) != 0) _exit(123);
    const pid_t middle = fork();
    if (middle == 0) {
        const pid_t parent = getpid();
        const pid_t program = fork();
        if (program == 0) {
            close(alive[0]);
            close(eventFd);
            close(orderFd);
            JobControl::prepareProgram(launch);
            for (int wait = 0; wait < 10000 && getppid() == parent; ++wait) usleep(1000);
            execProgramUnderTest();
            _exit(127);
        }
        setpgid(program, program);
        _exit(write(eventFd, &program, sizeof program) == sizeof program ? 0 : 120);
    }
    close(alive[1]);
    waitpid(middle, nullptr, 0);
    char byte = 0;
    while (read(alive[0], &byte, 1) > 0) {
    }
    _exit(0);
}

TEST(TerminalKey, AnOrphanedBackgroundGroupEndsWithoutTheWait) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const SystemFile input("1 0 5\n");
    JobControl j;
    Launch launch;
    launch.background = true;
    launch.ignoreTtou = true;  // SIGTTIN would stop it, were it not orphaned
    launch.inputFile = input.path.c_str();
    launch.typedAhead = typedForTheJobInFront.c_str();
    j.start(launch, actOrphaningShell);
    const HeldTerminal held(j);
    int status = -1;
    const auto deadline = PseudoTerminal::Clock::now() + j.patience;
    while (waitpid(j.program, &status, WNOHANG) != j.program && PseudoTerminal::Clock::now() < deadline) {
        j.drain(std::chrono::milliseconds(20));
        status = -1;
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    if (status != -1) j.program = -1;
    EXPECT_TRUE(exitedWithZero(status)) << "the program did not end: " << j.seen;
    EXPECT_TRUE(j.seen.find(clearSequence + zeroLastPivot) != std::string::npos) << j.seen;
    EXPECT_TRUE(exitedWithZero(j.finish()));
    EXPECT_TRUE(j.modeIsAsBefore());
    EXPECT_EQ(held.unread(), typedForTheJobInFront);
}

// Two instances in one job, both in the foreground (as two programs of a
// pipeline), each started on "1 0 5" from a file; the second is started
// once the first waits for its key, on the test's word.
[[noreturn]] void actTwoInstances(int eventFd, int orderFd, const Launch& launch) {
    for (int i = 0; i < 2; ++i) {
        char order = 0;
        if (i == 1 && read(orderFd, &order, 1) != 1) _exit(122);
        const pid_t instance = fork();
        if (instance == 0) {
            close(eventFd);
            close(orderFd);
            JobControl::redirectInput(launch);
            execProgramUnderTest();
            _exit(127);
        }
        if (write(eventFd, &instance, sizeof instance) != sizeof instance) _exit(120);
    }
    // Each instance's pid, as it ends.
    int failures = 0;
    for (int i = 0; i < 2; ++i) {
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended < 0) _exit(121);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
        if (write(eventFd, &ended, sizeof ended) != sizeof ended) _exit(120);
    }
    _exit(failures == 0 ? 0 : 1);
}

// Whether the process is blocked in a read of one byte: the program's key
// read (its input is a file, whose reads never block). Unknown where the
// system does not show it.
enum class InRead { Yes, No, Unknown };

InRead blockedInOneByteRead(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string descriptor;
    std::string buffer;
    std::string count;
    if (!(file >> number >> descriptor >> buffer >> count)) return file.is_open() ? InRead::No : InRead::Unknown;
    return number == SYS_read && count == "0x1" ? InRead::Yes : InRead::No;
}

InRead awaitKeyRead(JobControl& j, pid_t pid) {
    const auto deadline = PseudoTerminal::Clock::now() + j.patience;
    InRead state = InRead::No;
    while ((state = blockedInOneByteRead(pid)) == InRead::No && PseudoTerminal::Clock::now() < deadline) {
        j.drain(std::chrono::milliseconds(10));
    }
    return state;
}

// Stops the process and waits until it is stopped, so that a key typed
// then goes to the other instance.
bool stopNow(pid_t pid) {
    if (kill(pid, SIGSTOP) != 0) return false;
    for (int wait = 0; wait < 5000; ++wait) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t name = stat.rfind(')');
        if (name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'T') return true;
        usleep(1000);
    }
    return false;
}

// The second instance finds the terminal in the first one's key-wait mode.
// Whichever takes its key first (the other stopped meanwhile, so that the
// key is not for both to race for), the terminal ends in the mode it had
// before either; while the first still waits, it waits in its mode. The
// second, continued once the first has put the terminal back in line mode,
// takes a line as its key: it changed nothing, so it has nothing to put
// back.
class TwoInstances : public testing::TestWithParam<bool> {};

TEST_P(TwoInstances, LeaveTheTerminalAsTheFirstFoundIt) {
    const bool firstEndsFirst = GetParam();
    const SystemFile input("1 0 5\n");
    JobControl j;
    Launch launch;
    launch.inputFile = input.path.c_str();
    j.start(launch, actTwoInstances);
    const HeldTerminal held(j);
    const pid_t first = j.program;
    const InRead firstWaits = awaitKeyRead(j, first);
    if (firstWaits == InRead::Unknown) GTEST_SKIP() << "this system does not show a process's system call";
    ASSERT_EQ(firstWaits, InRead::Yes) << j.seen;
    ASSERT_TRUE(j.resume());
    pid_t second = -1;
    ASSERT_TRUE(j.receive(&second, sizeof second));
    ASSERT_EQ(awaitKeyRead(j, second), InRead::Yes) << j.seen;
    const pid_t ends = firstEndsFirst ? first : second;
    const pid_t waits = firstEndsFirst ? second : first;
    ASSERT_TRUE(stopNow(waits));
    j.type("k");
    pid_t ended = -1;
    EXPECT_TRUE(j.receive(&ended, sizeof ended));
    EXPECT_EQ(ended, ends);
    if (firstEndsFirst) {
        EXPECT_TRUE(j.modeIsAsBefore());
    } else {
        termios mode{};
        ASSERT_EQ(tcgetattr(j.master, &mode), 0);
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u) << "the first instance no longer waits in its mode";
    }
    ASSERT_EQ(kill(waits, SIGCONT), 0);
    j.type(firstEndsFirst ? "k\n" : "k");
    EXPECT_TRUE(j.receive(&ended, sizeof ended));
    EXPECT_EQ(ended, waits);
    const int status = j.finish();
    j.program = -1;
    EXPECT_TRUE(exitedWithZero(status)) << status;
    EXPECT_TRUE(j.modeIsAsBefore());
    EXPECT_EQ(held.unread(), "");
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoInstances, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "firstEndsFirst" : "secondEndsFirst");
                         });

}  // namespace

namespace {

// A refused count or number at a terminal. The person sees the refusal
// and, after an empty line, the same prompt again; what was typed after
// the refused value (the rest of its line, lines pasted with it) is
// dropped, as it was typed before the refusal could be read; the equations
// before it are kept.
struct Retrying : Terminal {
    void expectAskedAgain(int equation, int number, const std::string& shown) {
        expectAskedAgainAfter(
            onTerminal(invalidNumber(equation, number, shown) + beforeAskingAgain + equationPrompt(equation)));
    }

    void expectAskedAgainAfter(const std::string& again) {
        ASSERT_TRUE(waitFor(again)) << seen;
        const std::size_t shown = seen.size();
        // Nothing of what was dropped answers the prompt: it stays there.
        EXPECT_TRUE(stillRunningAfter(std::chrono::milliseconds(300)));
        EXPECT_EQ(seen.substr(shown), "") << seen;
    }

    // Types the closing key at the results and expects a clean end.
    void finishAtResults(const std::vector<std::string>& values, const HeldTerminal& held) {
        ASSERT_TRUE(waitFor(clearSequence + onTerminal(resultTable(values)))) << seen;
        ASSERT_TRUE(waitingForKey());
        type("q");
        EXPECT_TRUE(exitedWithZero(finish()));
        EXPECT_TRUE(modeIsAsBefore());
        EXPECT_EQ(held.unread(), "");
    }
};

TEST(TerminalRetry, ATypoInTheMiddleOfALineDropsTheRestOfIt) {
    Retrying t;
    t.start("C.UTF-8");
    const HeldTerminal held(t);
    ASSERT_TRUE(t.waitFor(countPrompt)) << t.seen;
    t.type("2\n");
    ASSERT_TRUE(t.waitFor(onTerminal(instructions(3) + equationPrompt(1)))) << t.seen;
    // Kept, "3 1 -1 1" would answer equation 1 and begin equation 2.
    t.type("1 x 3 1 -1 1\n");
    t.expectAskedAgain(1, 2, "x");
    t.type("1 1 3\n");
    ASSERT_TRUE(t.waitFor(onTerminal(equationPrompt(2)))) << t.seen;
    t.type("1 -1 1\n");
    t.finishAtResults({"2.00", "1.00"}, held);
}

// A whole system pasted at the count prompt with a typo in equation 1: the
// terminal echoes the paste, the refusal follows, and the lines pasted
// after the typo are not taken (kept, "1 -1 1" would answer equation 1 and
// the answer would be 2.5 and 1.5). The rest is pasted again, without the
// typo, and is taken whole.
TEST(TerminalRetry, ThePasteAfterATypoIsDropped) {
    Retrying t;
    t.start("C.UTF-8");
    const HeldTerminal held(t);
    ASSERT_TRUE(t.waitFor(countPrompt)) << t.seen;
    t.type("2\n1 x 3\n1 -1 1\n");
    ASSERT_TRUE(t.waitFor("1 x 3\r\n")) << t.seen;
    t.expectAskedAgain(1, 2, "x");
    EXPECT_EQ(t.seen.find(onTerminal(equationPrompt(2))), std::string::npos) << t.seen;
    t.type("1 1 4\n1 -1 2\n");
    t.finishAtResults({"3.00", "1.00"}, held);
}

// A letter, then a Left-arrow key (ESC [ D, which the terminal echoes as
// "^[[D"): each refusal asks the same equation once more.
TEST(TerminalRetry, TwoTyposInARowAskTwice) {
    Retrying t;
    t.start("C.UTF-8");
    const HeldTerminal held(t);
    ASSERT_TRUE(t.waitFor(countPrompt)) << t.seen;
    t.type("2\n");
    ASSERT_TRUE(t.waitFor(onTerminal(equationPrompt(1)))) << t.seen;
    t.type("1 1 3\n");
    ASSERT_TRUE(t.waitFor(onTerminal(equationPrompt(2)))) << t.seen;
    t.type("1 -1 y\n");
    t.expectAskedAgain(2, 3, "y");
    t.type("1\x1b[D -1 1\n");
    t.expectAskedAgain(2, 1, "1^[[D");
    t.type("1 -1 1\n");
    t.finishAtResults({"2.00", "1.00"}, held);
}

// A mistyped count, whichever refusal it gets, is asked again; the
// count's line after the typo is not kept.
TEST(TerminalRetry, ARefusedCountIsAskedAgain) {
    Retrying t;
    t.start("C.UTF-8");
    const HeldTerminal held(t);
    ASSERT_TRUE(t.waitFor(countPrompt)) << t.seen;
    t.type("abc\n");
    t.expectAskedAgainAfter(onTerminal(zeroCount + beforeAskingAgain + countPrompt));
    // Kept, " 4 2" would make the count 1 and answer its equation.
    t.type("1e3 4 2\n");
    t.expectAskedAgainAfter(onTerminal(negativeCount + beforeAskingAgain + countPrompt));
    t.type("1\n");
    ASSERT_TRUE(t.waitFor(onTerminal(instructions(2) + equationPrompt(1)))) << t.seen;
    t.type("4 2\n");
    t.finishAtResults({"0.50"}, held);
}

// Ctrl-D, the end of the input, ends the run after a retry as it always
// has: the equation is incomplete, and the key wait follows.
TEST(TerminalRetry, TheEndOfTheInputStillEndsTheRun) {
    Retrying t;
    t.start("C.UTF-8");
    const HeldTerminal held(t);
    ASSERT_TRUE(t.waitFor(countPrompt)) << t.seen;
    t.type("1\n");
    ASSERT_TRUE(t.waitFor(onTerminal(equationPrompt(1)))) << t.seen;
    t.type("x 2\n");
    t.expectAskedAgain(1, 1, "x");
    t.type("\x04");
    ASSERT_TRUE(t.waitFor(onTerminal(incompleteInput(1)))) << t.seen;
    ASSERT_TRUE(t.waitingForKey());
    t.type("q");
    EXPECT_TRUE(exitedWithZero(t.finish()));
    EXPECT_TRUE(t.modeIsAsBefore());
    EXPECT_EQ(held.unread(), "");
}

// Input from a file, output on the terminal: it is the input that decides,
// and nobody can type a file's equation again, so the refusal ends the run
// as before.
TEST(TerminalRetry, ATypoInAFileEndsTheRun) {
    char path[] = "/tmp/nalvex-input-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string system = "2\n1 x 3\n1 1 3\n1 -1 1\n";
    ASSERT_EQ(write(fd, system.data(), system.size()), static_cast<ssize_t>(system.size()));
    close(fd);
    Terminal t;
    t.start("C.UTF-8", path);
    ASSERT_TRUE(t.waitFor(onTerminal(instructions(3) + equationPrompt(1) + invalidNumber(1, 2, "x")))) << t.seen;
    ASSERT_TRUE(t.waitingForKey());
    t.type("q");
    const int status = t.finish();
    unlink(path);
    EXPECT_TRUE(exitedWithZero(status)) << status;
    EXPECT_TRUE(t.seen.ends_with(onTerminal(equationPrompt(1) + invalidNumber(1, 2, "x")) + hintShown + hintRemoved))
        << t.seen;
}

}  // namespace
