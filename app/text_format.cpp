// The printf-style formatting of the dialogue's texts: %d and %.2f.

#include "app/text_format.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

// The formatter is the program's own rather than the C runtime's printf
// because the runtimes do not agree: they write a NaN differently and differ
// in the digits of long fixed-point values, and the program's bytes must be
// the same on every platform. The digits come from std::to_chars, which
// works from the exact binary value in every standard library we build
// with; what is done here is the rest: the directives, the non-finite
// values, the truncation. Only what the texts use is implemented.

namespace {

// The text being built: as much as fits in the buffer, and its whole length.
struct Sink {
    char* buffer;
    std::size_t size;
    std::size_t length;
};

void append(Sink& sink, const char* bytes, std::size_t count) {
    if (sink.length + 1 < sink.size) {
        const std::size_t room = sink.size - 1 - sink.length;
        std::memcpy(sink.buffer + sink.length, bytes, count < room ? count : room);
    }
    sink.length += count;
}

void appendInt(Sink& sink, int value) {
    char text[11];  // "-2147483648"
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    append(sink, text, static_cast<std::size_t>(result.ptr - text));
}

// "%.2f".
void appendFixed(Sink& sink, double value) {
    // to_chars writes the non-finite values in its own way ("nan" or "-nan"
    // by the sign bit), so they are not left to it.
    if (std::isnan(value)) {
        // Every NaN the program meets comes from an invalid operation such
        // as inf - inf, or is carried on from one (the reader refuses "nan").
        // x86 arithmetic gives that NaN its sign bit and the x86 builds have
        // always printed it "-nan"; other processors (ARM64) give it none.
        // Writing every NaN so, whatever its sign bit, keeps those bytes and
        // makes them the same on every processor.
        append(sink, "-nan", 4);
        return;
    }
    if (std::isinf(value)) {
        append(sink, value < 0 ? "-inf" : "inf", value < 0 ? 4 : 3);
        return;
    }
    // A finite value: the exact binary value rounded to the nearest
    // hundredth, a tie to the even digit, every digit of the whole part
    // written out, and a '-' whenever the sign bit is set ("-0.00").
    char text[313];  // a sign, the 309 digits of the largest double, ".00"
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    append(sink, text, static_cast<std::size_t>(result.ptr - text));
}

}  // namespace

int formatText(char* buffer, std::size_t size, const char* format, std::va_list args) {
    Sink sink{buffer, size, 0};
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            const char* start = p;
            while (*p != '\0' && *p != '%') ++p;
            append(sink, start, static_cast<std::size_t>(p - start));
        } else if (p[1] == 'd') {
            appendInt(sink, va_arg(args, int));
            p += 2;
        } else if (p[1] == '.' && p[2] == '2' && p[3] == 'f') {
            appendFixed(sink, va_arg(args, double));
            p += 4;
        } else if (p[1] == '%') {
            append(sink, "%", 1);
            p += 2;
        } else {
            // Not one of ours: kept as text, so that it shows.
            append(sink, "%", 1);
            ++p;
        }
    }
    if (size > 0) buffer[sink.length < size ? sink.length : size - 1] = '\0';
    return sink.length > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(sink.length);
}
