#pragma once

#include "console/console.h"

#include <cstddef>
#include <cstdint>

// The console's behaviour that is the same on every platform, written once
// over a small table of what each platform does its own way. The core keeps
// the state the table needs (whether output has gone, whether the last byte
// written was a line feed) and builds the Console of console.h: a form feed
// in place of the clear where the screen cannot be cleared, a fresh line
// after the key wait at an interactive output, the texts in GBK wherever
// output is redirected.

// What a platform provides; the operations that take a state are called
// with this one.
struct ConsolePlatform {
    void* state = nullptr;
    // Standard output is a terminal or a console window, where the run ends
    // on a fresh line; not a file, pipe or device.
    bool outputInteractive = false;
    // clearScreen can clear that screen; false for redirected output and
    // for a terminal that takes no escape sequences.
    bool screenClears = false;
    // How an interactive output takes the texts; redirected output always
    // gets GBK.
    TextEncoding interactiveEncoding = TextEncoding::Utf8;
    // Standard input is a terminal or a console window.
    bool inputInteractive = false;

    // Reads standard input as Console::readInput promises.
    std::size_t (*readInput)(void* state, char* buffer, std::size_t capacity) = nullptr;
    // Writes all the bytes to standard output, a part that went out going on
    // with the rest; false once they cannot be delivered (closed stream,
    // dead pipe, full file), after which the core writes nothing more.
    bool (*writeOutput)(void* state, const char* bytes, std::size_t size) = nullptr;
    // Clears the screen when screenClears; false when that took output that
    // could not be delivered.
    bool (*clearScreen)(void* state) = nullptr;
    // Waits for one key press on the keyboard, as Console::waitForKey
    // promises. With a hint (only where screenClears), it shows the hint on
    // the screen while it waits, at the start of the cursor's line, which is
    // empty, and takes it away again; it writes nothing else to standard
    // output.
    void (*waitForKey)(const char* hint) = nullptr;
    // The memory left, as availableMemory (available_memory.h) tells it.
    bool (*availableMemory)(std::uint64_t& bytes) = nullptr;
    // Standard input as a regular file, as Console::inputFile, readInputAt
    // and seekInput promise.
    bool (*inputFile)(void* state, std::uint64_t& size, std::uint64_t& position) = nullptr;
    std::size_t (*readInputAt)(void* state, std::uint64_t offset, char* buffer, std::size_t capacity) = nullptr;
    bool (*seekInput)(void* state, std::uint64_t offset) = nullptr;
    // Drops what was typed and not yet read, as Console::dropTypedAhead
    // promises; called only when inputInteractive.
    void (*dropTypedAhead)(void* state) = nullptr;
    // Writes to standard error, as one line, writeErrorPrefix and why the
    // write or clear that just failed could not be delivered (the system's
    // own words for its error: "No space left on device").
    void (*reportWriteError)(void* state) = nullptr;
};

// How the line on standard error begins when the output fails, as the
// standard tools begin theirs.
inline constexpr char writeErrorPrefix[] = "nalvex: write error: ";

struct ConsoleCore {
    ConsolePlatform platform;
    bool outputGone = false;  // a write or clear failed: the output failed for good
    bool endsWithLineFeed = false;  // the last byte written was a line feed
};

// Makes core a fresh console over platform (nothing written yet) and
// returns the Console whose operations go through it; core must outlive
// every use of that Console. Each operation keeps the promise console.h
// makes of it: clearScreen clears the screen, or writes a form feed where
// the screen cannot be cleared (so the point of the clear stays visible in
// a file); waitForKey, at an interactive output whose last byte written was
// not a line feed, writes one, then waits, with its hint where the screen
// clears; outputFailed is true from the first write or clear the platform
// could not carry out, which is the one the platform reports on standard
// error.
Console openConsoleCore(ConsoleCore& core, const ConsolePlatform& platform);
