#pragma once

#include "app/run_settings.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "input/input_reader.h"
#include "app/output_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a MemoryConsole hands out its input.
enum class ReadMode {
    Chunks,  // one chunk per read (as a terminal hands out one line), as much of it as the read takes
    Lines,   // at most one line of a chunk per read
    Bytes,   // one byte per read
};

// A console in memory: a platform table of its own (the system's, with the
// console methods its own), under the console every platform has
// (platform/console.h). Input is handed out from the chunks given, output
// collected, and the screen clear and the key wait recorded in the output
// as "[clear]" and "[key]". It is a screen that clears, in the encoding
// asked for, unless redirected.
struct MemoryConsole {
    std::vector<std::string> chunks;
    // Output redirected (set before openMemoryConsole): not a screen, so
    // the console writes a form feed for the clear and GBK whatever the
    // encoding asked for.
    bool redirected = false;
    TextEncoding encoding = TextEncoding::Gbk;
    int writeErrorsReported = 0;
    // The input a terminal (set before openMemoryConsole), where each chunk
    // is what the person typed at once: a line, or a paste of several. A
    // drop of what was typed ahead takes the rest of the chunk being handed
    // out; the chunks after it are what the person types once the program's
    // text is on the screen. Every drop that reaches the console (only at a
    // terminal) is recorded in the output as "[drop]".
    bool terminal = false;
    int drops = 0;
    long reads = 0;
    long readsAtDrop = 0;  // reads when the last drop came
    ReadMode mode = ReadMode::Chunks;
    std::size_t nextChunk = 0;
    std::size_t offset = 0;  // bytes of chunks[nextChunk] already handed out
    std::string output;
    // The output as it stood when each read began (kept while
    // recordsOutputAtRead, which a run of many small reads can turn off).
    std::vector<std::string> outputAtRead;
    bool recordsOutputAtRead = true;
    // The output fails as a full disk fails it once outputRoom bytes of text
    // have been taken: the write that would pass that takes what fits and
    // fails; outputFailed is true from then on, and the console writes no
    // more.
    // The clear and the key wait are still recorded.
    std::size_t outputRoom = SIZE_MAX;
    std::size_t bytesWritten = 0;
    bool outputFailed = false;
    int keyWaits = 0;
    std::string keyHint;  // the hint the last key wait was given
    int clears = 0;
    int writes = 0;
    // Reads, writes, clears and key waits after the first key wait.
    int actionsAfterKey = 0;
    // The memory the console reports as left; none reported unless known.
    bool memoryKnown = false;
    std::uint64_t memory = 0;
    // Standard input as a regular file instead of chunks: file is read in
    // pieces of at most filePiece bytes from filePosition on, and also at
    // any offset.
    bool regularFile = false;
    std::string file;
    std::size_t filePosition = 0;
    std::size_t filePiece = 65536;
    // The file goes on after `file` with this many zero bytes, as the hole
    // of a sparse file reads (a file far larger than the test's memory).
    std::uint64_t hole = 0;
    Platform platform;
    Console console;
};

void openMemoryConsole(MemoryConsole& memory, TextEncoding encoding);

// An input reader of its own over a memory console (GBK, the output
// collected but no output kept at each read), with its writer; open from
// construction to destruction.
struct MemoryReader {
    MemoryConsole memory;
    OutputWriter out;
    InputReader in;
    bool opened = false;  // false when the reader's buffer could not be had
    // The input in chunks, one per read.
    explicit MemoryReader(const std::vector<std::string>& chunks);
    // The input a regular file, read in pieces of at most piece bytes, and
    // followed by a hole of that many zero bytes.
    MemoryReader(const std::string& file, std::size_t piece, std::uint64_t hole = 0);
    MemoryReader(const MemoryReader&) = delete;
    MemoryReader& operator=(const MemoryReader&) = delete;
    ~MemoryReader();
};

// Runs the whole dialogue on input given as chunks and returns the output.
std::string runDialogueOn(const std::vector<std::string>& chunks, TextEncoding encoding = TextEncoding::Utf8);

// The same with the input a terminal (MemoryConsole::terminal), handed out
// as mode says.
std::string runDialogueAtTerminal(const std::vector<std::string>& chunks, ReadMode mode = ReadMode::Chunks);

// Runs the whole dialogue on input that is a regular file, read in pieces of
// the given size, with the given settings, and returns the output.
std::string runDialogueOnFile(const std::string& file, std::size_t piece = 65536, const RunSettings& settings = {});
