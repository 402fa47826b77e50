// The system's console against the system calls' hard cases, put into its
// system-call table in-process: reads and writes interrupted (EINTR), a
// descriptor made non-blocking by another process (EAGAIN), short writes,
// a reader gone (EPIPE) and a device that takes nothing, each as the
// console must meet it, and the one line on standard error that a failed
// output gets; on Windows the C runtime's reads and writes and the reads
// of a file at an offset.

#include "platform/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/windows/system_calls.h"
#else
#include "platform/posix/system_calls.h"

#include <termios.h>
#include <unistd.h>
#endif

namespace {

// What one call of the script does: fail with an errno, or take (or give)
// up to `bytes` bytes.
struct Step {
    int error = 0;
    std::size_t bytes = 0;
};

// The calls the test has scripted, and what the console did with them.
struct Script {
    std::deque<Step> reads;
    std::deque<Step> writes;
    std::deque<Step> preads;
    std::string input;   // what a read that succeeds gives, from its start
    std::string output;  // what the writes to standard output took
    std::string errors;  // what the writes to standard error took
    std::string polls;   // "in" or "out" for each poll, in order
    int flushes = 0;     // tcflush of the input queue
    int seeks = 0;
};

Script script;

Step next(std::deque<Step>& steps) {
    if (steps.empty()) return Step{0, SIZE_MAX};
    const Step step = steps.front();
    steps.pop_front();
    return step;
}

#ifdef _WIN32

constexpr int standardInput = 0;
constexpr int standardOutput = 1;
constexpr int standardError = 2;

int fakeRead(int fd, void* buffer, unsigned int count) {
    EXPECT_EQ(fd, standardInput);
    const Step step = next(script.reads);
    if (step.error != 0) {
        errno = step.error;
        return -1;
    }
    const std::size_t size = std::min({std::size_t{count}, step.bytes, script.input.size()});
    std::memcpy(buffer, script.input.data(), size);
    script.input.erase(0, size);
    return static_cast<int>(size);
}

int fakeWrite(int fd, const void* buffer, unsigned int count) {
    if (fd == standardError) {
        script.errors.append(static_cast<const char*>(buffer), count);
        return static_cast<int>(count);
    }
    EXPECT_EQ(fd, standardOutput);
    const Step step = next(script.writes);
    if (step.error != 0) {
        errno = step.error;
        return -1;
    }
    const std::size_t size = std::min(std::size_t{count}, step.bytes);
    script.output.append(static_cast<const char*>(buffer), size);
    return static_cast<int>(size);
}

// Reads at the offset the call gives, done at once.
BOOL WINAPI fakeReadFile(HANDLE, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED at) {
    const Step step = next(script.preads);
    if (step.error != 0) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    const std::size_t from = at != nullptr ? at->Offset : 0;
    const std::size_t size =
        from >= script.input.size() ? 0 : std::min({std::size_t{count}, step.bytes, script.input.size() - from});
    if (size != 0) std::memcpy(buffer, script.input.data() + from, size);
    *got = static_cast<DWORD>(size);
    return TRUE;
}

BOOL WINAPI fakeFlush(HANDLE) {
    ++script.flushes;
    return TRUE;
}

struct FakeCalls {
    FakeCalls() {
        script = Script{};
        systemCalls = systemCallsOfTheSystem;
        systemCalls.read = fakeRead;
        systemCalls.write = fakeWrite;
        systemCalls.readFile = fakeReadFile;
        systemCalls.flushConsoleInput = fakeFlush;
    }
    ~FakeCalls() { systemCalls = systemCallsOfTheSystem; }
    FakeCalls(const FakeCalls&) = delete;
    FakeCalls& operator=(const FakeCalls&) = delete;
};

#else

ssize_t fakeRead(int fd, void* buffer, std::size_t count) {
    EXPECT_EQ(fd, STDIN_FILENO);
    const Step step = next(script.reads);
    if (step.error != 0) {
        errno = step.error;
        return -1;
    }
    const std::size_t size = std::min({count, step.bytes, script.input.size()});
    std::memcpy(buffer, script.input.data(), size);
    script.input.erase(0, size);
    return static_cast<ssize_t>(size);
}

ssize_t fakeWrite(int fd, const void* buffer, std::size_t count) {
    if (fd == STDERR_FILENO) {
        script.errors.append(static_cast<const char*>(buffer), count);
        return static_cast<ssize_t>(count);
    }
    EXPECT_EQ(fd, STDOUT_FILENO);
    const Step step = next(script.writes);
    if (step.error != 0) {
        errno = step.error;
        return -1;
    }
    const std::size_t size = std::min(count, step.bytes);
    script.output.append(static_cast<const char*>(buffer), size);
    return static_cast<ssize_t>(size);
}

ssize_t fakePread(int fd, void* buffer, std::size_t count, off_t offset) {
    EXPECT_EQ(fd, STDIN_FILENO);
    const Step step = next(script.preads);
    if (step.error != 0) {
        errno = step.error;
        return -1;
    }
    const auto from = static_cast<std::size_t>(offset);
    if (from >= script.input.size()) return 0;
    const std::size_t size = std::min({count, step.bytes, script.input.size() - from});
    std::memcpy(buffer, script.input.data() + from, size);
    return static_cast<ssize_t>(size);
}

int fakePoll(pollfd* fds, nfds_t count, int) {
    EXPECT_EQ(count, 1u);
    script.polls += fds[0].events == POLLIN ? "in " : fds[0].events == POLLOUT ? "out " : "other ";
    fds[0].revents = fds[0].events;
    return 1;
}

// Standard input that cannot seek: a pipe.
off_t fakeLseek(int fd, off_t, int) {
    EXPECT_EQ(fd, STDIN_FILENO);
    ++script.seeks;
    errno = ESPIPE;
    return -1;
}

int fakeTcflush(int fd, int queue) {
    EXPECT_EQ(fd, STDIN_FILENO);
    EXPECT_EQ(queue, TCIFLUSH);
    ++script.flushes;
    return 0;
}

// The fake calls in the table for the test's length, the system's after.
struct FakeCalls {
    FakeCalls() {
        script = Script{};
        systemCalls = SystemCalls{fakeRead, fakeWrite, fakePread, fakePoll, fakeLseek, fakeTcflush};
    }
    ~FakeCalls() { systemCalls = systemCallsOfTheSystem; }
    FakeCalls(const FakeCalls&) = delete;
    FakeCalls& operator=(const FakeCalls&) = delete;
};

#endif

std::string readAll(std::size_t capacity = 64) {
    std::string got;
    char buffer[64];
    for (;;) {
        const std::size_t size = systemPlatform.readInput(systemPlatform.state, buffer, capacity);
        if (size == 0) return got;
        got.append(buffer, size);
    }
}

#ifndef _WIN32
TEST(SystemCalls, AnInterruptedReadIsMadeAgain) {
    const FakeCalls fake;
    script.input = "2\n1 1 3\n";
    script.reads = {{EINTR, 0}, {EINTR, 0}, {0, 3}, {EINTR, 0}};
    EXPECT_EQ(readAll(), "2\n1 1 3\n");
    EXPECT_EQ(script.polls, "");
}

// Another process made standard input non-blocking: the read waits until
// there is input, and is not taken for its end.
TEST(SystemCalls, AReadThatWouldBlockWaitsForInput) {
    const FakeCalls fake;
    script.input = "5";
    script.reads = {{EAGAIN, 0}, {EWOULDBLOCK, 0}};
    EXPECT_EQ(readAll(), "5");
    EXPECT_EQ(script.polls, "in in ");
}

#endif

TEST(SystemCalls, AReadThatFailsEndsTheInput) {
    const FakeCalls fake;
    script.input = "1 2";
    script.reads = {{0, 2}, {EIO, 0}};
    EXPECT_EQ(readAll(), "1 ");
}

struct WriteCase {
    const char* name;
    std::deque<Step> writes;
    bool delivered;
    const char* output;  // what reached standard output
    const char* polls;
    const char* error;   // the line on standard error, after the prefix
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class Writes : public testing::TestWithParam<WriteCase> {};

// Through the console every platform has: what reaches the output, whether
// the console then tells of output that failed, and the line on standard
// error that says why, once however many texts come after.
TEST_P(Writes, DeliverEveryByteOrFailWithTheReason) {
    const FakeCalls fake;
    script.writes = GetParam().writes;
    Console console;
    openConsole(console, systemPlatform);
    consoleWrite(console, "第1个方程：\n", std::strlen("第1个方程：\n"));
    consoleWrite(console, "0 1\n", 4);
    EXPECT_EQ(script.output, GetParam().output);
    EXPECT_EQ(consoleOutputFailed(console), !GetParam().delivered);
    EXPECT_EQ(script.polls, GetParam().polls);
    const std::string line = std::string(GetParam().error).empty()
                                 ? std::string()
                                 : std::string(writeErrorPrefix) + GetParam().error + "\n";
    EXPECT_EQ(script.errors, line);
}

std::vector<WriteCase> writeCases() {
    std::vector<WriteCase> cases{
        WriteCase{"allAtOnce", {}, true, "第1个方程：\n0 1\n", "", ""},
        // A pipe, a signal, a file near its size limit: the rest goes in the
        // next write, never a character lost or split.
        WriteCase{"shortWrites", {{0, 1}, {0, 2}, {0, 5}, {0, 1}, {0, 1}}, true, "第1个方程：\n0 1\n", "", ""},
        // The reader went away: nothing more is written, and why is said once.
        WriteCase{"readerGone", {{0, 7}, {EPIPE, 0}}, false, "第1个", "", "Broken pipe"},
        WriteCase{"diskFull", {{ENOSPC, 0}}, false, "", "", "No space left on device"},
        // A device that takes nothing and says no error: trying again would
        // never end.
        WriteCase{"takesNothing", {{0, 0}}, false, "", "", "No space left on device"},
    };
#ifndef _WIN32
    cases.push_back(WriteCase{"interrupted", {{EINTR, 0}, {0, 4}, {EINTR, 0}}, true, "第1个方程：\n0 1\n", "", ""});
    cases.push_back(WriteCase{"wouldBlock", {{EAGAIN, 0}, {0, 3}, {EAGAIN, 0}}, true, "第1个方程：\n0 1\n", "out out ", ""});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Writes, testing::ValuesIn(writeCases()),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

#ifndef _WIN32
TEST(SystemCalls, AnInterruptedReadAtAnOffsetIsMadeAgain) {
    const FakeCalls fake;
    script.input = "0123456789";
    script.preads = {{EINTR, 0}, {0, 4}};
    char buffer[8];
    ASSERT_EQ(systemPlatform.readInputAt(systemPlatform.state, 3, buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    script.preads = {{EIO, 0}};
    EXPECT_EQ(systemPlatform.readInputAt(systemPlatform.state, 0, buffer, sizeof buffer), 0u);
}

#else
TEST(SystemCalls, AReadAtAnOffsetTakesTheFileThere) {
    const FakeCalls fake;
    script.input = "0123456789";
    script.preads = {{0, 4}};
    char buffer[8];
    ASSERT_EQ(systemPlatform.readInputAt(systemPlatform.state, 3, buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    script.preads = {{EIO, 0}};
    EXPECT_EQ(systemPlatform.readInputAt(systemPlatform.state, 0, buffer, sizeof buffer), 0u);
}
#endif

#ifndef _WIN32
TEST(SystemCalls, AnInputThatCannotSeekSaysSo) {
    const FakeCalls fake;
    EXPECT_FALSE(systemPlatform.seekInput(systemPlatform.state, 10));
    EXPECT_EQ(script.seeks, 1);
}

// The drop of typed input flushes the terminal's input queue, and only at
// an interactive input.
#endif

TEST(SystemCalls, TheDropFlushesTheInputQueue) {
    const FakeCalls fake;
    systemPlatform.dropTypedAhead(systemPlatform.state);
    EXPECT_EQ(script.flushes, 1);
}

}  // namespace
