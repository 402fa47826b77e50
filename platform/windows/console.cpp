// The console of Windows: standard input as a console, a disk file or a
// pipe, the console window shown in UTF-16, its clear and its key wait.

#include "platform/windows/windows_methods.h"

#include "platform/windows/console_key.h"
#include "platform/windows/system_calls.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

struct WindowsConsole {
    HANDLE output = INVALID_HANDLE_VALUE;
    bool outputIsConsole = false;
    bool inputIsConsole = false;
    // Standard input as a disk file, read at offsets the console keeps
    // itself, so that the read-ahead can share the file with the reader.
    HANDLE input = INVALID_HANDLE_VALUE;
    bool inputIsFile = false;
    std::uint64_t inputAt = 0;  // offset of the first byte not yet given out
    bool inputEnded = false;    // a Ctrl+Z or the end of the file was reached
};

WindowsConsole windowsConsole;


// True when the handle is a console, not a file, pipe or NUL (the C
// runtime's _isatty is true for NUL too).
bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Reads up to capacity bytes of the file from offset on, without regard to
// the handle's own position: several threads may read at once. 0 at the end
// of the file or on an error.
std::size_t readFileAt(HANDLE file, std::uint64_t offset, char* buffer, std::size_t capacity) {
    constexpr std::size_t largest = std::size_t{1} << 30;
    if (capacity > largest) capacity = largest;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // An event of the read's own: a handle opened for overlapped reads may
    // then have several in flight and each waits for its own.
    at.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (at.hEvent == nullptr) return 0;
    DWORD got = 0;
    bool done = systemCalls.readFile(file, buffer, static_cast<DWORD>(capacity), &got, &at) != 0;
    if (!done && GetLastError() == ERROR_IO_PENDING) done = GetOverlappedResult(file, &at, &got, TRUE) != 0;
    CloseHandle(at.hEvent);
    return done ? got : 0;  // ERROR_HANDLE_EOF at the end
}

// A disk file is read as it is, CR and all, so that every byte the reader
// holds is one byte of the file and the offsets of the two agree: CR is
// whitespace to the reader, so dropping the CR of CRLF, as text mode does,
// would change nothing it reads. A Ctrl+Z ends the input as in text mode:
// nothing after it is given out, now or later.
std::size_t readInputFile(WindowsConsole& console, char* buffer, std::size_t capacity) {
    if (console.inputEnded) return 0;
    const std::size_t got = readFileAt(console.input, console.inputAt, buffer, capacity);
    const void* ctrlZ = std::memchr(buffer, 0x1A, got);
    const std::size_t given = ctrlZ != nullptr ? static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - buffer) : got;
    if (ctrlZ != nullptr || got == 0) console.inputEnded = true;
    console.inputAt += given;
    return given;
}

}  // namespace

std::size_t windowsReadInput(void*, char* buffer, std::size_t capacity) {
    auto& console = windowsConsole;
    if (console.inputIsFile) return readInputFile(console, buffer, capacity);
    // A console read returns one typed line at most, and older consoles
    // refuse very large requests; the rest of a longer line comes with the
    // next read.
    const std::size_t limit = console.inputIsConsole ? 4096 : std::size_t{1} << 30;
    if (capacity > limit) capacity = limit;
    // Through the C runtime in text mode, as every native console program
    // reads: CRLF arrives as a line feed, Ctrl+Z ends the input.
    const int got = systemCalls.read(0, buffer, static_cast<unsigned int>(capacity));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

namespace {

// The bytes go out through the C runtime in text mode, so every line feed
// becomes CRLF as in any native console program's redirected output. A
// write that takes part of the bytes is followed by one for the rest; one
// that takes none has failed.
// Why the last write that failed did: the C runtime's errno for redirected
// output, the system's error code for the console.
int writeErrno = 0;
DWORD consoleError = 0;

bool writeRedirected(const char* bytes, std::size_t size) {
    while (size > 0) {
        const unsigned int chunk = size > (1u << 30) ? 1u << 30 : static_cast<unsigned int>(size);
        const int written = systemCalls.write(1, bytes, chunk);
        if (written <= 0) {
            // A closed output, a reader gone, a full disk.
            writeErrno = written < 0 ? errno : ENOSPC;
            consoleError = 0;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Length of the longest prefix of at most limit bytes that ends on a
// character boundary of the UTF-8 text.
std::size_t wholeCharacters(const char* bytes, std::size_t size, std::size_t limit) {
    if (size <= limit) return size;
    std::size_t length = limit;
    // Step back over continuation bytes (10xxxxxx) to the start of the
    // character that the limit cuts.
    while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) --length;
    return length > 0 ? length : limit;
}

// The texts arrive in UTF-8 and are shown as UTF-16, so they read right
// whatever code page the console has.
bool writeToConsole(HANDLE output, const char* bytes, std::size_t size) {
    constexpr std::size_t piece = 4096;
    wchar_t wide[piece];  // UTF-8 never takes fewer bytes than UTF-16 units
    while (size > 0) {
        const std::size_t length = wholeCharacters(bytes, size, piece);
        const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), wide, static_cast<int>(piece));
        const wchar_t* next = wide;
        DWORD left = units > 0 ? static_cast<DWORD>(units) : 0;
        while (left > 0) {
            DWORD written = 0;
            if (!systemCalls.writeConsole(output, next, left, &written, nullptr) || written == 0) {
                consoleError = GetLastError();
                if (consoleError == 0) consoleError = ERROR_WRITE_FAULT;
                return false;
            }
            next += written;
            left -= written;
        }
        bytes += length;
        size -= length;
    }
    return true;
}

}  // namespace

bool windowsWriteOutput(void*, const char* bytes, std::size_t size) {
    const auto& console = windowsConsole;
    return console.outputIsConsole ? writeToConsole(console.output, bytes, size) : writeRedirected(bytes, size);
}

// Blanks the whole screen buffer, scroll-back included, in the current
// colours and puts the cursor home; no command interpreter is started. It
// writes no text: a clear that fails does not end the output.
bool windowsClearScreen(void*) {
    const HANDLE output = windowsConsole.output;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) return true;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterW(output, L' ', cells, home, &done);
    FillConsoleOutputAttribute(output, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(output, home);
    return true;
}

// Once a Ctrl+Z has ended the input, the bytes after it are not the input's:
// there is no file left to read ahead in.
bool windowsInputFile(void*, std::uint64_t& size, std::uint64_t& position) {
    const auto& console = windowsConsole;
    LARGE_INTEGER length{};
    if (!console.inputIsFile || console.inputEnded || !GetFileSizeEx(console.input, &length) || length.QuadPart < 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(length.QuadPart);
    position = console.inputAt;
    return true;
}

std::size_t windowsReadInputAt(void*, std::uint64_t offset, char* buffer, std::size_t capacity) {
    const auto& console = windowsConsole;
    return readFileAt(console.input, offset, buffer, capacity);
}

// The handle's own position follows too, for whoever reads standard input
// after this program.
bool windowsSeekInput(void*, std::uint64_t offset) {
    auto& console = windowsConsole;
    if (!console.inputIsFile || offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    systemCalls.setFilePointer(console.input, to, nullptr, FILE_BEGIN);
    console.inputAt = offset;
    return true;
}

// In the C runtime's words for redirected output, the system's for the
// console, on one line through the C runtime (text mode: CRLF).
void windowsReportWriteError(void*) {
    char why[200] = "";
    if (consoleError != 0) {
        DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, consoleError,
                                      0, why, sizeof why, nullptr);
        // The system's message ends in a full stop and a line end.
        while (length > 0 && (why[length - 1] == '\n' || why[length - 1] == '\r' || why[length - 1] == '.')) --length;
        why[length] = '\0';
    } else {
        std::snprintf(why, sizeof why, "%s", std::strerror(writeErrno));
    }
    char line[256];
    const int length = std::snprintf(line, sizeof line, "%s%s\n", writeErrorPrefix, why);
    if (length <= 0) return;
    const auto size = static_cast<unsigned int>(length);
    systemCalls.write(2, line, size < sizeof line ? size : static_cast<unsigned int>(sizeof line - 1));
}

// The console's input records not yet read: keys typed or pasted ahead.
void windowsDropTypedAhead(void*) { systemCalls.flushConsoleInput(GetStdHandle(STD_INPUT_HANDLE)); }

namespace {

// A disk file as standard input, and the offset its reading starts from
// (another process may have read part of it before).
void findInputFile(WindowsConsole& console) {
    console.input = GetStdHandle(STD_INPUT_HANDLE);
    if (console.inputIsConsole || console.input == nullptr || console.input == INVALID_HANDLE_VALUE ||
        GetFileType(console.input) != FILE_TYPE_DISK) {
        return;
    }
    LARGE_INTEGER here{};
    if (!SetFilePointerEx(console.input, LARGE_INTEGER{}, &here, FILE_CURRENT) || here.QuadPart < 0) return;
    console.inputAt = static_cast<std::uint64_t>(here.QuadPart);
    console.inputIsFile = true;
}

// The hint while the key is awaited, at the start of the empty line the
// cursor stands on: in the console's dark grey on its background, then
// taken away by blanking the cells it took in the colours they had, with
// the cursor back where it was, which leaves the screen as it was.
struct ConsoleHint {
    wchar_t text[64];
    int units = 0;
    COORD at{};
    WORD attributes = 0;
    DWORD cells = 0;
};

ConsoleHint consoleHint;

void showHint() {
    ConsoleHint& hint = consoleHint;
    const HANDLE output = windowsConsole.output;
    CONSOLE_SCREEN_BUFFER_INFO before;
    if (!GetConsoleScreenBufferInfo(output, &before)) return;
    hint.at = before.dwCursorPosition;
    hint.attributes = before.wAttributes;
    const WORD background = before.wAttributes & 0xF0;
    // Dark grey, unless the background is that grey already.
    const WORD dimmed = background == BACKGROUND_INTENSITY ? before.wAttributes : (background | FOREGROUND_INTENSITY);
    SetConsoleTextAttribute(output, dimmed);
    DWORD written = 0;
    WriteConsoleW(output, hint.text, static_cast<DWORD>(hint.units), &written, nullptr);
    SetConsoleTextAttribute(output, before.wAttributes);
    CONSOLE_SCREEN_BUFFER_INFO after;
    if (!GetConsoleScreenBufferInfo(output, &after)) return;
    const int cells = (after.dwCursorPosition.Y - hint.at.Y) * after.dwSize.X + (after.dwCursorPosition.X - hint.at.X);
    hint.cells = cells > 0 ? static_cast<DWORD>(cells) : 0;
}

void removeHint() {
    const ConsoleHint& hint = consoleHint;
    const HANDLE output = windowsConsole.output;
    DWORD done = 0;
    FillConsoleOutputCharacterW(output, L' ', hint.cells, hint.at, &done);
    FillConsoleOutputAttribute(output, hint.attributes, hint.cells, hint.at, &done);
    SetConsoleCursorPosition(output, hint.at);
}

// The hint arrives in UTF-8, as every text for the console does.
}  // namespace

void windowsWaitForKey(void*, const char* hint) {
    ConsoleHint& shown = consoleHint;
    shown.units = hint == nullptr ? 0
                                  : MultiByteToWideChar(CP_UTF8, 0, hint, -1, shown.text,
                                                        static_cast<int>(sizeof shown.text / sizeof shown.text[0])) - 1;
    if (shown.units <= 0) {
        waitForConsoleKey();
        return;
    }
    const KeyWaitHint console{showHint, removeHint};
    waitForConsoleKey(&console);
}

ConsoleTraits windowsOpenConsole(void*) {
    windowsConsole.output = GetStdHandle(STD_OUTPUT_HANDLE);
    windowsConsole.outputIsConsole = isConsole(windowsConsole.output);
    windowsConsole.inputIsConsole = isConsole(GetStdHandle(STD_INPUT_HANDLE));
    findInputFile(windowsConsole);
    _setmode(0, _O_TEXT);
    _setmode(1, _O_TEXT);
    return ConsoleTraits{
        .outputInteractive = windowsConsole.outputIsConsole,
        .screenClears = windowsConsole.outputIsConsole,
        .interactiveEncoding = TextEncoding::Utf8,
        .inputInteractive = windowsConsole.inputIsConsole,
    };
}
