// Runs nalvex.exe under Wine on a pseudo-terminal that this test creates and
// plays the part of. With all three standard streams on it, Wine gives the
// program a console, so this is the console path of the Windows build: texts
// written as Unicode, the clear through the console API, the closing key
// read from the console keyboard. Built for Linux; the Windows executable is
// the argument. Usage: nalvex_console_tests path/to/nalvex.exe

#include "tests/dialogue_texts.h"
#include "tests/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const char* program = nullptr;

using namespace texts;

// A text up to its first line end: the console may break longer lines.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// nalvex.exe under Wine on a pseudo-terminal of the test's own.
struct ProgramUnderWine : PseudoTerminal {
    ProgramUnderWine() {
        // Wine needs a moment to set up the console; a loaded machine longer.
        patience = std::chrono::seconds(30);
    }

    void start() {
        ASSERT_TRUE(PseudoTerminal::start([] {
            // Wine shows the console on the terminal in the locale's encoding.
            setenv("LC_ALL", "C.UTF-8", 1);
            execlp("wine", "wine", program, static_cast<char*>(nullptr));
        }));
    }

    // As `wine cmd /c "nalvex.exe < file"` at a terminal: the console is the
    // terminal's, and the command interpreter gives the program the file.
    void startThroughCommandInterpreter(const std::string& file) {
        const std::string command = windowsPath(program) + " < " + windowsPath(file);
        ASSERT_TRUE(PseudoTerminal::start([&command] {
            setenv("LC_ALL", "C.UTF-8", 1);
            execlp("wine", "wine", "cmd", "/c", command.c_str(), static_cast<char*>(nullptr));
        }));
    }

    // The path on Wine's drive Z:, which is the Unix root.
    static std::string windowsPath(const std::string& unixPath) {
        std::string path = "Z:" + unixPath;
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return path;
    }

    // True once Wine has put the terminal into raw mode for the console's
    // input: keys typed before that are cooked by the terminal (Enter
    // arrives as a line feed) and do not reach the console as typed.
    bool consoleReady() { return waitForModeWithout(ICANON); }

    // Started, at the count prompt, with the console ready for keys.
    void startAtCountPrompt() {
        start();
        ASSERT_TRUE(waitFor(countPrompt)) << seen;
        ASSERT_TRUE(consoleReady());
    }

    // Reads what the program shows until text appears after the first
    // `from` bytes shown; false on time-out.
    bool waitForAfter(const std::string& text, std::size_t from) {
        const auto deadline = Clock::now() + patience;
        while (seen.find(text, from) == std::string::npos && Clock::now() < deadline) drain(std::chrono::milliseconds(50));
        return seen.find(text, from) != std::string::npos;
    }
};

TEST(WindowsConsole, TypedSessionShowsUnicodeTextClearsAndWaitsForOneKey) {
    ProgramUnderWine c;
    c.start();
    // Readable on the terminal, so written as Unicode, not as GBK bytes.
    ASSERT_TRUE(c.waitFor(firstLine(banner))) << c.seen;
    ASSERT_TRUE(c.waitFor(countPrompt)) << c.seen;
    ASSERT_TRUE(c.consoleReady());
    ASSERT_TRUE(c.type("2\r"));
    ASSERT_TRUE(c.waitFor("每个算式共需输入3个数字：")) << c.seen;
    ASSERT_TRUE(c.waitFor(firstLine(equationPrompt(1)))) << c.seen;
    ASSERT_TRUE(c.type("1 1 3\r"));
    ASSERT_TRUE(c.waitFor(firstLine(equationPrompt(2)))) << c.seen;
    const std::size_t beforeResults = c.seen.size();
    // An extra Enter after the last number must not count as the key.
    ASSERT_TRUE(c.type("1 -1 1\r\r"));
    ASSERT_TRUE(c.waitFor("|1.00")) << c.seen;
    const std::string screen = c.seen.substr(beforeResults);
    // The clear went through the console, which homes the cursor to redraw
    // the blanked screen before the results; no form feed on a console.
    const std::size_t heading = screen.find(resultHeading);
    ASSERT_NE(heading, std::string::npos) << screen;
    EXPECT_NE(screen.rfind("\x1b[H", heading), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\f'), std::string::npos) << screen;
    EXPECT_NE(screen.find("|2.00"), std::string::npos) << screen;
    EXPECT_TRUE(c.stillRunningAfter(std::chrono::milliseconds(500))) << "the wait did not hold";
    const std::size_t shown = c.seen.size();
    ASSERT_TRUE(c.type("q"));
    EXPECT_TRUE(exitedWithZero(c.finish()));
    // The table ends with a line feed of its own, so none is added.
    EXPECT_EQ(c.seen.find('\n', shown), std::string::npos) << c.seen.substr(shown);
}

// "错误" has no line feed of its own: the console gets one, so the hint
// while the key is awaited, and after it the command interpreter's prompt,
// start on a fresh line. (That the key takes the hint away again is seen
// in a real console window: scripts/test-console-window.)
TEST(WindowsConsole, EndsOnAFreshLineAfterAnOutcomeWithoutLineFeed) {
    ProgramUnderWine c;
    c.startAtCountPrompt();
    ASSERT_TRUE(c.type("1 0 5\r"));
    ASSERT_TRUE(c.waitFor(zeroLastPivot)) << c.seen;
    ASSERT_TRUE(c.waitFor(keyHint)) << c.seen;
    const std::size_t outcome = c.seen.rfind(zeroLastPivot);
    EXPECT_NE(c.seen.find('\n', outcome), std::string::npos) << "no line feed after the outcome";
    EXPECT_GT(c.seen.rfind(keyHint), c.seen.find('\n', outcome)) << "the hint is not on a line of its own";
    EXPECT_TRUE(c.stillRunningAfter(std::chrono::milliseconds(500))) << "the wait did not hold";
    ASSERT_TRUE(c.type("q"));
    EXPECT_TRUE(exitedWithZero(c.finish()));
}

// A system in a file of the test's own, removed with it.
struct SystemFile {
    std::string path;
    explicit SystemFile(const std::string& text) {
        char name[] = "/tmp/nalvex-system.XXXXXX";
        const int file = mkstemp(name);
        if (file < 0) return;
        path = name;
        const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(file);
        if (!written) path.clear();
    }
    ~SystemFile() {
        if (!path.empty()) unlink(path.c_str());
    }
};

// Under Wine at a Unix terminal the console reads its keys from the
// process's standard input, so `wine nalvex.exe < file` has no keyboard for
// the closing key. What docs/testing.md offers instead: the command interpreter
// redirects, and the console keeps the terminal's keyboard.
TEST(WindowsConsole, InputRedirectedByTheCommandInterpreterKeepsTheKeyWait) {
    const SystemFile system("2\n1 1 3\n1 -1 1\n");
    ASSERT_FALSE(system.path.empty());
    ProgramUnderWine c;
    c.startThroughCommandInterpreter(system.path);
    ASSERT_TRUE(c.waitFor("|1.00")) << c.seen;
    ASSERT_TRUE(c.consoleReady());
    EXPECT_NE(c.seen.find("|2.00"), std::string::npos) << c.seen;
    EXPECT_TRUE(c.stillRunningAfter(std::chrono::milliseconds(500))) << "the wait did not hold";
    ASSERT_TRUE(c.type("q"));
    EXPECT_TRUE(exitedWithZero(c.finish()));
}

// A refused number at the console: the rest of the line and what was
// pasted with it are dropped and the same equation is asked again; the
// equation before it is kept.
TEST(WindowsConsole, ARefusedNumberAsksTheSameEquationAgain) {
    ProgramUnderWine c;
    c.startAtCountPrompt();
    ASSERT_TRUE(c.type("2\r"));
    ASSERT_TRUE(c.waitFor(firstLine(equationPrompt(1)))) << c.seen;
    ASSERT_TRUE(c.type("1 1 3\r"));
    ASSERT_TRUE(c.waitFor(firstLine(equationPrompt(2)))) << c.seen;
    // Kept, "9 9 9" would answer equation 2 again and the answer would be
    // another.
    ASSERT_TRUE(c.type("1 x 1 -1\r9 9 9\r"));
    const std::string refusal = "第2个方程的第2个数字无效：x";
    ASSERT_TRUE(c.waitFor(refusal)) << c.seen;
    const std::size_t refused = c.seen.find(refusal);
    ASSERT_TRUE(c.waitForAfter(firstLine(equationPrompt(2)), refused)) << c.seen.substr(refused);
    EXPECT_TRUE(c.stillRunningAfter(std::chrono::milliseconds(1000))) << "the run ended at the refusal";
    EXPECT_EQ(c.seen.find(resultHeading, refused), std::string::npos) << "what was pasted after the typo was kept";
    ASSERT_TRUE(c.type("1 -1 1\r"));
    ASSERT_TRUE(c.waitFor("|1.00")) << c.seen;
    EXPECT_NE(c.seen.find("|2.00", refused), std::string::npos) << c.seen.substr(refused);
    // A key typed before the wait begins is dropped with what was typed ahead.
    EXPECT_TRUE(c.stillRunningAfter(std::chrono::milliseconds(500))) << "the wait did not hold";
    ASSERT_TRUE(c.type("q"));
    EXPECT_TRUE(exitedWithZero(c.finish()));
}

// A refused count at the console is asked again, after its refusal.
TEST(WindowsConsole, ARefusedCountIsAskedAgain) {
    ProgramUnderWine c;
    c.startAtCountPrompt();
    ASSERT_TRUE(c.type("0\r"));
    const std::string refusal = firstLine(zeroCount.substr(1));
    ASSERT_TRUE(c.waitFor(refusal)) << c.seen;
    ASSERT_TRUE(c.waitForAfter(countPrompt, c.seen.find(refusal))) << c.seen;
    ASSERT_TRUE(c.type("1 4 2\r"));
    ASSERT_TRUE(c.waitFor("|0.50")) << c.seen;
    EXPECT_TRUE(c.stillRunningAfter(std::chrono::milliseconds(500))) << "the wait did not hold";
    ASSERT_TRUE(c.type("q"));
    EXPECT_TRUE(exitedWithZero(c.finish()));
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s path/to/nalvex.exe\n", argv[0]);
        return 2;
    }
    program = argv[1];
    return RUN_ALL_TESTS();
}
