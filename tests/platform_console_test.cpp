// The console behaviour every platform shares (platform/console.h), over a
// platform table of the test's own: what reaches the platform's output for each kind of output (a
// terminal or console window, a dumb terminal, a file), and nothing more
// once the output has gone.

#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A platform whose output is a string: the clear shows as "[clear]"; after
// writesThatSucceed writes every further one fails. Each key wait records
// in keys the output it came after and the hint it was given.
struct FakePlatform {
    ConsoleTraits traits;
    std::string output;
    std::string keys;
    int writes = 0;
    int clears = 0;
    int writesThatSucceed = 1000;
    int drops = 0;
    int reports = 0;  // of output that failed
    bool clearFails = false;
};

int keyWaits = 0;

FakePlatform& self(void* state) { return *static_cast<FakePlatform*>(state); }

ConsoleTraits openFake(void* state) { return self(state).traits; }

bool writeOutput(void* state, const char* bytes, std::size_t size) {
    FakePlatform& platform = self(state);
    if (++platform.writes > platform.writesThatSucceed) return false;
    platform.output.append(bytes, size);
    return true;
}

bool clearScreen(void* state) {
    ++self(state).clears;
    if (self(state).clearFails) return false;
    self(state).output += "[clear]";
    return true;
}

void countReport(void* state) { ++self(state).reports; }

void waitForKey(void* state, const char* hint) {
    ++keyWaits;
    self(state).keys += self(state).output + "[key:" + (hint != nullptr ? hint : "none") + "]";
}

void countDrop(void* state) { ++self(state).drops; }

// The fake's table: only what the console needs, no other method.
Platform fakeTable(FakePlatform& fake) {
    Platform table;
    table.state = &fake;
    table.openConsole = openFake;
    table.writeOutput = writeOutput;
    table.clearScreen = clearScreen;
    table.waitForKey = waitForKey;
    table.reportWriteError = countReport;
    return table;
}

struct Kind {
    bool interactive;
    bool clears;
};

// The dialogue's last screen on the platform: a text, the clear, the
// outcome, the key. Returns the encoding the console asks for; failed is
// set to whether the console then tells of output that failed.
TextEncoding showLastScreen(const Kind& kind, const char* outcome, FakePlatform& fake, bool* failed = nullptr) {
    fake.traits = ConsoleTraits{.outputInteractive = kind.interactive,
                                .screenClears = kind.clears,
                                .interactiveEncoding = TextEncoding::Utf8};
    const Platform table = fakeTable(fake);
    Console console;
    openConsole(console, table);
    keyWaits = 0;
    consoleWrite(console, "1 2 3\n", 6);
    consoleClear(console);
    consoleWrite(console, outcome, std::strlen(outcome));
    consoleWaitForKey(console, "hint");
    EXPECT_EQ(keyWaits, 1);
    if (failed != nullptr) *failed = consoleOutputFailed(console);
    return console.encoding;
}

TEST(PlatformConsole, ClearsAndEndsOnAFreshLineOnlyWhereTheOutputIsInteractive) {
    struct Case {
        Kind kind;
        const char* outcome;
        const char* expected;
        TextEncoding encoding;
    };
    const Case cases[] = {
        // A terminal or console window: the platform's clear, and a line
        // feed where the outcome has none of its own, before the key wait,
        // which shows the hint.
        {{true, true}, "无解", "1 2 3\n[clear]无解\n[key:hint]", TextEncoding::Utf8},
        {{true, true}, "|1.00\n", "1 2 3\n[clear]|1.00\n[key:hint]", TextEncoding::Utf8},
        // A terminal that takes no escape sequences: a form feed instead,
        // and no hint, which could not be taken away again.
        {{true, false}, "错误", "1 2 3\n\f错误\n[key:none]", TextEncoding::Utf8},
        // A file or pipe: the form feed, the bytes exactly, GBK, no hint.
        {{false, false}, "无解", "1 2 3\n\f无解[key:none]", TextEncoding::Gbk},
        {{false, false}, "|1.00\n", "1 2 3\n\f|1.00\n[key:none]", TextEncoding::Gbk},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        EXPECT_EQ(showLastScreen(c.kind, c.outcome, fake), c.encoding) << c.expected;
        EXPECT_EQ(fake.keys, c.expected);
    }
}

// After the first write that fails nothing more goes to the platform: no
// write, no clear, no line feed after the key.
TEST(PlatformConsole, NothingReachesAnOutputThatHasGone) {
    for (const Kind kind : {Kind{true, true}, Kind{true, false}, Kind{false, false}}) {
        FakePlatform fake;
        fake.writesThatSucceed = 0;
        showLastScreen(kind, "无解", fake);
        EXPECT_EQ(fake.output, "");
        EXPECT_EQ(fake.writes, 1);
        EXPECT_EQ(fake.clears, 0);
        EXPECT_EQ(fake.keys, "[key:none]") << "a hint on a screen that takes no output";
    }
}

// Only typing can be dropped: at a file or a pipe every byte is input, and
// the platform's drop is not called even when the dialogue asks for one.
TEST(PlatformConsole, DropsTypedInputOnlyWhereTheInputIsInteractive) {
    for (const bool interactive : {true, false}) {
        FakePlatform fake;
        fake.traits.inputInteractive = interactive;
        Platform table = fakeTable(fake);
        table.dropTypedAhead = countDrop;
        Console console;
        openConsole(console, table);
        EXPECT_EQ(console.inputInteractive, interactive);
        consoleDropTypedAhead(console);
        EXPECT_EQ(fake.drops, interactive ? 1 : 0) << (interactive ? "interactive" : "redirected");
    }
}

// Whichever write fails, or the clear, the console tells of it from then
// on, and has the platform report it once; the line feed before the key
// counts as output like any other. Output that all went out is no failure.
TEST(PlatformConsole, ToldOfOutputThatFailedWhereverItFailed) {
    const Kind terminal{true, true};
    const Kind dumbTerminal{true, false};
    const Kind file{false, false};
    const struct {
        const char* name;
        Kind kind;
        int writesThatSucceed;
        bool clearFails;
        bool failed;
    } cases[] = {
        {"all written to a file", file, 1000, false, false},
        {"all written to a terminal", terminal, 1000, false, false},
        {"the first text", file, 0, false, true},
        {"the form feed of the clear", file, 1, false, true},
        {"the terminal's clear", terminal, 1000, true, true},
        {"the outcome", terminal, 1, false, true},
        {"the line feed before the key", dumbTerminal, 3, false, true},
        {"the line feed before the key at a terminal", terminal, 2, false, true},
    };
    for (const auto& c : cases) {
        FakePlatform fake;
        fake.writesThatSucceed = c.writesThatSucceed;
        fake.clearFails = c.clearFails;
        bool failed = false;
        showLastScreen(c.kind, "无解", fake, &failed);
        EXPECT_EQ(failed, c.failed) << c.name;
        EXPECT_EQ(fake.reports, c.failed ? 1 : 0) << c.name;
    }
}

// The methods the platform does not have are none of the console's.
TEST(PlatformConsole, LeavesOutTheMethodsThePlatformHasNot) {
    FakePlatform fake;
    fake.traits.inputInteractive = true;
    const Platform table = fakeTable(fake);
    Console console;
    openConsole(console, table);
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    EXPECT_FALSE(consoleAvailableMemory(console, size));
    EXPECT_FALSE(consoleInputFile(console, size, position));
    consoleDropTypedAhead(console);  // no method, and no call through a null pointer
}

}  // namespace
