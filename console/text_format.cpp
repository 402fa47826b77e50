#include "console/text_format.h"

#include <climits>
#include <cstdint>
#include <cstring>

// The formatter is written here rather than left to the C runtime because
// the runtimes do not agree: they differ in the digits of long fixed-point
// values and in how a NaN is written, and the program's bytes must be the
// same on every platform. Only what the texts use is implemented.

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

// Writes the decimal digits of value at to, without leading zeros ("0" for
// zero); returns the end.
char* putDigits(char* to, std::uint64_t value) {
    char reversed[20];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *to++ = reversed[--count];
    return to;
}

void appendInt(Sink& sink, int value) {
    // Room for any 64-bit magnitude that putDigits can write, not just the
    // eleven characters of an int, so no compiler takes it for an overflow.
    char text[24];
    char* end = text;
    // The magnitude is taken in unsigned arithmetic, where negating INT_MIN
    // is defined.
    auto magnitude = static_cast<unsigned>(value);
    if (value < 0) {
        *end++ = '-';
        magnitude = 0u - magnitude;
    }
    end = putDigits(end, magnitude);
    append(sink, text, static_cast<std::size_t>(end - text));
}

// A whole number below 2^1024, the bound of the doubles, in limbs of
// nine decimal digits, least significant first. Thirty-five limbs hold 315
// digits; 2^1024 has 309.
struct Decimal {
    static constexpr std::uint32_t base = 1000000000;
    static constexpr int capacity = 35;
    std::uint32_t limbs[capacity];
    int count;
};

Decimal toDecimal(std::uint64_t value) {
    Decimal d{};
    do {
        d.limbs[d.count++] = static_cast<std::uint32_t>(value % Decimal::base);
        value /= Decimal::base;
    } while (value != 0);
    return d;
}

void multiplyByPowerOfTwo(Decimal& d, int exponent) {
    while (exponent > 0) {
        const int step = exponent < 32 ? exponent : 32;
        exponent -= step;
        // A limb times 2^32 plus a carry below 2^33 stays below 2^63.
        std::uint64_t carry = 0;
        for (int i = 0; i < d.count; ++i) {
            const std::uint64_t product = (std::uint64_t{d.limbs[i]} << step) + carry;
            d.limbs[i] = static_cast<std::uint32_t>(product % Decimal::base);
            carry = product / Decimal::base;
        }
        for (; carry != 0; carry /= Decimal::base) d.limbs[d.count++] = static_cast<std::uint32_t>(carry % Decimal::base);
    }
}

char* putDecimal(char* to, const Decimal& d) {
    to = putDigits(to, d.limbs[d.count - 1]);
    for (int i = d.count - 2; i >= 0; --i) {
        std::uint32_t limb = d.limbs[i];
        for (int k = 8; k >= 0; --k) {
            to[k] = static_cast<char>('0' + limb % 10);
            limb /= 10;
        }
        to += 9;
    }
    return to;
}

// "%.2f". A finite double is m * 2^e exactly, with m below 2^53; the digits
// are worked out from m and e in integers, so nothing is lost on the way.
void appendFixed(Sink& sink, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);

    if (biasedExponent == 0x7ff && fraction != 0) {
        // Every NaN the program meets comes from an invalid operation such
        // as inf - inf, or is carried on from one (the reader refuses "nan").
        // x86 arithmetic gives that NaN its sign bit and the x86 builds have
        // always printed it "-nan"; other processors (ARM64) give it none.
        // Writing every NaN so, whatever its sign bit, keeps those bytes and
        // makes them the same on every processor.
        append(sink, "-nan", 4);
        return;
    }
    if (biasedExponent == 0x7ff) {
        append(sink, negative ? "-inf" : "inf", negative ? 4 : 3);
        return;
    }

    char text[320];  // a sign, the 309 digits of the largest double, ".00"
    char* end = text;
    if (negative) *end++ = '-';
    const std::uint64_t m = biasedExponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
    const int e = (biasedExponent == 0 ? 1 : biasedExponent) - 1075;

    if (e >= 0) {
        // A whole number, up to 309 digits long.
        Decimal whole = toDecimal(m);
        multiplyByPowerOfTwo(whole, e);
        end = putDecimal(end, whole);
        std::memcpy(end, ".00", 3);
        end += 3;
        append(sink, text, static_cast<std::size_t>(end - text));
        return;
    }

    // value = whole + rest / 2^k.
    const int k = -e;
    std::uint64_t whole = k < 64 ? m >> k : 0;
    const std::uint64_t rest = k < 64 ? m & ((std::uint64_t{1} << k) - 1) : m;
    std::uint64_t hundredths = 0;
    if (k < 64) {
        // rest is below 2^53, so 100 * rest is below 2^60: rest / 2^k in
        // hundredths is scaled / 2^k, with remainder / 2^k of a hundredth
        // left over, which decides the rounding.
        const std::uint64_t scaled = rest * 100;
        hundredths = scaled >> k;
        const std::uint64_t remainder = scaled & ((std::uint64_t{1} << k) - 1);
        const std::uint64_t half = std::uint64_t{1} << (k - 1);
        if (remainder > half || (remainder == half && hundredths % 2 == 1)) ++hundredths;
    }
    // Otherwise the value is below 2^53 / 2^64, far below half a hundredth.
    if (hundredths == 100) {
        ++whole;
        hundredths = 0;
    }
    end = putDigits(end, whole);
    *end++ = '.';
    *end++ = static_cast<char>('0' + hundredths / 10);
    *end++ = static_cast<char>('0' + hundredths % 10);
    append(sink, text, static_cast<std::size_t>(end - text));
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
