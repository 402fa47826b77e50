#pragma once

#include "platform/console.h"

#include <cstddef>

// Buffered output to the console. Texts are kept whole in the buffer and the
// buffer is delivered only when it fills or when flushOutput is called (the
// input reader does so before it waits for input). The buffer is a heap
// block, not part of the structure, so a writer on the stack costs the stack
// almost nothing (the program runs under a stack limit of a few dozen KiB).
struct OutputWriter {
    static constexpr std::size_t bufferSize = 1 << 16;
    // Room for one formatted text and its terminating zero, on the stack.
    static constexpr std::size_t formatBufferSize = 512;
    Console* console = nullptr;
    char* buffer = nullptr;
    std::size_t capacity = 0;  // 0 when no buffer could be had: texts go out one by one
    std::size_t size = 0;
};

// Obtains the buffer. Without memory for it the writer still works, handing
// every text to the console as it comes.
void openOutput(OutputWriter& out, Console& console);
// Delivers what is pending and releases the buffer.
void closeOutput(OutputWriter& out);
void writeText(OutputWriter& out, const char* text);
void writeBytes(OutputWriter& out, const char* bytes, std::size_t size);
// printf-style formatting of one text, with the directives of text_format.h.
// The text must fit the format buffer: longestFormatted(format) below
// formatBufferSize (the messages assert it of themselves); the bytes beyond
// it would be lost.
void writeFormatted(OutputWriter& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void flushOutput(OutputWriter& out);

// flushOutput on the writer at out, as an input reader's deliverOutput.
inline void flushWriter(void* out) { flushOutput(*static_cast<OutputWriter*>(out)); }
