#pragma once

#include "input/byte_classes.h"
#include "input/decimal_digit.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The number nearly every system is written in, digits with a short
// fraction and nothing else: read alone from a buffer in a few word
// operations (readPlainNumber), or found many at a time in a window of the
// buffer (scanPlainNumbers) and converted after, without a branch that
// depends on a sign or on digits. Everything these do not take is left to
// readBufferedNumber and the scanner (number_parser.h), whose rules they
// follow to the byte. They are defined here, inline, because the readers'
// inner loops call them for every number and must have them inlined.

// Bytes readPlainNumber may look at from where the number starts: a sign,
// seven integer digits (or a word of eight), the point, a word of fraction.
inline constexpr std::size_t plainNumberReach = 17;

namespace plain_number_detail {

inline constexpr double exactPowersOfTen[8] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
inline constexpr std::uint64_t powersOfTen[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Eight bytes as a little-endian word, the first byte lowest.
inline std::uint64_t loadWord(const char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// How many of the word's bytes, from the first, are decimal digits.
inline int leadingDigits(std::uint64_t word) {
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0;
    constexpr std::uint64_t threes = 0x3030303030303030;
    // A byte is a digit when its high half is 3 and its low half at most 9
    // (adding 6 leaves the high half alone). The carry out of a byte of FA
    // or more spoils only the bytes after it, and those are not counted.
    // Eight digits leave no bit set, and countr_zero of 0 is 64.
    const std::uint64_t notDigits = ((word & high) ^ threes) | (((word + 0x0606060606060606) & high) ^ threes);
    return std::countr_zero(notDigits) / 8;
}

// The value of the first count (0 to 7) digit bytes of the word, in three
// multiplications: the digits are moved to the top, so that the bytes below
// them read as leading zeros, then joined in pairs, fours and the eight. Two
// shifts, so that a count of 0 moves everything out and gives 0.
inline std::uint64_t digitsValue(std::uint64_t word, int count) {
    std::uint64_t v = ((word - 0x3030303030303030) << (8 * (7 - count))) << 8;
    v = ((v & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    return ((v & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

}  // namespace plain_number_detail

// Reads the number at first when it is a sign (optional), at most seven
// integer digits, and optionally a point and at most seven fraction digits,
// with at least one digit in all, followed by a byte that may follow a
// number. Needs plainNumberReach bytes readable from first, and does not let
// any of them past that byte change the outcome. Stores the value, correctly
// rounded, and the number's length, and returns true; returns false,
// storing nothing, for anything else.
//
// Why the value is exact: the digits form an integer m below 10^14 < 2^53
// and the fraction has f <= 7 digits, so m and 10^f are both doubles, and
// the one division m / 10^f is the correctly rounded m * 10^-f.
inline bool readPlainNumber(const char* first, double& value, std::size_t& length) {
    using namespace plain_number_detail;
    const char* p = first;
    const bool negative = *p == '-';
    p += negative || *p == '+';
    const std::uint64_t integerWord = loadWord(p);
    const int integerDigits = leadingDigits(integerWord);
    // Eight digits in a run are for the general path (and the bytes after
    // them may lie beyond the reach).
    if (integerDigits == 8) return false;
    std::uint64_t digits = digitsValue(integerWord, integerDigits);
    p += integerDigits;
    int fractionDigits = 0;
    if (*p == '.') {
        const std::uint64_t fractionWord = loadWord(p + 1);
        fractionDigits = leadingDigits(fractionWord);
        if (fractionDigits == 8) return false;
        digits = digits * powersOfTen[fractionDigits] + digitsValue(fractionWord, fractionDigits);
        p += 1 + fractionDigits;
    }
    if (integerDigits + fractionDigits == 0 || !canFollowNumber(*p)) return false;
    const double magnitude = static_cast<double>(static_cast<std::int64_t>(digits)) / exactPowersOfTen[fractionDigits];
    value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | (std::uint64_t{negative} << 63));
    length = static_cast<std::size_t>(p - first);
    return true;
}

// A plain number found in a buffer, not yet converted: where its integer
// digits begin, how many there are, and where its fraction digits begin
// and how many there are; each run at most seven digits long.
struct PlainDigits {
    const char* integer = nullptr;
    std::uint8_t integerDigits = 0;
    std::uint8_t fractionOffset = 0;  // from integer
    std::uint8_t fractionDigits = 0;
    bool negative = false;
};

// Bytes scanPlainNumbers may look at: its window, and a word of digits
// that starts inside it.
inline constexpr std::size_t plainWindow = 64;
inline constexpr std::size_t plainWindowReach = plainWindow + 8;

namespace plain_number_detail {

// Bit i set for each byte i of the window that is whitespace, and for each
// that is a decimal digit.
struct WindowMasks {
    std::uint64_t spaces = 0;
    std::uint64_t digits = 0;
};

// The vector test below takes whitespace for the space and the bytes 9 to
// 13, which must be what isNumberSpace says.
constexpr bool spaceIsARange() {
    for (int c = 0; c < 256; ++c) {
        if (isNumberSpace(static_cast<char>(c)) != (c == ' ' || (c >= 9 && c <= 13))) return false;
    }
    return true;
}
static_assert(spaceIsARange());

inline WindowMasks windowMasks(const char* at) {
    WindowMasks masks;
#if defined(__SSE2__)
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
        // Whitespace is the space or a byte from 9 to 13; digits are 0x30
        // to 0x39: each a range, tested as min(byte - low, width) == byte - low.
        const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8(9));
        const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab);
        const __m128i spaces = _mm_or_si128(controls, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
        const __m128i fromZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero);
        masks.spaces |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(spaces))) << (16 * part);
        masks.digits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(digits))) << (16 * part);
    }
#else
    for (int i = 0; i < 64; ++i) {
        masks.spaces |= std::uint64_t{isNumberSpace(at[i])} << i;
        masks.digits |= std::uint64_t{isDigit(at[i])} << i;
    }
#endif
    return masks;
}

}  // namespace plain_number_detail

// Finds, in the plainWindow bytes from at, up to `wanted` plain numbers
// one after another, each after the whitespace before it and ended by
// whitespace inside the window, and stops at anything else: a number that
// is not plain, or that the window does not hold to its end. Stores their
// digits in found and returns how many there are; taken is then the bytes
// up to the end of the last one (the whitespace after it not taken), or,
// when there is none, up to the first byte that is not whitespace
// (plainWindow when the window is all whitespace). `at` must be where a
// value may begin: whitespace, or the first byte of a value. Needs
// plainWindowReach bytes readable from at.
//
// A reader spends its time here, and what limits it is the chain from one
// number's start to the next one's, which the processor cannot overlap:
// so the whole window is classified at once, the starts and ends of its
// numbers come from bit masks, one cheap step from each to the next, and
// the conversion (plainDigitsValue), which the next number does not wait
// for, is left to the caller.
inline std::int32_t scanPlainNumbers(const char* at, std::int32_t wanted, PlainDigits* found, std::size_t& taken) {
    using namespace plain_number_detail;
    const WindowMasks masks = windowMasks(at);
    const std::uint64_t values = ~masks.spaces;
    const std::uint64_t notDigits = ~masks.digits;
    // A value starts where whitespace (or the window's start) is followed
    // by something else, and ends at whitespace that follows something else.
    std::uint64_t starts = values & ~(values << 1);
    const std::uint64_t ends = masks.spaces & (values << 1);
    std::int32_t count = 0;
    std::size_t after = starts == 0 ? plainWindow : static_cast<std::size_t>(std::countr_zero(starts));
    while (count < wanted && starts != 0) {
        const auto start = static_cast<unsigned>(std::countr_zero(starts));
        const std::uint64_t endsAfter = ends >> start;
        if (endsAfter == 0) break;  // not ended inside the window
        const unsigned end = start + static_cast<unsigned>(std::countr_zero(endsAfter));
        // [start, end) must be a sign, digits, a point and digits, in those
        // places exactly.
        const char first = at[start];
        const unsigned integerStart = start + (first == '-' || first == '+');
        const auto integerDigits = static_cast<unsigned>(std::countr_zero(notDigits >> integerStart));
        const unsigned point = integerStart + integerDigits;
        const unsigned hasPoint = at[point] == '.';
        const unsigned fractionStart = point + hasPoint;
        const unsigned fraction = hasPoint * static_cast<unsigned>(std::countr_zero(notDigits >> fractionStart));
        if (fractionStart + fraction != end || integerDigits + fraction == 0 || integerDigits > 7 || fraction > 7) {
            break;
        }
        PlainDigits& number = found[count++];
        number.integer = at + integerStart;
        number.integerDigits = static_cast<std::uint8_t>(integerDigits);
        number.fractionOffset = static_cast<std::uint8_t>(fractionStart - integerStart);
        number.fractionDigits = static_cast<std::uint8_t>(fraction);
        number.negative = first == '-';
        after = end;
        starts &= starts - 1;
    }
    taken = after;
    return count;
}

// The value of a number scanPlainNumbers found, while its bytes are still
// in the buffer. Exact: the digits form an integer m below 10^14 < 2^53
// and the fraction has f <= 7 digits, so m and 10^f are both doubles, and
// the one division m / 10^f is the correctly rounded m * 10^-f, with the
// sign of zero kept.
inline double plainDigitsValue(const PlainDigits& number) {
    using namespace plain_number_detail;
    const std::uint64_t digits =
        digitsValue(loadWord(number.integer), number.integerDigits) * powersOfTen[number.fractionDigits] +
        digitsValue(loadWord(number.integer + number.fractionOffset), number.fractionDigits);
    const double magnitude = static_cast<double>(static_cast<std::int64_t>(digits)) / exactPowersOfTen[number.fractionDigits];
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | (std::uint64_t{number.negative} << 63));
}
