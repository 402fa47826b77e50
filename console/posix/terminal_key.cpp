#include "terminal_key.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What a signal handler needs to put the terminal back. Set before the
// handlers are installed and cleared after they are removed.
int terminalFd = -1;
termios savedMode;

constexpr int restoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int signalCount = sizeof restoringSignals / sizeof restoringSignals[0];

struct SavedHandlers {
    struct sigaction previous[signalCount];
    bool installed[signalCount];
};

void restoreAndDie(int signal) {
    if (terminalFd >= 0) tcsetattr(terminalFd, TCSANOW, &savedMode);
    // Die of the signal as the process would have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void installHandlers(SavedHandlers& saved) {
    struct sigaction handler {};
    handler.sa_handler = restoreAndDie;
    sigemptyset(&handler.sa_mask);
    for (int s : restoringSignals) sigaddset(&handler.sa_mask, s);
    for (int i = 0; i < signalCount; ++i) {
        saved.installed[i] = false;
        if (sigaction(restoringSignals[i], nullptr, &saved.previous[i]) != 0) continue;
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (saved.previous[i].sa_handler == SIG_IGN) continue;
        saved.installed[i] = sigaction(restoringSignals[i], &handler, nullptr) == 0;
    }
}

void removeHandlers(const SavedHandlers& saved) {
    for (int i = 0; i < signalCount; ++i) {
        if (saved.installed[i]) sigaction(restoringSignals[i], &saved.previous[i], nullptr);
    }
}

// Reads and drops whatever else the key sent (an arrow key or a function key
// is an escape sequence of several bytes), waiting briefly for stragglers.
void discardRestOfKey(int fd) {
    char bytes[64];
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, 30) > 0 && (ready.revents & POLLIN) != 0) {
        if (read(fd, bytes, sizeof bytes) <= 0) break;
    }
}

}  // namespace

void waitForTerminalKey() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    termios mode;
    if (tcgetattr(fd, &mode) != 0) {
        close(fd);
        return;
    }
    savedMode = mode;
    terminalFd = fd;
    SavedHandlers handlers;
    installHandlers(handlers);

    termios raw = mode;
    // No line editing, no echo, and Ctrl-C, Ctrl-\ and Ctrl-Z are keys like
    // any other, as are Ctrl-S and Ctrl-Q.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSAFLUSH also drops what was typed ahead, so the wait is for a new key.
    if (tcsetattr(fd, TCSAFLUSH, &raw) == 0) {
        char key;
        while (read(fd, &key, 1) < 0 && errno == EINTR) {
        }
        discardRestOfKey(fd);
        tcsetattr(fd, TCSAFLUSH, &mode);
    }

    removeHandlers(handlers);
    terminalFd = -1;
    close(fd);
}
