#include "memory_console.h"

#include "console_dialogue.h"

#include <algorithm>
#include <cstring>

namespace {

MemoryConsole& self(void* state) { return *static_cast<MemoryConsole*>(state); }

std::size_t readInput(void* state, char* buffer, std::size_t capacity) {
    MemoryConsole& memory = self(state);
    memory.outputAtRead.push_back(memory.output);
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

}  // namespace

void openMemoryConsole(MemoryConsole& memory, TextEncoding encoding) {
    memory.console.state = &memory;
    memory.console.encoding = encoding;
    memory.console.readInput = readInput;
    memory.console.writeOutput = writeOutput;
    memory.console.clearScreen = clearScreen;
    memory.console.waitForKey = waitForKey;
    memory.console.availableMemory = availableMemory;
}

std::string runDialogueOn(const std::vector<std::string>& chunks, TextEncoding encoding) {
    MemoryConsole memory;
    memory.chunks = chunks;
    openMemoryConsole(memory, encoding);
    runDialogue(memory.console);
    return memory.output;
}
