#pragma once

// The one table of operating-system methods: everything the program asks of
// the system goes through a Platform. platform/posix/ and platform/windows/
// each fill systemPlatform; the tests fill tables of their own (an
// in-memory console). What is the same on every system is written once, in
// the wrappers over the table (platform/console.h for the console,
// workers/processors.h for the processors a team can use), never in the
// tables.

#include <atomic>
#include <cstddef>
#include <cstdint>

// How message texts must be encoded for the place standard output goes to.
enum class TextEncoding {
    Gbk,   // the bytes as they are: redirected output, GBK, GB18030 and GB2312 terminals
    Utf8,  // every other terminal (converted further by the platform if needed)
};

// What the console is, as the platform finds it when it opens it.
struct ConsoleTraits {
    // Standard output is a terminal or a console window, where the run ends
    // on a fresh line; not a file, pipe or device.
    bool outputInteractive = false;
    // clearScreen can clear that screen; false for redirected output and
    // for a terminal that takes no escape sequences.
    bool screenClears = false;
    // How an interactive output takes the texts; redirected output always
    // gets GBK.
    TextEncoding interactiveEncoding = TextEncoding::Utf8;
    // Standard input is a terminal or a console window, where a person types
    // the numbers as the prompts ask; not a file, pipe or device.
    bool inputInteractive = false;
};

// A thread as the platform started it; the caller keeps it in place from
// startThread until joinThread returns.
struct PlatformThread {
    void (*entry)(void* argument) = nullptr;
    void* argument = nullptr;
    std::uintptr_t handle = 0;  // the system's
};

struct Platform {
    // What the console methods are called with.
    void* state = nullptr;

    // The console: standard input, standard output, the screen and the
    // keyboard. Sets the console up for the run (a dead pipe must not end
    // the process, text mode) and tells what it is.
    ConsoleTraits (*openConsole)(void* state) = nullptr;
    // Reads up to capacity bytes of standard input, blocking until at least
    // one is there; returns 0 at the end of the input or on an error.
    std::size_t (*readInput)(void* state, char* buffer, std::size_t capacity) = nullptr;
    // Writes all the bytes to standard output, a part that went out going on
    // with the rest; false once they cannot be delivered (closed stream,
    // dead pipe, full file), after which nothing more is written.
    bool (*writeOutput)(void* state, const char* bytes, std::size_t size) = nullptr;
    // Clears the screen, where screenClears; false when that took output
    // that could not be delivered.
    bool (*clearScreen)(void* state) = nullptr;
    // Waits for one key press on the keyboard, not on standard input, and
    // returns at once when there is no keyboard to read. With a hint (given
    // only where screenClears), it shows the hint dimmed at the start of the
    // cursor's line, which is empty, while it waits, and takes it away when
    // the key comes; it writes nothing else to standard output.
    void (*waitForKey)(void* state, const char* hint) = nullptr;
    // Writes to standard error, as one line, writeErrorPrefix and why the
    // write or clear that just failed could not be delivered (the system's
    // own words for its error: "No space left on device"). None: no line.
    void (*reportWriteError)(void* state) = nullptr;
    // When standard input is a regular file: sets its size and the offset
    // the next readInput reads from. False for anything else (a pipe, a
    // terminal) or when that cannot be told. None: never a file.
    bool (*inputFile)(void* state, std::uint64_t& size, std::uint64_t& position) = nullptr;
    // Reads up to capacity bytes of that file from offset on, leaving the
    // offset readInput goes on from alone; several threads may call it at
    // once. Returns the bytes read, 0 at the end of the file or on an error.
    std::size_t (*readInputAt)(void* state, std::uint64_t offset, char* buffer, std::size_t capacity) = nullptr;
    // Makes the next readInput read from offset; false when it cannot.
    bool (*seekInput)(void* state, std::uint64_t offset) = nullptr;
    // At an interactive input, drops what was typed and not yet read (the
    // rest of a line, lines pasted ahead), so that the next readInput takes
    // only what is typed from now on.
    void (*dropTypedAhead)(void* state) = nullptr;

    // How many bytes of memory the process can still have now without
    // driving the machine into its out-of-memory killer or onto swap: on
    // Linux the memory the kernel counts as available, or what the
    // process's control group still allows when that is less; on Windows
    // the physical memory available or the commit charge still allowed,
    // whichever is less. False when it cannot be told (or no such method):
    // the allocator alone then decides.
    bool (*availableMemory)(void* state, std::uint64_t& bytes) = nullptr;

    // The processors the process may run on (its CPU affinity); 0 when
    // that cannot be told.
    std::int32_t (*affinityProcessors)() = nullptr;
    // The processors a CPU quota lets the process keep busy (a container's
    // CPU limit: Linux's control groups, a Windows job's CPU rate cap);
    // false when none is set or none can be read.
    bool (*quotaProcessors)(std::int32_t& processors) = nullptr;

    // Starts thread.entry(thread.argument) on a new thread whose stack
    // holds stackBytes; no signal is delivered to it. False when no thread
    // can be made (no memory for its stack, a limit on threads).
    bool (*startThread)(PlatformThread& thread, std::size_t stackBytes) = nullptr;
    // Waits until the thread's entry has returned, and frees what it held.
    void (*joinThread)(PlatformThread& thread) = nullptr;

    // Sleeps while word holds from, as one step against wakeAll: it returns
    // at once when word holds something else, when woken, or for no reason
    // (the caller reads the word again).
    void (*sleepWhile)(const std::atomic<std::int32_t>& word, std::int32_t from) = nullptr;
    // Wakes every thread asleep in sleepWhile on word, after word was
    // changed; cheap (no call into the system) when nobody sleeps on it.
    void (*wakeAll)(std::atomic<std::int32_t>& word) = nullptr;
};

// How the line on standard error begins when the output fails, as the
// standard tools begin theirs.
inline constexpr char writeErrorPrefix[] = "nalvex: write error: ";

// This process's system: constant, filled before any code runs.
extern const Platform systemPlatform;
