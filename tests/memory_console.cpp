// The in-memory console: a platform table whose console methods hand out
// chunks of input and record the output.

#include "tests/memory_console.h"

#include "app/console_dialogue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The state is the pointer that openMemoryConsole puts into the table, so it must be a live
// MemoryConsole at an unchanged address.
MemoryConsole& self(void* state) { return *static_cast<MemoryConsole*>(state); }

// Callers run this before their own counting. The first key wait therefore still sees zero waits
// and is not counted, while a second one is.
void noteAction(MemoryConsole& memory) {
    if (memory.keyWaits != 0) ++memory.actionsAfterKey;
}

// The file's bytes from offset on, its hole read as zeros.
std::size_t readInputAt(void* state, std::uint64_t offset, char* buffer, std::size_t capacity) {
    const std::string& file = self(state).file;
    const std::uint64_t size = file.size() + self(state).hole;
    // Also keeps size - offset below from wrapping round.
    if (offset >= size) return 0;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size - offset));
    // With 10 bytes of file, a hole of 6, offset 8 and capacity 16, count is 8 and inFile 2, so 2
    // bytes are copied and 6 zeros follow. An offset inside the hole copies nothing.
    const std::size_t inFile = offset < file.size() ? std::min<std::size_t>(count, file.size() - offset) : 0;
    if (inFile != 0) std::memcpy(buffer, file.data() + offset, inFile);
    std::memset(buffer + inFile, 0, count - inFile);
    return count;
}

std::size_t readInput(void* state, char* buffer, std::size_t capacity) {
    MemoryConsole& memory = self(state);
    noteAction(memory);
    ++memory.reads;
    if (memory.recordsOutputAtRead) memory.outputAtRead.push_back(memory.output);
    if (memory.regularFile) {
        // readInputAt moves no position and counts no read, so both are done here.
        const std::size_t size = readInputAt(state, memory.filePosition, buffer, std::min(capacity, memory.filePiece));
        memory.filePosition += size;
        return size;
    }
    // Passes over used-up and empty chunks, because returning 0 for one of them would read as the
    // end of the input. It happens at the next read, not when a chunk runs out, so that a drop in
    // between still finds the old chunk and leaves the following one alone.
    while (memory.nextChunk < memory.chunks.size() && memory.offset == memory.chunks[memory.nextChunk].size()) {
        ++memory.nextChunk;
        memory.offset = 0;
    }
    if (memory.nextChunk == memory.chunks.size()) return 0;
    const std::string& chunk = memory.chunks[memory.nextChunk];
    const char* next = chunk.data() + memory.offset;
    std::size_t size = std::min(capacity, chunk.size() - memory.offset);
    if (memory.mode == ReadMode::Bytes) size = std::min<std::size_t>(size, 1);
    if (memory.mode == ReadMode::Lines) {
        const void* lineFeed = std::memchr(next, '\n', size);
        // The line feed goes out with its line: "12\n3" gives 3 bytes, then 1. Without a line feed
        // in reach, the whole size is handed out.
        if (lineFeed != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - next) + 1;
    }
    std::memcpy(buffer, next, size);
    memory.offset += size;
    return size;
}

bool writeOutput(void* state, const char* bytes, std::size_t size) {
    MemoryConsole& memory = self(state);
    noteAction(memory);
    // Never wraps, as bytesWritten grows only by what fits. With room for 10 and 8 written, a
    // write of 5 takes 2 and returns false. The markers such as "[clear]" are appended elsewhere
    // and use up no room.
    const std::size_t taken = std::min(size, memory.outputRoom - memory.bytesWritten);
    memory.output.append(bytes, taken);
    memory.bytesWritten += taken;
    if (taken < size) memory.outputFailed = true;
    ++memory.writes;
    return taken == size;
}

bool clearScreen(void* state) {
    MemoryConsole& memory = self(state);
    noteAction(memory);
    memory.output += "[clear]";
    ++memory.clears;
    return true;
}

void waitForKey(void* state, const char* hint) {
    MemoryConsole& memory = self(state);
    noteAction(memory);
    memory.output += "[key]";
    memory.keyHint = hint != nullptr ? hint : "(none)";
    ++memory.keyWaits;
}

bool availableMemory(void* state, std::uint64_t& bytes) {
    // The figure is filled in even when it is reported as unknown; only the return value tells
    // whether it counts.
    bytes = self(state).memory;
    return self(state).memoryKnown;
}

bool inputFile(void* state, std::uint64_t& size, std::uint64_t& position) {
    size = self(state).file.size() + self(state).hole;
    position = self(state).filePosition;
    return self(state).regularFile;
}

bool seekInput(void* state, std::uint64_t offset) {
    // Without a regular file the position is set but no chunk read looks at it, and false tells
    // the caller that the input did not move.
    self(state).filePosition = offset;
    return self(state).regularFile;
}

// A screen in the encoding asked for, or redirected output.
ConsoleTraits openConsole(void* state) {
    const MemoryConsole& memory = self(state);
    return ConsoleTraits{
        .outputInteractive = !memory.redirected,
        .screenClears = !memory.redirected,
        .interactiveEncoding = memory.encoding,
        .inputInteractive = memory.terminal,
    };
}

void reportWriteError(void* state) { ++self(state).writeErrorsReported; }

void dropTypedAhead(void* state) {
    MemoryConsole& memory = self(state);
    noteAction(memory);
    // After a drop the reader holds nothing, so the next number needs a
    // read: a second drop before it is a dialogue going round on what it
    // holds, which would never end.
    if (memory.drops != 0 && memory.readsAtDrop == memory.reads) {
        std::fprintf(stderr, "memory console: a second drop without a read between the two\n");
        // Ends the process, since a recorded test failure would let the endless dialogue go on.
        std::abort();
    }
    memory.readsAtDrop = memory.reads;
    // Recorded also where there is nothing to drop, so that a drop the
    // dialogue should not have asked for shows.
    if (memory.terminal && memory.nextChunk < memory.chunks.size()) memory.offset = memory.chunks[memory.nextChunk].size();
    memory.output += "[drop]";
    ++memory.drops;
}

}  // namespace

// Fields that shape the run, such as chunks, terminal or redirected, are set by the callers before
// this. The console must not be copied or moved afterwards, because the table's state points at
// it.
void openMemoryConsole(MemoryConsole& memory, TextEncoding encoding) {
    memory.encoding = encoding;
    // Starts from the system's table, so entries not replaced below keep the system's methods.
    memory.platform = systemPlatform;
    memory.platform.state = &memory;
    // The name is overloaded with the two-argument function called at the end; the member's type
    // picks the method above.
    memory.platform.openConsole = openConsole;
    memory.platform.readInput = readInput;
    memory.platform.writeOutput = writeOutput;
    memory.platform.clearScreen = clearScreen;
    memory.platform.waitForKey = waitForKey;
    memory.platform.reportWriteError = reportWriteError;
    memory.platform.availableMemory = availableMemory;
    memory.platform.inputFile = inputFile;
    memory.platform.readInputAt = readInputAt;
    memory.platform.seekInput = seekInput;
    memory.platform.dropTypedAhead = dropTypedAhead;
    openConsole(memory.console, memory.platform);
}

namespace {

void openMemoryReader(MemoryReader& reader) {
    reader.memory.recordsOutputAtRead = false;
    openMemoryConsole(reader.memory, TextEncoding::Gbk);
    openOutput(reader.out, reader.memory.console);
    // Comes after openOutput because the reader is given the writer, with flushWriter as the
    // function to call on it.
    reader.opened = openReader(reader.in, reader.memory.console, flushWriter, &reader.out);
}

}  // namespace

MemoryReader::MemoryReader(const std::vector<std::string>& chunks) {
    memory.chunks = chunks;
    openMemoryReader(*this);
}

MemoryReader::MemoryReader(const std::string& file, std::size_t piece, std::uint64_t hole) {
    memory.regularFile = true;
    memory.file = file;
    memory.filePiece = piece;
    memory.hole = hole;
    openMemoryReader(*this);
}

MemoryReader::~MemoryReader() {
    // The reader goes first, in reverse order of opening, since it was given a pointer to the
    // writer.
    closeReader(in);
    closeOutput(out);
}

std::string runDialogueOn(const std::vector<std::string>& chunks, TextEncoding encoding) {
    MemoryConsole memory;
    memory.chunks = chunks;
    openMemoryConsole(memory, encoding);
    // The return value of runDialogue is dropped, so a test that needs it has to set up its own
    // MemoryConsole.
    runDialogue(memory.console);
    return memory.output;
}

std::string runDialogueAtTerminal(const std::vector<std::string>& chunks, ReadMode mode) {
    MemoryConsole memory;
    memory.chunks = chunks;
    memory.mode = mode;
    memory.terminal = true;
    openMemoryConsole(memory, TextEncoding::Utf8);
    runDialogue(memory.console);
    return memory.output;
}

std::string runDialogueOnFile(const std::string& file, std::size_t piece, const RunSettings& settings) {
    MemoryConsole memory;
    memory.regularFile = true;
    memory.file = file;
    memory.filePiece = piece;
    // GBK here, where runDialogueOn defaults to UTF-8, so expected texts must be in GBK bytes.
    openMemoryConsole(memory, TextEncoding::Gbk);
    runDialogue(memory.console, settings);
    return memory.output;
}
