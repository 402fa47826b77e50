// Runs nalvex.exe under Wine on a pseudo-terminal that this test creates and
// plays the part of. With all three standard streams on it, Wine gives the
// program a console, so this is the console path of the Windows build: texts
// written as Unicode, the clear through the console API, the closing key
// read from the console keyboard. Built for Linux; the Windows executable is
// the argument. Usage: nalvex_console_tests path/to/nalvex.exe

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Wine needs a moment to set up the console; a loaded machine longer.
constexpr auto patience = std::chrono::seconds(30);

const char* program = nullptr;

struct Console {
    pid_t pid = -1;
    int master = -1;
    std::string seen;  // everything shown on the terminal so far

    ~Console() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }

    void start() {
        winsize size{24, 80, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Wine shows the console on the terminal in the locale's encoding.
            setenv("LC_ALL", "C.UTF-8", 1);
            execlp("wine", "wine", program, static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // Reads what is shown until text appears; false on time-out or when the
    // program has gone without showing it.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = patience) {
        const auto deadline = Clock::now() + limit;
        while (seen.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
            char bytes[4096];
            const ssize_t got = read(master, bytes, sizeof bytes);
            if (got <= 0) return seen.find(text) != std::string::npos;
            seen.append(bytes, static_cast<std::size_t>(got));
        }
        return true;
    }

    // True once Wine has put the terminal into raw mode for the console's
    // input: keys typed before that are cooked by the terminal (Enter
    // arrives as a line feed) and do not reach the console as typed.
    bool consoleReady() {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            termios mode{};
            if (tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON) == 0) return true;
            waitFor("\x01never", std::chrono::milliseconds(10));
        }
        return false;
    }

    void type(const std::string& keys) const {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Waits for the program to end and returns its wait status, -1 if it
    // does not end in time.
    int finish(std::chrono::milliseconds limit = patience) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            waitFor("\x01never", std::chrono::milliseconds(20));  // keep draining the output
            int status = -1;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
        }
        return -1;
    }

    // True when the program is still running after the given time.
    bool stillRunningAfter(std::chrono::milliseconds time) {
        waitFor("\x01never", time);
        return waitpid(pid, nullptr, WNOHANG) == 0;
    }
};

bool exitedWithZero(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

TEST(WindowsConsole, TypedSessionShowsUnicodeTextClearsAndWaitsForOneKey) {
    Console c;
    c.start();
    // Readable on the terminal, so written as Unicode, not as GBK bytes.
    ASSERT_TRUE(c.waitFor("Nalvex解方程组V2.0测试版")) << c.seen;
    ASSERT_TRUE(c.waitFor("未知数个数：")) << c.seen;
    ASSERT_TRUE(c.consoleReady());
    c.type("2\r");
    ASSERT_TRUE(c.waitFor("每个算式共需输入3个数字：")) << c.seen;
    ASSERT_TRUE(c.waitFor("第1个方程：")) << c.seen;
    c.type("1 1 3\r");
    ASSERT_TRUE(c.waitFor("第2个方程：")) << c.seen;
    const std::size_t beforeResults = c.seen.size();
    // An extra Enter after the last number must not count as the key.
    c.type("1 -1 1\r\r");
    ASSERT_TRUE(c.waitFor("|1.00")) << c.seen;
    const std::string screen = c.seen.substr(beforeResults);
    // The clear went through the console, which homes the cursor to redraw
    // the blanked screen before the results; no form feed on a console.
    const std::size_t heading = screen.find("计算结果");
    ASSERT_NE(heading, std::string::npos) << screen;
    EXPECT_NE(screen.rfind("\x1b[H", heading), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\f'), std::string::npos) << screen;
    EXPECT_NE(screen.find("|2.00"), std::string::npos) << screen;
    EXPECT_TRUE(c.stillRunningAfter(std::chrono::milliseconds(500))) << "the wait did not hold";
    c.type("q");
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
