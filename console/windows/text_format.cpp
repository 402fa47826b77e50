#include "text_format.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// MinGW's printf gives the digits and the rounding of the GNU C library, but
// prints every NaN as "nan", where the GNU library shows its sign: "-nan" for
// the NaN that x86 arithmetic produces (inf - inf). So the format is walked
// directive by directive here, NaNs are written with their sign, and every
// other directive is left to MinGW's printf one at a time.

namespace {

enum class ArgumentType { Int, Long, LongLong, IntMax, Size, PtrDiff, Unsigned, UnsignedLong, UnsignedLongLong, UIntMax,
                          Double, LongDouble, Char, String, Pointer };

// One conversion directive, kept in a format of its own that holds it alone.
struct Directive {
    char format[32];
    bool widthArgument = false;      // "*": the width is an argument
    bool precisionArgument = false;  // ".*": so is the precision
    int width = 0;
    bool leftAlign = false;
    bool plus = false;
    bool space = false;
    char conversion = 0;
    ArgumentType type = ArgumentType::Int;
    bool negativeNan = false;  // a NaN is written as negative whatever its sign
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the directive that starts after a '%'; returns the first character
// after it, or nullptr for anything this walk does not handle (positional
// arguments, %n, an unknown conversion), which is then left to printf whole.
const char* parseDirective(const char* p, Directive& d) {
    d = Directive{};
    const char* start = p;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
        d.leftAlign = d.leftAlign || *p == '-';
        d.plus = d.plus || *p == '+';
        d.space = d.space || *p == ' ';
        ++p;
    }
    if (*p == '*') {
        d.widthArgument = true;
        ++p;
    } else {
        while (isDigit(*p)) {
            if (d.width > INT_MAX / 10 - 1) return nullptr;
            d.width = d.width * 10 + (*p++ - '0');
        }
    }
    if (*p == '$') return nullptr;
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            d.precisionArgument = true;
            ++p;
        } else {
            while (isDigit(*p)) ++p;
        }
    }
    enum class Size { Default, Short, Long, LongLong, IntMax, SizeT, PtrDiff, LongDouble } size = Size::Default;
    if (p[0] == 'h') {
        size = Size::Short;
        p += p[1] == 'h' ? 2 : 1;
    } else if (p[0] == 'l' && p[1] == 'l') {
        size = Size::LongLong;
        p += 2;
    } else if (p[0] == 'l') {
        size = Size::Long;
        ++p;
    } else if (p[0] == 'j') {
        size = Size::IntMax;
        ++p;
    } else if (p[0] == 'z') {
        size = Size::SizeT;
        ++p;
    } else if (p[0] == 't') {
        size = Size::PtrDiff;
        ++p;
    } else if (p[0] == 'L') {
        size = Size::LongDouble;
        ++p;
    }
    d.conversion = *p;
    switch (d.conversion) {
    case 'd':
    case 'i':
        d.type = size == Size::Long       ? ArgumentType::Long
                 : size == Size::LongLong ? ArgumentType::LongLong
                 : size == Size::IntMax   ? ArgumentType::IntMax
                 : size == Size::SizeT    ? ArgumentType::Size
                 : size == Size::PtrDiff  ? ArgumentType::PtrDiff
                                          : ArgumentType::Int;
        break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        d.type = size == Size::Long       ? ArgumentType::UnsignedLong
                 : size == Size::LongLong ? ArgumentType::UnsignedLongLong
                 : size == Size::IntMax   ? ArgumentType::UIntMax
                 : size == Size::SizeT    ? ArgumentType::Size
                 : size == Size::PtrDiff  ? ArgumentType::PtrDiff
                                          : ArgumentType::Unsigned;
        break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        d.type = size == Size::LongDouble ? ArgumentType::LongDouble : ArgumentType::Double;
        break;
    case 'c':
        if (size != Size::Default) return nullptr;
        d.type = ArgumentType::Char;
        break;
    case 's':
        if (size != Size::Default) return nullptr;
        d.type = ArgumentType::String;
        break;
    case 'p':
        d.type = ArgumentType::Pointer;
        break;
    default:
        return nullptr;
    }
    ++p;
    const std::size_t length = static_cast<std::size_t>(p - start);
    if (length + 2 > sizeof d.format) return nullptr;
    d.format[0] = '%';
    std::memcpy(d.format + 1, start, length);
    d.format[length + 1] = '\0';
    return p;
}

// True when every directive of the format can be walked one by one.
bool walkable(const char* format) {
    for (const char* p = format; *p != '\0';) {
        if (*p++ != '%') continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        Directive d;
        p = parseDirective(p, d);
        if (p == nullptr) return false;
    }
    return true;
}

// True for the program's own formats, whose directives are "%d" and "%.2f"
// alone: there, as on Linux on every processor, "%.2f" writes every NaN as
// "-nan", the bytes x86 gives the NaN of an invalid operation.
bool resultsFormat(const char* format) {
    for (const char* p = format; *p != '\0';) {
        if (*p++ != '%') continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        Directive d;
        p = parseDirective(p, d);
        if (p == nullptr || (std::strcmp(d.format, "%d") != 0 && std::strcmp(d.format, "%.2f") != 0)) return false;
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

void appendSpaces(Sink& sink, std::size_t count) {
    for (; count > 0; --count) append(sink, " ", 1);
}

// A NaN as the GNU C library writes it: its sign (or the '+' or ' ' flag),
// "nan" or "NAN", padded with spaces to the width; precision and the '0' and
// '#' flags do not apply.
void appendNan(Sink& sink, const Directive& d, int width, bool negative) {
    const bool upper = d.conversion == 'F' || d.conversion == 'E' || d.conversion == 'G' || d.conversion == 'A';
    char text[5];
    std::size_t length = 0;
    if (negative) {
        text[length++] = '-';
    } else if (d.plus) {
        text[length++] = '+';
    } else if (d.space) {
        text[length++] = ' ';
    }
    std::memcpy(text + length, upper ? "NAN" : "nan", 3);
    length += 3;
    bool left = d.leftAlign;
    if (width < 0) {  // a negative width argument means left alignment
        left = true;
        width = width == INT_MIN ? INT_MAX : -width;
    }
    const std::size_t padding = static_cast<std::size_t>(width) > length ? static_cast<std::size_t>(width) - length : 0;
    if (!left) appendSpaces(sink, padding);
    append(sink, text, length);
    if (left) appendSpaces(sink, padding);
}

// Formats one directive with its value through printf; false on an error.
template <typename T>
bool appendDirective(Sink& sink, const Directive& d, int width, int precision, T value) {
    char small[512];
    auto print = [&](char* to, std::size_t size) {
        if (d.widthArgument && d.precisionArgument) return std::snprintf(to, size, d.format, width, precision, value);
        if (d.widthArgument) return std::snprintf(to, size, d.format, width, value);
        if (d.precisionArgument) return std::snprintf(to, size, d.format, precision, value);
        return std::snprintf(to, size, d.format, value);
    };
    const int length = print(small, sizeof small);
    if (length < 0) return false;
    const auto count = static_cast<std::size_t>(length);
    if (count < sizeof small) {
        append(sink, small, count);
        return true;
    }
    char* large = static_cast<char*>(std::malloc(count + 1));
    if (large == nullptr) return false;
    print(large, count + 1);
    append(sink, large, count);
    std::free(large);
    return true;
}

template <typename T>
bool appendFloating(Sink& sink, const Directive& d, int width, int precision, T value) {
    if (std::isnan(value)) {
        appendNan(sink, d, d.widthArgument ? width : d.width, std::signbit(value) || d.negativeNan);
        return true;
    }
    return appendDirective(sink, d, width, precision, value);
}

bool appendArgument(Sink& sink, const Directive& d, std::va_list& args) {
    const int width = d.widthArgument ? va_arg(args, int) : 0;
    const int precision = d.precisionArgument ? va_arg(args, int) : 0;
    switch (d.type) {
    case ArgumentType::Int:
    case ArgumentType::Char:
        return appendDirective(sink, d, width, precision, va_arg(args, int));
    case ArgumentType::Long:
        return appendDirective(sink, d, width, precision, va_arg(args, long));
    case ArgumentType::LongLong:
        return appendDirective(sink, d, width, precision, va_arg(args, long long));
    case ArgumentType::IntMax:
        return appendDirective(sink, d, width, precision, va_arg(args, std::intmax_t));
    case ArgumentType::Size:
        return appendDirective(sink, d, width, precision, va_arg(args, std::size_t));
    case ArgumentType::PtrDiff:
        return appendDirective(sink, d, width, precision, va_arg(args, std::ptrdiff_t));
    case ArgumentType::Unsigned:
        return appendDirective(sink, d, width, precision, va_arg(args, unsigned));
    case ArgumentType::UnsignedLong:
        return appendDirective(sink, d, width, precision, va_arg(args, unsigned long));
    case ArgumentType::UnsignedLongLong:
        return appendDirective(sink, d, width, precision, va_arg(args, unsigned long long));
    case ArgumentType::UIntMax:
        return appendDirective(sink, d, width, precision, va_arg(args, std::uintmax_t));
    case ArgumentType::Double:
        return appendFloating(sink, d, width, precision, va_arg(args, double));
    case ArgumentType::LongDouble:
        return appendFloating(sink, d, width, precision, va_arg(args, long double));
    case ArgumentType::String:
        return appendDirective(sink, d, width, precision, va_arg(args, const char*));
    case ArgumentType::Pointer:
        return appendDirective(sink, d, width, precision, va_arg(args, void*));
    }
    return false;
}

}  // namespace

int formatText(char* buffer, std::size_t size, const char* format, std::va_list args) {
    if (!walkable(format)) return std::vsnprintf(buffer, size, format, args);
    const bool results = resultsFormat(format);
    std::va_list rest;
    va_copy(rest, args);
    Sink sink{buffer, size};
    bool ok = true;
    for (const char* p = format; *p != '\0' && ok;) {
        const char* literal = p;
        while (*p != '\0' && *p != '%') ++p;
        append(sink, literal, static_cast<std::size_t>(p - literal));
        if (*p == '\0') break;
        ++p;
        if (*p == '%') {
            append(sink, "%", 1);
            ++p;
            continue;
        }
        Directive d;
        p = parseDirective(p, d);
        d.negativeNan = results && std::strcmp(d.format, "%.2f") == 0;
        ok = appendArgument(sink, d, rest);
    }
    va_end(rest);
    if (size > 0) buffer[sink.length < size ? sink.length : size - 1] = '\0';
    if (!ok || sink.length > static_cast<std::size_t>(INT_MAX)) return -1;
    return static_cast<int>(sink.length);
}
