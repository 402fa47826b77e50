#pragma once

#include "console.h"

#include <cstddef>

// Buffered output to the console. Texts are kept whole in the buffer and the
// buffer is delivered only when it fills or when flushOutput is called (the
// input reader does so before it waits for input).
struct OutputWriter {
    static constexpr std::size_t capacity = 1 << 16;
    Console* console = nullptr;
    std::size_t size = 0;
    char buffer[capacity];
};

void initOutput(OutputWriter& out, Console& console);
void writeText(OutputWriter& out, const char* text);
void writeBytes(OutputWriter& out, const char* bytes, std::size_t size);
// printf-style formatting of one text.
void writeFormatted(OutputWriter& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void flushOutput(OutputWriter& out);
