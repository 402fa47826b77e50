// The console of Linux and other POSIX systems: standard input and output
// through the system-call table, the terminal's encoding and its clear.

#include "platform/posix/posix_methods.h"

#include "platform/posix/system_calls.h"
#include "platform/posix/terminal_key.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Another process sharing the descriptor may have made it non-blocking; a
// read or write that would block then waits until it can go on, instead of
// being taken for the end of the input or a dead output.
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

void waitUntilReady(int fd, short events) {
    pollfd ready{fd, events, 0};
    while (systemCalls.poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::size_t posixReadInput(void*, char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = systemCalls.read(STDIN_FILENO, buffer, capacity);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (wouldBlock(errno)) {
            waitUntilReady(STDIN_FILENO, POLLIN);
        } else if (errno != EINTR) {
            return 0;
        }
    }
}

namespace {

// Why the last write that failed did: its errno.
int writeError = 0;

}  // namespace

bool posixWriteOutput(void*, const char* bytes, std::size_t size) {
    // A write may take only part of the bytes (a pipe, a signal, a file
    // reaching its size limit); the rest goes in the next one, so only a
    // write that takes none fails.
    while (size > 0) {
        const ssize_t written = systemCalls.write(STDOUT_FILENO, bytes, size);
        if (written < 0) {
            if (wouldBlock(errno)) {
                waitUntilReady(STDOUT_FILENO, POLLOUT);
            } else if (errno != EINTR) {
                writeError = errno;
                return false;  // a closed output, a reader gone, a full file
            }
            continue;
        }
        // Nothing taken and no error: a device that takes no more; trying
        // again would never end.
        if (written == 0) {
            writeError = ENOSPC;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Home and clear the visible screen; the scrollback stays, so what was
// typed can still be compared with the results.
bool posixClearScreen(void* state) {
    static const char terminalClear[] = "\x1b[H\x1b[2J";
    return posixWriteOutput(state, terminalClear, sizeof terminalClear - 1);
}

namespace {

// True when the terminal is declared dumb (TERM=dumb): it shows text only
// and would print escape sequences as garbage. TERM is the one environment
// variable read, and it decides only how the terminal is driven, never what
// the dialogue says.
bool isDumbTerminal() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

}  // namespace

bool posixInputFile(void*, std::uint64_t& size, std::uint64_t& position) {
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return false;
    const off_t at = systemCalls.lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (at < 0) return false;
    size = static_cast<std::uint64_t>(status.st_size);
    position = static_cast<std::uint64_t>(at);
    return true;
}

std::size_t posixReadInputAt(void*, std::uint64_t offset, char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = systemCalls.pread(STDIN_FILENO, buffer, capacity, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return 0;
    }
}

bool posixSeekInput(void*, std::uint64_t offset) {
    return systemCalls.lseek(STDIN_FILENO, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

// In the C library's words: the program never sets the locale's messages,
// so they are the English ones the standard tools' users know.
void posixReportWriteError(void*) {
    const char* const why = std::strerror(writeError);
    char line[256];
    const int length = std::snprintf(line, sizeof line, "%s%s\n", writeErrorPrefix, why);
    const std::size_t size = std::min(static_cast<std::size_t>(length), sizeof line - 1);
    if (length > 0 && systemCalls.write(STDERR_FILENO, line, size) < 0) {
        // Standard error cannot be written either: there is nobody to tell.
    }
}

// The terminal's input queue: the rest of the line that was read in part,
// and every line typed or pasted after it.
void posixDropTypedAhead(void*) { systemCalls.tcflush(STDIN_FILENO, TCIFLUSH); }

namespace {

// The terminal's encoding, from the locale's codeset: GBK and GB18030
// terminals take the texts as they are, and so do GB2312 ones (plain
// "zh_CN"), since every character of the texts is in GB2312 with the same
// bytes. Everything else (UTF-8, and the plain C locale, since terminals
// today are UTF-8) gets them in UTF-8.
TextEncoding terminalEncoding() {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    char saved[256] = "C";
    if (previous != nullptr && std::strlen(previous) < sizeof saved) std::strcpy(saved, previous);
    TextEncoding encoding = TextEncoding::Utf8;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        if (codeset != nullptr && (strcasecmp(codeset, "GBK") == 0 || strcasecmp(codeset, "GB18030") == 0 ||
                                   strcasecmp(codeset, "GB2312") == 0)) {
            encoding = TextEncoding::Gbk;
        }
    }
    std::setlocale(LC_CTYPE, saved);
    return encoding;
}

// The hint while the key is awaited, on the empty line the cursor stands
// at the start of: dimmed (faint, then normal intensity again), and taken
// away by going back to the start of the line and erasing it, which leaves
// the screen as it was. Made ready before the wait, so that taking it away
// is one write, safe in a signal handler.
char hintShown[128];
std::size_t hintShownSize = 0;
constexpr char hintRemoved[] = "\r\x1b[K";

void showHint() {
    if (write(STDOUT_FILENO, hintShown, hintShownSize) < 0) {
        // Only a hint: the wait goes on without it.
    }
}

void removeHint() {
    if (write(STDOUT_FILENO, hintRemoved, sizeof hintRemoved - 1) < 0) {
        // As in showHint.
    }
}

}  // namespace

void posixWaitForKey(void*, const char* hint) {
    static constexpr char faint[] = "\x1b[2m";
    static constexpr char normal[] = "\x1b[22m";
    const std::size_t length = hint != nullptr ? std::strlen(hint) : 0;
    if (length == 0 || sizeof faint - 1 + length + sizeof normal - 1 > sizeof hintShown) {
        waitForTerminalKey();
        return;
    }
    std::memcpy(hintShown, faint, sizeof faint - 1);
    std::memcpy(hintShown + sizeof faint - 1, hint, length);
    std::memcpy(hintShown + sizeof faint - 1 + length, normal, sizeof normal - 1);
    hintShownSize = sizeof faint - 1 + length + sizeof normal - 1;
    const KeyWaitHint shown{showHint, removeHint};
    waitForTerminalKey(&shown);
}

ConsoleTraits posixOpenConsole(void*) {
    // A dead pipe, or a file at the size limit, must end output, not the
    // process: the write then fails (EPIPE, EFBIG), the rest of the output
    // is dropped and the run ends with the status of a failed output, where
    // the signal would have killed it with no word of why.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    return ConsoleTraits{
        .outputInteractive = terminal,
        .screenClears = terminal && !isDumbTerminal(),
        .interactiveEncoding = terminal ? terminalEncoding() : TextEncoding::Utf8,
        .inputInteractive = isatty(STDIN_FILENO) == 1,
    };
}
