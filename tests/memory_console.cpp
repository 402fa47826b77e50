#include "memory_console.h"

#include "console_dialogue.h"

#include <algorithm>
#include <cstring>

namespace {

MemoryConsole& self(void* state) { return *static_cast<MemoryConsole*>(state); }

std::size_t readInput(void* state, char* buffer, std::size_t capacity) {
    MemoryConsole& memory = self(state);
    memory.outputAtRead.push_back(memory.output);
    if (memory.regularFile) {
        const std::size_t size =
            std::min({capacity, memory.filePiece, memory.file.size() - std::min(memory.filePosition, memory.file.size())});
        if (size != 0) std::memcpy(buffer, memory.file.data() + memory.filePosition, size);
        memory.filePosition += size;
        return size;
    }
    while (memory.nextChunk < memory.chunks.size() && memory.chunks[memory.nextChunk].empty()) ++memory.nextChunk;
    if (memory.nextChunk == memory.chunks.size()) return 0;
    std::string& chunk = memory.chunks[memory.nextChunk];
    const std::size_t size = std::min(capacity, chunk.size());
    std::memcpy(buffer, chunk.data(), size);
    chunk.erase(0, size);
    return size;
}

void writeOutput(void* state, const char* bytes, std::size_t size) {
    self(state).output.append(bytes, size);
    ++self(state).writes;
}
void clearScreen(void* state) { self(state).output += "[clear]"; }
void waitForKey(void* state) {
    self(state).output += "[key]";
    ++self(state).keyWaits;
}

bool availableMemory(void* state, std::uint64_t& bytes) {
    bytes = self(state).memory;
    return self(state).memoryKnown;
}

bool inputFile(void* state, std::uint64_t& size, std::uint64_t& position) {
    size = self(state).file.size();
    position = self(state).filePosition;
    return self(state).regularFile;
}

std::size_t readInputAt(void* state, std::uint64_t offset, char* buffer, std::size_t capacity) {
    const std::string& file = self(state).file;
    if (offset >= file.size()) return 0;
    const std::size_t size = std::min<std::size_t>(capacity, file.size() - offset);
    std::memcpy(buffer, file.data() + offset, size);
    return size;
}

bool seekInput(void* state, std::uint64_t offset) {
    self(state).filePosition = offset;
    return self(state).regularFile;
}

}  // namespace

void openMemoryConsole(MemoryConsole& memory, TextEncoding encoding) {
    memory.console.state = &memory;
    memory.console.encoding = encoding;
    memory.console.readInput = readInput;
    memory.console.writeOutput = writeOutput;
    memory.console.clearScreen = clearScreen;
    memory.console.waitForKey = waitForKey;
    memory.console.availableMemory = availableMemory;
    memory.console.inputFile = inputFile;
    memory.console.readInputAt = readInputAt;
    memory.console.seekInput = seekInput;
}

std::string runDialogueOn(const std::vector<std::string>& chunks, TextEncoding encoding) {
    MemoryConsole memory;
    memory.chunks = chunks;
    openMemoryConsole(memory, encoding);
    runDialogue(memory.console);
    return memory.output;
}

std::string runDialogueOnFile(const std::string& file, std::size_t piece) {
    MemoryConsole memory;
    memory.regularFile = true;
    memory.file = file;
    memory.filePiece = piece;
    openMemoryConsole(memory, TextEncoding::Gbk);
    runDialogue(memory.console);
    return memory.output;
}
