// The number parser: where a number ends, its value correctly rounded at
// every length and at the ties, and the quick paths against the scanner.

#include "input/number_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::size_t taken = 0;  // bytes the scanner took
    bool ended = false;     // it stopped before the end of the text
    bool valid = false;
    double value = 0.0;
};

// The text through the scanner in pieces of the given size, then the end
// of the input.
Outcome scanInPieces(const std::string& text, std::size_t pieceSize) {
    NumberScanner scanner;
    startNumber(scanner);
    Outcome outcome;
    for (std::size_t at = 0; at < text.size() && !numberEnded(scanner); at += pieceSize) {
        const std::size_t size = std::min(pieceSize, text.size() - at);
        const std::size_t taken = scanNumberPiece(scanner, text.data() + at, text.data() + at + size);
        outcome.taken += taken;
        EXPECT_TRUE(taken == size || numberEnded(scanner)) << "stopped inside a piece without ending: " << text.substr(0, 80);
    }
    outcome.ended = numberEnded(scanner);
    outcome.valid = finishNumber(scanner, outcome.value);
    return outcome;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const std::size_t pieceSizes[] = {std::size_t{1} << 30, 1, 3, 1000};

struct EndCase {
    std::string text;
    bool valid;
    std::size_t length;  // bytes that belong to the number
};

// Where a number ends, and whether what ends it is allowed there; the text
// is the whole input, so a text that stops inside a number ends it.
TEST(NumberParser, EndsWhereTheNotationEndsAndOnlyBeforeASpaceASignOrAPoint) {
    const EndCase cases[] = {
        {"12 ", true, 2},     {"-1.5\t", true, 4},  {"+.5\n", true, 3},   {"5. 3", true, 2},    {"1e5 ", true, 3},
        {"1E-5\r", true, 4},  {"1e+5x", false, 4},  {"1-2", true, 1},     {"2.5.5", true, 3},   {"1e5-3", true, 3},
        {"1e5.3", true, 3},   {"1e5+3", true, 3},   {"0.5-", true, 3},    {"12", true, 2},      {"3.", true, 2},
        {"1e7", true, 3},     {"-0", true, 2},      {"007", true, 3},     {"1.e5 ", true, 4},
        // A byte that can neither go on with the number nor begin another.
        {"1,5", false, 1},    {"0x10", false, 1},   {"1e5e3", false, 3},  {"2a", false, 1},     {"7\xa3\xac", false, 1},
        {"1.5,", false, 3},   {"4e2E", false, 3},   {std::string("9\0", 2), false, 1},
        // The exponent mark commits the number to an exponent.
        {"1e ", false, 2},    {"1e+ ", false, 3},   {"1e-", false, 3},    {"1e", false, 2},     {"1ex", false, 2},
        {"1e+-1", false, 3},  {"1e.5", false, 2},   {"5.e", false, 3},
        // Not numbers at all.
        {"inf", false, 0},    {"-inf", false, 1},   {"nan", false, 0},    {". ", false, 1},     {".", false, 1},
        {"- 1", false, 1},    {"+-1", false, 1},    {"abc", false, 0},    {"", false, 0},       {"-", false, 1},
        {".e5", false, 1},    {",5", false, 0},     {"+-1 ", false, 1},   {"-+1 ", false, 1},   {"--1 ", false, 1},
    };
    for (const EndCase& c : cases) {
        const std::string& text = c.text;
        for (const std::size_t pieceSize : pieceSizes) {
            const Outcome outcome = scanInPieces(text, pieceSize);
            EXPECT_EQ(outcome.valid, c.valid) << '"' << c.text << "\" in pieces of " << pieceSize;
            EXPECT_EQ(outcome.taken, c.length) << '"' << c.text << "\" in pieces of " << pieceSize;
        }
        // The quick path decides a number that ends inside the text; for the
        // rest it must leave the decision to the scanner. It must not look
        // past the text: a space beyond it is the next read's.
        const std::string padded = text + " ";
        double value = 42.0;
        std::size_t length = 0;
        const bool quick = readBufferedNumber(padded.data(), padded.data() + text.size(), value, length);
        EXPECT_EQ(quick, c.valid && c.length < text.size()) << '"' << c.text << '"';
        if (quick) {
            EXPECT_EQ(length, c.length) << '"' << c.text << '"';
            EXPECT_TRUE(sameBits(value, std::strtod(text.substr(0, length).c_str(), nullptr))) << '"' << c.text << '"';
        }
    }
}

// The quick path reads a number with room after it eight bytes at a time.
// Every mix of sign, integer digits, point and fraction digits around the
// lengths where that changes (runs of 7, 8 and more digits), with each kind
// of byte after it, must end where the scanner ends it and give strtod's
// value, or leave the number to the scanner.
TEST(NumberParser, QuickPathWithRoomAfterTheNumberAgreesWithTheScanner) {
    const char* const signs[] = {"", "-", "+"};
    const char followers[] = {' ', '\n', '\r', '-', '+', '.', ',', 'e', 'x', '\xa3', '0' - 1, '9' + 1, '\0'};
    const std::string digitPool = "90817263544536271809";
    const std::string padding(24, ' ');
    for (const char* sign : signs) {
        for (std::size_t integer = 0; integer <= 10; ++integer) {
            for (int fraction = -1; fraction <= 10; ++fraction) {  // -1: no point
                std::string number(sign);
                number.append(digitPool, 0, integer);
                if (fraction >= 0) {
                    number += '.';
                    number.append(digitPool, integer, static_cast<std::size_t>(fraction));
                }
                for (const char follower : followers) {
                    std::string text = number;
                    text += follower;
                    text += padding;
                    const Outcome scanned = scanInPieces(text, text.size());
                    double value = 42.0;
                    std::size_t length = 0;
                    const bool quick = readBufferedNumber(text.data(), text.data() + text.size(), value, length);
                    std::string shown = '"' + number;
                    shown += "\" followed by " + std::to_string(static_cast<unsigned char>(follower));
                    // Up to 15 digits and a space after them is the common case, which
                    // the quick path must take itself.
                    const std::size_t digits = integer + (fraction > 0 ? static_cast<std::size_t>(fraction) : 0);
                    if (scanned.valid && follower == ' ' && digits <= 15) {
                        EXPECT_TRUE(quick) << shown;
                    }
                    if (!quick) continue;
                    EXPECT_TRUE(scanned.valid) << shown;
                    EXPECT_EQ(length, scanned.taken) << shown;
                    EXPECT_TRUE(sameBits(value, scanned.value)) << shown;
                    EXPECT_TRUE(sameBits(value, std::strtod(number.c_str(), nullptr))) << shown;
                }
            }
        }
    }
}

// --- Exact decimal forms of numbers that lie on rounding boundaries -----

// A non-negative integer as decimal digits, most significant first.
struct Decimal {
    std::vector<int> digits{0};  // least significant first
};

Decimal fromInteger(std::uint64_t value) {
    Decimal d;
    d.digits.clear();
    do {
        d.digits.push_back(static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    return d;
}

void multiply(Decimal& d, int factor) {
    int carry = 0;
    for (int& digit : d.digits) {
        const int product = digit * factor + carry;
        digit = product % 10;
        carry = product / 10;
    }
    for (; carry != 0; carry /= 10) d.digits.push_back(carry % 10);
}

std::string digitsOf(const Decimal& d) {
    std::string s;
    for (auto it = d.digits.rbegin(); it != d.digits.rend(); ++it) s += static_cast<char>('0' + *it);
    return s;
}

// m times 2^-k written exactly: m times 5^k with the point k places from
// the right.
std::string timesPowerOfHalf(std::uint64_t m, int k) {
    Decimal d = fromInteger(m);
    for (int i = 0; i < k; ++i) multiply(d, 5);
    const std::size_t places = static_cast<std::size_t>(k);
    std::string digits = digitsOf(d);
    if (digits.size() <= places) digits = std::string(places + 1 - digits.size(), '0') + digits;
    return digits.substr(0, digits.size() - places) + "." + digits.substr(digits.size() - places);
}

// m times 2^k, an integer.
std::string timesPowerOfTwo(std::uint64_t m, int k) {
    Decimal d = fromInteger(m);
    for (int i = 0; i < k; ++i) multiply(d, 2);
    return digitsOf(d);
}

// The last digit lowered by one and followed by nines: just below the text,
// closer to it than any kept digit can tell.
std::string justBelow(std::string exact, std::size_t nines) {
    EXPECT_TRUE(exact.back() > '0' && exact.back() <= '9') << "the last digit must be lowered without a borrow";
    exact.back() = static_cast<char>(exact.back() - 1);
    if (exact.find('.') == std::string::npos) exact += '.';
    return exact + std::string(nines, '9');
}

std::string negated(const std::string& number) {
    std::string text = "-";
    return text += number;
}

std::string justAbove(std::string exact, std::size_t zeros) {
    if (exact.find('.') == std::string::npos) exact += '.';
    return exact + std::string(zeros, '0') + "1";
}

struct ValueCase {
    std::string text;
    bool accepted;
    double value;  // when accepted
};

// Every case through the scanner in pieces of several sizes and through the
// quick path, against the value named, bit for bit.
void expectValues(const std::vector<ValueCase>& cases) {
    for (const ValueCase& c : cases) {
        const std::string shown = c.text.size() > 60 ? c.text.substr(0, 30) + "...(" + std::to_string(c.text.size()) + " bytes)" : c.text;
#ifdef __GLIBC__
        // The C library's strtod checks the case itself where it is known to
        // round correctly at any length; the Windows runtime's does not.
        errno = 0;
        const double reference = std::strtod(c.text.c_str(), nullptr);
        if (c.accepted) {
            EXPECT_TRUE(sameBits(reference, c.value)) << shown << ": the case itself is wrong";
        } else {
            EXPECT_TRUE(std::isinf(reference) && errno == ERANGE) << shown << ": the case itself is wrong";
        }
#endif
        for (const std::size_t pieceSize : pieceSizes) {
            const Outcome outcome = scanInPieces(c.text, pieceSize);
            EXPECT_EQ(outcome.taken, c.text.size()) << shown;
            EXPECT_EQ(outcome.valid, c.accepted) << shown << " in pieces of " << pieceSize;
            if (c.accepted && outcome.valid) {
                EXPECT_TRUE(sameBits(outcome.value, c.value)) << shown << " in pieces of " << pieceSize << ": " << outcome.value;
            }
        }
        const std::string followed = c.text + " ";
        double value = 42.0;
        std::size_t length = 0;
        if (readBufferedNumber(followed.data(), followed.data() + followed.size(), value, length)) {
            EXPECT_TRUE(c.accepted) << shown;
            EXPECT_EQ(length, c.text.size()) << shown;
            EXPECT_TRUE(sameBits(value, c.value)) << shown << ": quick path gave " << value;
        }
    }
}

TEST(NumberParser, ShortNumbersAreCorrectlyRounded) {
    expectValues({
        {"0", true, 0.0},
        {"-0", true, -0.0},
        {"+7", true, 7.0},
        {"0.1", true, 0.1},
        {"1e23", true, 1e23},
        {"2.2250738585072011e-308", true, 2.2250738585072011e-308},
        {"4.9406564584124654e-324", true, 4.9406564584124654e-324},
        {"3e-324", true, 4.9406564584124654e-324},
        {"1.7976931348623157e308", true, 1.7976931348623157e308},
        {"9007199254740993", true, 9007199254740992.0},
        {"-.5", true, -0.5},
        {"5.", true, 5.0},
        {"123456789012345678901234567890", true, 123456789012345678901234567890.0},
        {"0.000001e6", true, 1.0},
        {"1000e-3", true, 1.0},
    });
}

TEST(NumberParser, TinyValuesRoundToASignedZeroAndHugeOnesAreRefused) {
    expectValues({
        {"1e-400", true, 0.0},
        {"-1e-400", true, -0.0},
        {"0.0000001e-330", true, 0.0},
        {"2e-324", true, 0.0},
        {"-2.4703282292062327e-324", true, -0.0},  // below half the smallest subnormal
        {"2.4703282292062328e-324", true, 4.9406564584124654e-324},
        {"1e-325", true, 0.0},
        {"1e999", false, 0},
        {"-1e999", false, 0},
        {"1.8e308", false, 0},
        {"1e309", false, 0},
        {"100000e-999999999999", true, 0.0},
        {"0.01e99999999999999", false, 0},
        {"0e99999999999999999999999", true, 0.0},
        {"-0.000e-99999999999999999999999", true, -0.0},
        {"1e-99999999999999999999999999999999", true, 0.0},
        {"1e99999999999999999999999999999999", false, 0},
    });
}

const std::size_t mebibyte = std::size_t{1} << 20;

// Ties between two doubles, and numbers a hair beyond them, whose deciding
// digit lies far past the digits any buffer or the scanner keeps.
TEST(NumberParser, LongNumbersAreCorrectlyRoundedAtTies) {
    const std::string zeros(mebibyte, '0');
    // 2^53 + 1 and 2^53 + 3 lie halfway between two doubles: ties round to
    // the even neighbour, down for the first and up for the second.
    expectValues({
        {"9007199254740993", true, 9007199254740992.0},
        {"9007199254740993." + zeros, true, 9007199254740992.0},
        {"9007199254740993." + zeros + "1", true, 9007199254740994.0},
        {"9007199254740992." + std::string(mebibyte, '9'), true, 9007199254740992.0},
        {"9007199254740995", true, 9007199254740996.0},
        {"9007199254740994." + std::string(mebibyte, '9'), true, 9007199254740994.0},
        {zeros + "9007199254740993", true, 9007199254740992.0},
        {zeros + "9007199254740993." + zeros + "1e0", true, 9007199254740994.0},
        {"-" + zeros + "." + zeros + "9007199254740993" + zeros + "1e" + std::to_string(mebibyte + 16), true, -9007199254740994.0},
        // The same tie written as an integer with a million zeros and an
        // exponent that takes them back.
        {"9007199254740993" + zeros + "e-" + std::to_string(mebibyte), true, 9007199254740992.0},
        {"9007199254740993" + zeros + "1e-" + std::to_string(mebibyte + 1), true, 9007199254740994.0},
    });
}

// The midpoints that need the most digits lie next to the smallest normal
// double: each has 768 significant digits, all of which decide its rounding.
TEST(NumberParser, MidpointsWithTheMostSignificantDigitsAreCorrectlyRounded) {
    const double largestSubnormal = std::nextafter(2.2250738585072014e-308, 0.0);
    const double belowIt = std::nextafter(largestSubnormal, 0.0);
    const double smallestNormal = 2.2250738585072014e-308;
    // (2^53 - 1) * 2^-1075: halfway from the largest subnormal (odd) to the
    // smallest normal (even), so the tie rounds up.
    const std::string upTie = timesPowerOfHalf((std::uint64_t{1} << 53) - 1, 1075);
    // (2^53 - 3) * 2^-1075: halfway from an even subnormal to the largest
    // subnormal, so the tie rounds down.
    const std::string downTie = timesPowerOfHalf((std::uint64_t{1} << 53) - 3, 1075);
    ASSERT_EQ(upTie.size() - upTie.find_first_not_of("0."), 768u);
    ASSERT_EQ(downTie.size() - downTie.find_first_not_of("0."), 768u);
    expectValues({
        {upTie, true, smallestNormal},
        {justBelow(upTie, 2000), true, largestSubnormal},
        {justBelow(upTie, 1), true, largestSubnormal},
        {downTie, true, belowIt},
        {justAbove(downTie, 1), true, largestSubnormal},
        {justAbove(downTie, 2000), true, largestSubnormal},
        {justAbove(downTie, mebibyte), true, largestSubnormal},
        {negated(justBelow(upTie, mebibyte)), true, -largestSubnormal},
        // The smallest subnormal's lower midpoint: a tie that rounds to zero.
        {timesPowerOfHalf(1, 1075), true, 0.0},
        {justAbove(timesPowerOfHalf(1, 1075), 3000), true, 4.9406564584124654e-324},
    });
}

// Numbers of 19 and 20 digits whose digits, taken as one integer modulo
// 2^64, leave a value below 2^53: a quick path that took a 20th digit into
// its 64-bit integer would wrap round to that small exact value and give it
// (1844674407370955162.1 read as 0.5, 3689348814741910323.2 as 0).
TEST(NumberParser, DigitsBeyondSixtyFourBitsDoNotWrapRound) {
    expectValues({
        {"1844674407370955162.1", true, 0x1.999999999999ap+60},
        {"3689348814741910323.2", true, 0x1.999999999999ap+61},
        {"18446744073709551.621", true, 0x1.0624dd2f1a9fcp+54},
        {"184467440737095516.1", true, 0x1.47ae147ae147bp+57},
        {"18446744073709551621", true, 0x1p+64},
        {"36893488147419103232", true, 0x1p+65},
        {"-1844674407370955162.1", true, -0x1.999999999999ap+60},
        {"1.8446744073709551621", true, 0x1.d83c94fb6d2acp+0},
    });
}

// Where a huge value stops being the largest double: halfway to 2^1024.
TEST(NumberParser, TheOverflowBoundaryIsCorrectlyRounded) {
    const double largest = 1.7976931348623157e308;
    const std::string boundary = timesPowerOfTwo((std::uint64_t{1} << 54) - 1, 970);
    expectValues({
        {justBelow(boundary, 2000), true, largest},
        {justBelow(boundary, mebibyte), true, largest},
        {boundary, false, 0},
        {justAbove(boundary, mebibyte), false, 0},
        {negated(justBelow(boundary, 5000)), true, -largest},
    });
}

// Exponents of any length saturate: their leading zeros cost nothing, and a
// huge one is beyond the range of a double or rounds to zero.
TEST(NumberParser, ExponentsOfAnyLength) {
    const std::string zeros(mebibyte, '0');
    const std::string nines(mebibyte, '9');
    expectValues({
        {"1e" + zeros + "308", true, 1e308},
        {"1.5e-" + zeros + "3", true, 1.5e-3},
        {"1e" + nines, false, 0},
        {"1e-" + nines, true, 0.0},
        {"-1e-" + nines, true, -0.0},
        {"0e" + nines, true, 0.0},
        {"0." + zeros + "1e" + nines, false, 0},
        {nines + "e-" + nines, true, 0.0},
        {"0." + zeros + "25e" + std::to_string(mebibyte), true, 0.25},
    });
}

}  // namespace
