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
    // Standard input as a regular file instead of chunks: file is read in
    // pieces of at most filePiece bytes from filePosition on, and also at
    // any offset.
    bool regularFile = false;
    std::string file;
    std::size_t filePosition = 0;
    std::size_t filePiece = 65536;
    Console console;
};

void openMemoryConsole(MemoryConsole& memory, TextEncoding encoding);

// Runs the whole dialogue on input given as chunks and returns the output.
std::string runDialogueOn(const std::vector<std::string>& chunks, TextEncoding encoding = TextEncoding::Utf8);

// Runs the whole dialogue on input that is a regular file, read in pieces of
// the given size, and returns the output.
std::string runDialogueOnFile(const std::string& file, std::size_t piece = 65536);
