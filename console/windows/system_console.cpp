#include "console/available_memory.h"
#include "console/console.h"
#include "console/windows/console_key.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

struct WindowsConsole {
    HANDLE output = INVALID_HANDLE_VALUE;
    bool outputIsConsole = false;
    bool inputIsConsole = false;
    bool outputGone = false;
    bool endsWithLineFeed = false;  // the last byte written was a line feed
};

WindowsConsole windowsConsole;

// True when the handle is a console, not a file, pipe or NUL (the C
// runtime's _isatty is true for NUL too).
bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

std::size_t readInput(void* state, char* buffer, std::size_t capacity) {
    const auto& console = *static_cast<WindowsConsole*>(state);
    // A console read returns one typed line at most, and older consoles
    // refuse very large requests; the rest of a longer line comes with the
    // next read.
    const std::size_t limit = console.inputIsConsole ? 4096 : std::size_t{1} << 30;
    if (capacity > limit) capacity = limit;
    // Through the C runtime in text mode, as every native console program
    // reads: CRLF arrives as a line feed, Ctrl+Z ends the input.
    const int got = _read(0, buffer, static_cast<unsigned int>(capacity));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// The bytes go out through the C runtime in text mode, so every line feed
// becomes CRLF as in any native console program's redirected output.
void writeRedirected(WindowsConsole& console, const char* bytes, std::size_t size) {
    while (size > 0 && !console.outputGone) {
        const unsigned int chunk = size > (1u << 30) ? 1u << 30 : static_cast<unsigned int>(size);
        const int written = _write(1, bytes, chunk);
        // A closed output or a reader that went away: the run goes on
        // without output.
        if (written <= 0) {
            console.outputGone = true;
            return;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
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
void writeToConsole(WindowsConsole& console, const char* bytes, std::size_t size) {
    constexpr std::size_t piece = 4096;
    wchar_t wide[piece];  // UTF-8 never takes fewer bytes than UTF-16 units
    while (size > 0 && !console.outputGone) {
        const std::size_t length = wholeCharacters(bytes, size, piece);
        const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), wide, static_cast<int>(piece));
        const wchar_t* next = wide;
        DWORD left = units > 0 ? static_cast<DWORD>(units) : 0;
        while (left > 0) {
            DWORD written = 0;
            if (!WriteConsoleW(console.output, next, left, &written, nullptr) || written == 0) {
                console.outputGone = true;
                return;
            }
            next += written;
            left -= written;
        }
        bytes += length;
        size -= length;
    }
}

void writeOutput(void* state, const char* bytes, std::size_t size) {
    auto& console = *static_cast<WindowsConsole*>(state);
    if (size > 0) console.endsWithLineFeed = bytes[size - 1] == '\n';
    if (console.outputIsConsole) {
        writeToConsole(console, bytes, size);
    } else {
        writeRedirected(console, bytes, size);
    }
}

// Blanks the whole screen buffer, scroll-back included, in the current
// colours and puts the cursor home; no command interpreter is started.
void clearConsole(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterW(output, L' ', cells, home, &done);
    FillConsoleOutputAttribute(output, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(output, home);
}

void clearScreen(void* state) {
    auto& console = *static_cast<WindowsConsole*>(state);
    // Into a file or pipe goes a form feed instead, so the point of the
    // clear stays visible there.
    if (console.outputIsConsole) {
        clearConsole(console.output);
    } else {
        writeRedirected(console, "\f", 1);
    }
}

void waitForKey(void* state) {
    waitForConsoleKey();
    // The run ends on a fresh line in a console window, so the command
    // interpreter's prompt does not follow "无解" or "错误" on the same line.
    // Redirected output keeps its bytes exactly.
    auto& console = *static_cast<WindowsConsole*>(state);
    if (console.outputIsConsole && !console.endsWithLineFeed) writeOutput(state, "\n", 1);
}

bool memoryLeft(void*, std::uint64_t& bytes) { return availableMemory(bytes); }

}  // namespace

Console systemConsole() {
    windowsConsole.output = GetStdHandle(STD_OUTPUT_HANDLE);
    windowsConsole.outputIsConsole = isConsole(windowsConsole.output);
    windowsConsole.inputIsConsole = isConsole(GetStdHandle(STD_INPUT_HANDLE));
    _setmode(0, _O_TEXT);
    _setmode(1, _O_TEXT);
    return Console{
        .state = &windowsConsole,
        .encoding = windowsConsole.outputIsConsole ? TextEncoding::Utf8 : TextEncoding::Gbk,
        .readInput = readInput,
        .writeOutput = writeOutput,
        .clearScreen = clearScreen,
        .waitForKey = waitForKey,
        .availableMemory = memoryLeft,
    };
}
