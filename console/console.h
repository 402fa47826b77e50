#pragma once

#include <cstddef>
#include <cstdint>

// How message texts must be encoded for the place standard output goes to.
enum class TextEncoding {
    Gbk,   // the bytes as they are: redirected output, GBK, GB18030 and GB2312 terminals
    Utf8,  // every other terminal (converted further by the platform if needed)
};

// The program's console: standard input, standard output, the screen, the
// keyboard and the memory the machine has left, as a table of operations so
// the dialogue can also run against an in-memory console. The POSIX and
// Windows layers each provide systemConsole(), over the behaviour they share
// in console_core.h.
struct Console {
    void* state = nullptr;
    TextEncoding encoding = TextEncoding::Gbk;
    // Standard input is a terminal or a console window, where a person types
    // the numbers as the prompts ask; not a file, pipe or device.
    bool inputInteractive = false;
    // Reads up to capacity bytes of standard input, blocking until at least
    // one is there; returns 0 at the end of the input or on an error.
    std::size_t (*readInput)(void* state, char* buffer, std::size_t capacity) = nullptr;
    // Writes whole texts (never a split character) to standard output. Output
    // that cannot be delivered (closed stream, dead pipe, full disk) is
    // dropped, and outputFailed tells of it from then on.
    void (*writeOutput)(void* state, const char* bytes, std::size_t size) = nullptr;
    // Clears the screen; everything written before is already delivered.
    void (*clearScreen)(void* state) = nullptr;
    // Waits for one key press on the keyboard, not on standard input; returns
    // at once when there is no keyboard to read. While it waits at a
    // terminal or in a console window, hint (a text in the console's
    // encoding, or null for none) stands dimmed on a line of its own, and is
    // taken away when the key comes, leaving the screen as it was.
    void (*waitForKey)(void* state, const char* hint) = nullptr;
    // True once some output (a text, or the clear) could not be delivered;
    // it stays true for the rest of the run.
    bool (*outputFailed)(void* state) = nullptr;
    // Sets bytes to the memory the process can still have now; false, or no
    // operation at all, when that cannot be told.
    bool (*availableMemory)(void* state, std::uint64_t& bytes) = nullptr;
    // When standard input is a regular file: sets its size and the offset
    // the next readInput reads from. False, or no operation, for anything
    // else (a pipe, a terminal) or when that cannot be told.
    bool (*inputFile)(void* state, std::uint64_t& size, std::uint64_t& position) = nullptr;
    // Reads up to capacity bytes of that file from offset on, leaving the
    // offset readInput goes on from alone; several threads may call it at
    // once. Returns the bytes read, 0 at the end of the file or on an error.
    std::size_t (*readInputAt)(void* state, std::uint64_t offset, char* buffer, std::size_t capacity) = nullptr;
    // Makes the next readInput read from offset; false when it cannot.
    bool (*seekInput)(void* state, std::uint64_t offset) = nullptr;
    // At an interactive input, drops what was typed and not yet read (the
    // rest of a line, lines pasted ahead), so that the next readInput takes
    // only what is typed from now on. Nothing else, or no operation at all,
    // where the input is not interactive.
    void (*dropTypedAhead)(void* state) = nullptr;
};

// The operations of the table, called on the console they belong to.
inline std::size_t consoleRead(Console& console, char* buffer, std::size_t capacity) {
    return console.readInput(console.state, buffer, capacity);
}
inline void consoleWrite(Console& console, const char* bytes, std::size_t size) {
    console.writeOutput(console.state, bytes, size);
}
inline void consoleClear(Console& console) { console.clearScreen(console.state); }
// False also when the console has no such operation: its output cannot fail.
inline bool consoleOutputFailed(Console& console) {
    return console.outputFailed != nullptr && console.outputFailed(console.state);
}
inline void consoleWaitForKey(Console& console, const char* hint = nullptr) { console.waitForKey(console.state, hint); }
// False also when the console has no such operation.
inline bool consoleAvailableMemory(Console& console, std::uint64_t& bytes) {
    return console.availableMemory != nullptr && console.availableMemory(console.state, bytes);
}
// Whether standard input is a regular file the console can read at any
// offset: all three file operations are there, and the file says its size.
inline bool consoleInputFile(Console& console, std::uint64_t& size, std::uint64_t& position) {
    return console.inputFile != nullptr && console.readInputAt != nullptr && console.seekInput != nullptr &&
           console.inputFile(console.state, size, position);
}
inline std::size_t consoleReadAt(Console& console, std::uint64_t offset, char* buffer, std::size_t capacity) {
    return console.readInputAt(console.state, offset, buffer, capacity);
}
inline bool consoleSeekInput(Console& console, std::uint64_t offset) { return console.seekInput(console.state, offset); }
// Nothing when the console has no such operation.
inline void consoleDropTypedAhead(Console& console) {
    if (console.dropTypedAhead != nullptr) console.dropTypedAhead(console.state);
}

// The console of this process.
Console systemConsole();
