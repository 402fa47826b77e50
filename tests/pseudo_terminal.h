#pragma once

// A pseudo-terminal that a test creates and plays the part of: it starts a
// program on it, reads what the program shows and types keys. Shared by the
// end-to-end tests of the Linux program and of the Windows one under Wine.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

struct PseudoTerminal {
    using Clock = std::chrono::steady_clock;

    pid_t pid = -1;
    int master = -1;
    std::string seen;  // everything shown on the terminal so far
    std::chrono::milliseconds patience{10000};

    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    ~PseudoTerminal() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }

    // Forks onto a new 80x24 terminal; in the child, runs inChild, which must
    // exec the program (the child exits with 127 if it returns). The child is
    // held back until beforeProgram has run in the parent, so that can look
    // at the terminal before the program touches it. False when no terminal
    // could be had.
    template <typename InChild, typename BeforeProgram>
    bool start(InChild inChild, BeforeProgram beforeProgram) {
        int gate[2];
        if (pipe(gate) != 0) return false;
        winsize size{24, 80, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid < 0) {
            close(gate[0]);
            close(gate[1]);
            return false;
        }
        if (pid == 0) {
            close(gate[1]);
            char go;
            if (read(gate[0], &go, 1) != 1) _exit(126);
            close(gate[0]);
            inChild();
            _exit(127);
        }
        close(gate[0]);
        beforeProgram();
        const bool released = write(gate[1], "g", 1) == 1;
        close(gate[1]);
        return released;
    }

    template <typename InChild>
    bool start(InChild inChild) {
        return start(inChild, [] {});
    }

    // Reads what the program shows until text appears; false on time-out or
    // when the program has gone without showing it.
    bool waitFor(const std::string& text) { return waitFor(text, patience); }
    bool waitFor(const std::string& text, std::chrono::milliseconds limit) {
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

    // Collects what the program shows for a while.
    void drain(std::chrono::milliseconds time) { waitFor(std::string(1, '\x01') + "never shown", time); }

    bool type(const std::string& keys) const {
        return write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }

    // Waits until the terminal's local mode has none of the given flags set
    // (the program has switched off line editing or echo); false on time-out.
    bool waitForModeWithout(tcflag_t localFlags) {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            termios mode{};
            if (tcgetattr(master, &mode) == 0 && (mode.c_lflag & localFlags) == 0) return true;
            drain(std::chrono::milliseconds(10));
        }
        return false;
    }

    // True when the program is still running after the given time.
    bool stillRunningAfter(std::chrono::milliseconds time) {
        drain(time);
        return waitpid(pid, nullptr, WNOHANG) == 0;
    }

    // Waits for the program to end, reading what it shows meanwhile, and
    // returns its wait status; -1 when it does not end in time.
    int finish() {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            drain(std::chrono::milliseconds(20));
            int status = -1;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
        }
        return -1;
    }
};

inline bool exitedWithZero(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
