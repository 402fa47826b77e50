#include "console/posix/terminal_key.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What the signal handlers need: the terminal, the mode to put back and the
// key-wait mode to go back into after a stop. Set before the handlers are
// installed and cleared after they are removed; inKeyMode changes only with
// the handled signals blocked, so a handler sees it agree with the terminal.
int terminalFd = -1;
termios savedMode;
termios keyMode;
volatile sig_atomic_t inKeyMode = 0;

// The signals that end the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT): the
// mode is put back first. Job control: a stop puts the mode back for the
// shell, a continue takes the terminal back into the key-wait mode (the
// shell may have reset it while we were stopped, also after a SIGSTOP,
// which cannot be caught).
constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
constexpr int signalCount = sizeof handledSignals / sizeof handledSignals[0];

// How long to wait for the next byte of a key that sends several. An escape
// sequence (arrow and function keys) may arrive in pieces over a slow link,
// so after an ESC each further byte is waited for a good while; any other
// key's bytes are all there at once, and only they are taken.
constexpr int escapeGapMs = 100;
constexpr int keyGapMs = 30;

// The hint shown during the wait, for a terminating signal to take away
// too. Set before the handlers are installed and cleared after they are
// removed; hintShown says whether it may be on the screen now. It is set
// before the hint is shown and cleared after it is taken away, since taking
// it away once more does no harm and leaving it would.
const KeyWaitHint* waitHint = nullptr;
volatile sig_atomic_t hintShown = 0;

void showHint() {
    if (waitHint == nullptr) return;
    hintShown = 1;
    waitHint->show();
}

void removeHint() {
    if (waitHint == nullptr || !hintShown) return;
    waitHint->remove();
    hintShown = 0;
}

struct SavedHandlers {
    struct sigaction previous[signalCount];
    bool installed[signalCount];
};

sigset_t handledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : handledSignals) sigaddset(&set, s);
    return set;
}

// The mode is ours to change only while our process group has the terminal:
// in the background the mode belongs to whoever is in front, and changing it
// would stop us with SIGTTOU.
bool inForeground() { return tcgetpgrp(terminalFd) == getpgrp(); }

void setModeIfOurs(const termios& mode) {
    if (terminalFd >= 0 && inKeyMode && inForeground()) tcsetattr(terminalFd, TCSANOW, &mode);
}

void setDefaultAction(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void restoreAndDie(int signal) {
    removeHint();
    setModeIfOurs(savedMode);
    // Die of the signal as the process would have without us: raised while
    // blocked, it arrives when this handler returns and the mask is undone.
    setDefaultAction(signal);
    raise(signal);
}

void onContinue(int) {
    const int savedErrno = errno;
    setModeIfOurs(keyMode);
    errno = savedErrno;
}

void installHandler(int signal);

void onStop(int) {
    const int savedErrno = errno;
    setModeIfOurs(savedMode);
    // Stop as the process would have without us. The signal is blocked in
    // this handler; it takes effect when unblocked, and the call returns once
    // we are continued (or at once in an orphaned process group, where the
    // system does not stop us).
    setDefaultAction(SIGTSTP);
    raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    installHandler(SIGTSTP);
    // Back to waiting; SIGCONT, blocked here, does the same once we return.
    setModeIfOurs(keyMode);
    errno = savedErrno;
}

void installHandler(int signal) {
    struct sigaction handler {};
    handler.sa_handler = signal == SIGTSTP ? onStop : signal == SIGCONT ? onContinue : restoreAndDie;
    // One handler at a time, and the key read goes on after a stop.
    handler.sa_mask = handledSet();
    handler.sa_flags = SA_RESTART;
    sigaction(signal, &handler, nullptr);
}

void installHandlers(SavedHandlers& saved) {
    for (int i = 0; i < signalCount; ++i) {
        const int signal = handledSignals[i];
        saved.installed[i] = false;
        if (sigaction(signal, nullptr, &saved.previous[i]) != 0) continue;
        // A signal the caller chose to ignore (nohup) stays ignored. An
        // ignored SIGCONT still continues the process, so it is handled.
        if (saved.previous[i].sa_handler == SIG_IGN && signal != SIGCONT) continue;
        installHandler(signal);
        saved.installed[i] = true;
    }
}

void removeHandlers(const SavedHandlers& saved) {
    for (int i = 0; i < signalCount; ++i) {
        if (saved.installed[i]) sigaction(handledSignals[i], &saved.previous[i], nullptr);
    }
}

// Sets the mode and records whether the terminal is in the key-wait mode,
// with the handlers held off so that they never see the two disagree.
bool switchMode(int fd, const termios& mode, int action, bool entering) {
    const sigset_t handled = handledSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    if (!entering) inKeyMode = 0;
    int result;
    while ((result = tcsetattr(fd, action, &mode)) != 0 && errno == EINTR) {
    }
    if (entering) inKeyMode = result == 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return result == 0;
}

// Reads and drops whatever else the key sent (an arrow key or a function key
// is an escape sequence of several bytes): after an ESC until no byte has
// come for escapeGapMs, after any other key what follows within keyGapMs.
void discardRestOfKey(int fd, char first) {
    const int gap = first == '\x1b' ? escapeGapMs : keyGapMs;
    char bytes[64];
    pollfd ready{fd, POLLIN, 0};
    for (;;) {
        const int events = poll(&ready, 1, gap);
        if (events < 0 && errno == EINTR) continue;  // a stop: wait afresh
        if (events <= 0 || (ready.revents & POLLIN) == 0) return;
        const ssize_t got = read(fd, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
    }
}

}  // namespace

void waitForTerminalKey(const KeyWaitHint* hint) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    termios mode;
    if (tcgetattr(fd, &mode) != 0) {
        close(fd);
        return;
    }
    termios raw = mode;
    // No line editing, no echo, and Ctrl-C, Ctrl-\ and Ctrl-Z are keys like
    // any other, as are Ctrl-S and Ctrl-Q.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    savedMode = mode;
    keyMode = raw;
    terminalFd = fd;
    waitHint = hint;
    SavedHandlers handlers;
    installHandlers(handlers);

    // TCSAFLUSH also drops what was typed ahead, so the wait is for a new key.
    if (switchMode(fd, raw, TCSAFLUSH, true)) {
        showHint();
        char key = 0;
        ssize_t got;
        while ((got = read(fd, &key, 1)) < 0 && errno == EINTR) {
        }
        if (got == 1) discardRestOfKey(fd, key);
        removeHint();
        switchMode(fd, mode, TCSAFLUSH, false);
    }

    removeHandlers(handlers);
    waitHint = nullptr;
    terminalFd = -1;
    close(fd);
}
