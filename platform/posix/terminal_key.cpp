// The key wait at the controlling terminal: its mode, its signals, the key.

#include "platform/posix/terminal_key.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What the signal handlers need: the terminal and the mode the wait found
// it in. Set before the handlers are installed and cleared after they are
// removed; inKeyMode changes only with the handled signals blocked, so a
// handler sees it agree with the terminal. continues counts the SIGCONTs
// that arrived, so that a stop we asked for can be told from one the
// system discarded.
int terminalFd = -1;
termios foundMode;
volatile sig_atomic_t inKeyMode = 0;
volatile sig_atomic_t continues = 0;

// What the wait changes: no line editing, no echo, and Ctrl-C, Ctrl-\ and
// Ctrl-Z are keys like any other, as are Ctrl-S and Ctrl-Q; a read returns
// each byte. Of these it changes only what was not so already when it found
// the terminal, and puts back only that, leaving the rest of the mode to
// whoever changed it meanwhile. So two instances waiting on one terminal (a
// pipeline) leave it as the first found it, in whichever order they end:
// the second found the flags cleared and changes none of them, where
// putting back a whole saved mode would have it restore the first one's
// key-wait mode.
constexpr tcflag_t keyLocalFlags = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
constexpr tcflag_t keyInputFlags = IXON | ICRNL | INLCR | IGNCR;

tcflag_t changedLocal() { return foundMode.c_lflag & keyLocalFlags; }
tcflag_t changedInput() { return foundMode.c_iflag & keyInputFlags; }
bool changedTiming() { return foundMode.c_cc[VMIN] != 1 || foundMode.c_cc[VTIME] != 0; }

termios keyModeFrom(const termios& now) {
    termios key = now;
    key.c_lflag &= static_cast<tcflag_t>(~changedLocal());
    key.c_iflag &= static_cast<tcflag_t>(~changedInput());
    if (changedTiming()) {
        key.c_cc[VMIN] = 1;
        key.c_cc[VTIME] = 0;
    }
    return key;
}

termios restoredFrom(const termios& now) {
    termios restored = now;
    restored.c_lflag |= changedLocal();
    restored.c_iflag |= changedInput();
    if (changedTiming() && now.c_cc[VMIN] == 1 && now.c_cc[VTIME] == 0) {
        restored.c_cc[VMIN] = foundMode.c_cc[VMIN];
        restored.c_cc[VTIME] = foundMode.c_cc[VTIME];
    }
    return restored;
}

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
// would stop us with SIGTTOU (or, were SIGTTOU ignored, change the mode of
// the job in front).
bool inForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// From a handler, while the wait has the terminal in its mode and we are in
// front: the mode made by `from` from the mode the terminal has now.
void setModeIfOurs(termios (*from)(const termios& now)) {
    const int fd = terminalFd;
    termios now;
    if (fd < 0 || !inKeyMode || !inForeground(fd) || tcgetattr(fd, &now) != 0) return;
    const termios mode = from(now);
    tcsetattr(fd, TCSANOW, &mode);
}

// The key-wait mode again, after a stop.
void enterKeyModeIfOurs() { setModeIfOurs(keyModeFrom); }

// The flags the wait changed put back, before a stop or a death.
void restoreModeIfOurs() { setModeIfOurs(restoredFrom); }

void setDefaultAction(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void restoreAndDie(int signal) {
    removeHint();
    restoreModeIfOurs();
    // Die of the signal as the process would have without us: raised while
    // blocked, it arrives when this handler returns and the mask is undone.
    setDefaultAction(signal);
    raise(signal);
}

void onContinue(int) {
    const int savedErrno = errno;
    continues = continues + 1;
    enterKeyModeIfOurs();
    errno = savedErrno;
}

void installHandler(int signal);

void onStop(int) {
    const int savedErrno = errno;
    restoreModeIfOurs();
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
    enterKeyModeIfOurs();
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

// Whether the system stops us for the signal: its action is the default
// one (a stop) and it is not blocked.
bool stopsUs(int signal) {
    struct sigaction action {};
    sigset_t blocked;
    if (sigaction(signal, nullptr, &action) != 0 || sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0) return false;
    return action.sa_handler == SIG_DFL && sigismember(&blocked, signal) == 0;
}

// Waits until our process group is the terminal's foreground, as job
// control has a background process that uses the terminal wait: stopped
// by SIGTTOU, the signal a change of the mode brings, or by SIGTTIN, the
// one of a read, where SIGTTOU is ignored, until the shell brings the job
// to the front and continues it. False when nothing can stop us: both
// signals ignored or blocked (a read would fail), or a process group the
// system never stops (orphaned: the signal is discarded and no SIGCONT
// follows); the terminal is then the foreground's, not ours to take.
bool waitForForeground(int fd) {
    for (;;) {
        const pid_t front = tcgetpgrp(fd);
        if (front < 0) return false;
        if (front == getpgrp()) return true;
        const int signal = stopsUs(SIGTTOU) ? SIGTTOU : stopsUs(SIGTTIN) ? SIGTTIN : 0;
        if (signal == 0) return false;
        const sig_atomic_t before = continues;
        // To the whole group, as the system sends it: a job is stopped whole.
        kill(0, signal);
        if (continues == before) return false;
    }
}

// Blocks the handled signals once our group is in front, so that the mode
// is changed and inKeyMode set together while the terminal is ours; false,
// with nothing blocked, when we cannot get to the front.
bool blockInForeground(int fd, sigset_t& previous) {
    const sigset_t handled = handledSet();
    for (;;) {
        sigprocmask(SIG_BLOCK, &handled, &previous);
        if (inForeground(fd)) return true;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (!waitForForeground(fd)) return false;
    }
}

// Takes the terminal into the key-wait mode, made from the mode it has now.
// TCSAFLUSH also drops what was typed ahead, so the wait is for a new key.
bool enterKeyMode(int fd) {
    sigset_t previous;
    if (!blockInForeground(fd, previous)) return false;
    termios now;
    bool entered = tcgetattr(fd, &now) == 0;
    if (entered) {
        foundMode = now;
        const termios key = keyModeFrom(now);
        int result;
        while ((result = tcsetattr(fd, TCSAFLUSH, &key)) != 0 && errno == EINTR) {
        }
        entered = result == 0;
    }
    inKeyMode = entered;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return entered;
}

// Puts back the flags the wait changed, once we are in front again (a stop
// and a continue during the wait may have left us in the background);
// where we cannot get there, the mode is the foreground job's to keep.
void leaveKeyMode(int fd) {
    sigset_t previous;
    if (!blockInForeground(fd, previous)) {
        inKeyMode = 0;
        return;
    }
    inKeyMode = 0;
    termios now;
    if (tcgetattr(fd, &now) == 0) {
        const termios restored = restoredFrom(now);
        while (tcsetattr(fd, TCSAFLUSH, &restored) != 0 && errno == EINTR) {
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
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
    terminalFd = fd;
    waitHint = hint;
    SavedHandlers handlers;
    installHandlers(handlers);

    if (enterKeyMode(fd)) {
        showHint();
        char key = 0;
        ssize_t got;
        while ((got = read(fd, &key, 1)) < 0 && errno == EINTR) {
        }
        if (got == 1) discardRestOfKey(fd, key);
        removeHint();
        leaveKeyMode(fd);
    }

    removeHandlers(handlers);
    waitHint = nullptr;
    terminalFd = -1;
    close(fd);
}
