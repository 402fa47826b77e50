#pragma once

#include "console.h"

#include <cstdint>
#include <string>
#include <vector>

// A console in memory: input handed out in the chunks given (one chunk per
// read, as a terminal hands out one line), output collected, and the screen
// clear and the key wait recorded in the output as "[clear]" and "[key]".
struct MemoryConsole {
    std::vector<std::string> chunks;
    std::size_t nextChunk = 0;
    std::string output;
    // The output as it stood when each read began.
    std::vector<std::string> outputAtRead;
    int keyWaits = 0;
    int writes = 0;
    // The memory the console reports as left; none reported unless known.
    bool memoryKnown = false;
    std::uint64_t memory = 0;
    Console console;
};

void openMemoryConsole(MemoryConsole& memory, TextEncoding encoding);

// Runs the whole dialogue on input given as chunks and returns the output.
std::string runDialogueOn(const std::vector<std::string>& chunks, TextEncoding encoding = TextEncoding::Utf8);
