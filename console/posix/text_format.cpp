#include "text_format.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// The GNU C library writes a NaN with its sign. x86 arithmetic gives the NaN
// of an invalid operation (inf - inf, 0 / 0) the sign bit, ARM64 arithmetic
// gives it none; every NaN this program prints comes from such an operation
// or from one before it (the reader refuses "nan"). So that every processor
// prints the x86 bytes, the program's formats, made of "%d" and "%.2f"
// alone, are walked here and "%.2f" writes any NaN as "-nan"; any other
// format goes to vsnprintf as it is.

namespace {

enum class Directive { Integer, TwoDecimals, Percent, Other };

// The directive that starts after a '%', and the length of what follows it.
Directive directiveAt(const char* p, std::size_t& length) {
    if (p[0] == 'd') {
        length = 1;
        return Directive::Integer;
    }
    if (p[0] == '%') {
        length = 1;
        return Directive::Percent;
    }
    if (std::strncmp(p, ".2f", 3) == 0) {
        length = 3;
        return Directive::TwoDecimals;
    }
    return Directive::Other;
}

bool onlyIntegersAndTwoDecimals(const char* format) {
    for (const char* p = format; (p = std::strchr(p, '%')) != nullptr;) {
        std::size_t length = 0;
        if (directiveAt(p + 1, length) == Directive::Other) return false;
        p += 1 + length;
    }
    return true;
}

// The text being built: as much as fits in the buffer, and its whole length.
struct Sink {
    char* buffer;
    std::size_t size;
    std::size_t length = 0;
};

void append(Sink& sink, const char* bytes, std::size_t count) {
    if (sink.length + 1 < sink.size) {
        const std::size_t room = sink.size - 1 - sink.length;
        std::memcpy(sink.buffer + sink.length, bytes, count < room ? count : room);
    }
    sink.length += count;
}

}  // namespace

int formatText(char* buffer, std::size_t size, const char* format, std::va_list args) {
    if (!onlyIntegersAndTwoDecimals(format)) return std::vsnprintf(buffer, size, format, args);
    std::va_list rest;
    va_copy(rest, args);
    Sink sink{buffer, size};
    for (const char* p = format; *p != '\0';) {
        const char* percent = std::strchr(p, '%');
        const std::size_t literal = percent != nullptr ? static_cast<std::size_t>(percent - p) : std::strlen(p);
        append(sink, p, literal);
        if (percent == nullptr) break;
        std::size_t length = 0;
        const Directive directive = directiveAt(percent + 1, length);
        p = percent + 1 + length;
        if (directive == Directive::Percent) {
            append(sink, "%", 1);
            continue;
        }
        // Room for "%.2f" of the largest double: 309 digits, a sign, the
        // point and two decimals.
        char text[320];
        int count = 0;
        if (directive == Directive::Integer) {
            count = std::snprintf(text, sizeof text, "%d", va_arg(rest, int));
        } else {
            const double value = va_arg(rest, double);
            count = std::isnan(value) ? std::snprintf(text, sizeof text, "-nan") : std::snprintf(text, sizeof text, "%.2f", value);
        }
        if (count < 0 || static_cast<std::size_t>(count) >= sizeof text) {
            va_end(rest);
            return -1;
        }
        append(sink, text, static_cast<std::size_t>(count));
    }
    va_end(rest);
    if (size > 0) buffer[sink.length < size ? sink.length : size - 1] = '\0';
    return sink.length > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(sink.length);
}
