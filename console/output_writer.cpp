/*
 * Gathers output in one fixed-size block and passes it to the console when the next piece does not
 * fit or a flush is asked for. Formatted text takes the same path as plain bytes, so everything
 * appears in the order written. If the block cannot be obtained, capacity stays 0 and each piece
 * goes straight to the console.
 */
#include "output_writer.h"

#include "text_format.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

void initOutput(OutputWriter& out, Console& console) {
    out = OutputWriter{};
    out.console = &console;
    out.buffer = static_cast<char*>(std::malloc(OutputWriter::bufferSize));
    if (out.buffer != nullptr) out.capacity = OutputWriter::bufferSize;
}

void closeOutput(OutputWriter& out) {
    flushOutput(out);
    std::free(out.buffer);
    out.buffer = nullptr;
    out.capacity = 0;
}

void flushOutput(OutputWriter& out) {
    if (out.size == 0) return;
    consoleWrite(*out.console, out.buffer, out.size);
    out.size = 0;
}

void writeBytes(OutputWriter& out, const char* bytes, std::size_t size) {
    if (size == 0) return;
    if (size > out.capacity - out.size) flushOutput(out);
    // The flush above has already run for such a piece, so writing it directly cannot overtake
    // earlier output.
    if (size > out.capacity) {
        consoleWrite(*out.console, bytes, size);
        return;
    }
    std::memcpy(out.buffer + out.size, bytes, size);
    out.size += size;
}

void writeText(OutputWriter& out, const char* text) { writeBytes(out, text, std::strlen(text)); }

void writeFormatted(OutputWriter& out, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // Formatting uses up args, so a second pass needs its own copy, which every way out must end.
    std::va_list again;
    va_copy(again, args);
    char small[512];
    const int length = formatText(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    // Strictly less, because the terminator needs a byte: 511 characters fit, 512 do not.
    if (static_cast<std::size_t>(length) < sizeof small) {
        va_end(again);
        writeBytes(out, small, static_cast<std::size_t>(length));
        return;
    }
    // A value such as 1e300 printed in fixed point is longer than the small
    // buffer; format it once more into a block of the right size.
    const auto size = static_cast<std::size_t>(length) + 1;
    char* large = static_cast<char*>(std::malloc(size));
    if (large != nullptr) {
        formatText(large, size, format, again);
        writeBytes(out, large, size - 1);
        std::free(large);
    }
    va_end(again);
}
