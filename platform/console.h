#pragma once

// The console the dialogue talks to: the console methods of a Platform,
// with the behaviour that is the same on every platform written once over
// them. The console keeps the state that needs (whether output has gone,
// whether the last byte written was a line feed): a form feed in place of
// the clear where the screen cannot be cleared, a fresh line before the key
// wait at an interactive output, the texts in GBK wherever output is
// redirected, nothing more written once a write has failed, and one line on
// standard error that says why.

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

struct Console {
    const Platform* platform = nullptr;
    ConsoleTraits traits;
    // How the texts are encoded: the interactive output's encoding, GBK
    // wherever output is redirected.
    TextEncoding encoding = TextEncoding::Gbk;
    // Standard input is a terminal or a console window.
    bool inputInteractive = false;
    bool outputGone = false;        // a write or clear failed: the output failed for good
    bool endsWithLineFeed = false;  // the last byte written was a line feed
};

// Opens the console of platform (nothing written yet); platform must
// outlive every use of the console.
void openConsole(Console& console, const Platform& platform);

// Reads up to capacity bytes of standard input, blocking until at least one
// is there; 0 at the end of the input or on an error.
std::size_t consoleRead(Console& console, char* buffer, std::size_t capacity);

// Writes whole texts (never a split character) to standard output. Output
// that cannot be delivered (closed stream, dead pipe, full disk) is
// dropped, and consoleOutputFailed tells of it from then on.
void consoleWrite(Console& console, const char* bytes, std::size_t size);

// Clears the screen, everything written before already delivered; where the
// screen cannot be cleared, writes a form feed, so that the point of the
// clear stays visible in a file.
void consoleClear(Console& console);

// Waits for one key press on the keyboard, not on standard input; returns
// at once when there is no keyboard to read. At an interactive output whose
// last byte written was not a line feed it writes one first. While it
// waits at a screen that clears, hint (a text in the console's encoding,
// or null for none) stands dimmed on a line of its own, and is taken away
// when the key comes, leaving the screen as it was.
void consoleWaitForKey(Console& console, const char* hint = nullptr);

// True once some output (a text, or the clear) could not be delivered; it
// stays true for the rest of the run.
bool consoleOutputFailed(const Console& console);

// Sets bytes to the memory the process can still have now; false when that
// cannot be told.
bool consoleAvailableMemory(Console& console, std::uint64_t& bytes);

// Whether standard input is a regular file the console can read at any
// offset: sets its size and the offset the next consoleRead reads from.
bool consoleInputFile(Console& console, std::uint64_t& size, std::uint64_t& position);

// Reads up to capacity bytes of that file from offset on, leaving the offset
// consoleRead goes on from alone; several threads may call it at once.
// Returns the bytes read, 0 at the end of the file or on an error.
std::size_t consoleReadAt(Console& console, std::uint64_t offset, char* buffer, std::size_t capacity);

// Makes the next consoleRead read from offset; false when it cannot.
bool consoleSeekInput(Console& console, std::uint64_t offset);

// At an interactive input, drops what was typed and not yet read (the rest
// of a line, lines pasted ahead), so that the next consoleRead takes only
// what is typed from now on. Nothing where the input is a file or a pipe,
// which holds no typing to drop.
void consoleDropTypedAhead(Console& console);
