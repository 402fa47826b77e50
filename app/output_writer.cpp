// Buffered output to the console, whole texts at a time.

#include "app/output_writer.h"

#include "app/text_format.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Gathers texts in one heap block and hands them to the console in the order written: writeText
// and writeFormatted both go through writeBytes, which keeps size within capacity.
void openOutput(OutputWriter& out, Console& console) {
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
    // With 65530 bytes pending, a 10-byte text finds room for 6, so the pending bytes go out
    // first.
    if (size > out.capacity - out.size) flushOutput(out);
    // Also taken by every text when capacity is 0; nothing is pending by now, so order holds.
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
    char text[OutputWriter::formatBufferSize];
    const int length = formatText(text, sizeof text, format, args);
    va_end(args);
    if (length <= 0) return;
    const auto size = static_cast<std::size_t>(length);
    // length counts the whole text, even what was cut: 600 means only 511 bytes are stored.
    writeBytes(out, text, size < sizeof text ? size : sizeof text - 1);
}
