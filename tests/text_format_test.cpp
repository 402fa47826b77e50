// The formatted texts must be the same bytes on every platform. They are
// the GNU C library's for every value but a NaN, which is always "-nan"; on
// Linux the formatter is also checked against that library on many values.

#include "app/messages.h"
#include "app/text_format.h"
#include "tests/gbk.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string format(const char* text, ...) {
    std::va_list args;
    va_start(args, text);
    char buffer[1024];
    const int length = formatText(buffer, sizeof buffer, text, args);
    va_end(args);
    EXPECT_GE(length, 0) << text;
    EXPECT_LT(length, static_cast<int>(sizeof buffer)) << text;
    return length >= 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The NaN that x86 arithmetic gives for inf - inf has its sign bit set;
// ARM64's has none.
double arithmeticNan() {
    volatile double infinity = inf;
    return infinity - infinity;
}

struct Value {
    double value;
    const char* text;
};

void PrintTo(const Value& v, std::ostream* out) { *out << std::hexfloat << v.value << " as " << v.text; }

class TwoDecimals : public testing::TestWithParam<Value> {};

TEST_P(TwoDecimals, AreTheExpectedBytes) {
    EXPECT_EQ(format("%.2f", GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TwoDecimals,
    testing::Values(Value{2.0, "2.00"}, Value{0.5, "0.50"}, Value{-1.0, "-1.00"}, Value{0.0, "0.00"}, Value{-0.0, "-0.00"},
                    Value{-0.001, "-0.00"},
                    // Exact binary values: a tie goes to the even digit.
                    Value{0.125, "0.12"}, Value{0.375, "0.38"}, Value{0.625, "0.62"}, Value{0.875, "0.88"},
                    Value{-2.375, "-2.38"}, Value{123456789.125, "123456789.12"}, Value{2.5e-3 * 4, "0.01"},
                    // The binary value decides, not the decimal one typed.
                    Value{2.675, "2.67"}, Value{0.005, "0.01"}, Value{1.005, "1.00"}, Value{0.995, "0.99"},
                    Value{-0.995, "-0.99"}, Value{0.045, "0.04"},
                    // Rounding up carries into the whole part.
                    Value{99.995, "100.00"}, Value{9.999, "10.00"}, Value{0x1.fffffffffffffp-1, "1.00"},
                    Value{1e15 + 0.125, "1000000000000000.12"}, Value{4503599627370495.5, "4503599627370495.50"},
                    // Whole numbers of any length, every digit written out.
                    Value{0x1.fffffffffffffp+52, "9007199254740991.00"}, Value{0x1p63, "9223372036854775808.00"},
                    Value{0x1p64, "18446744073709551616.00"}, Value{1e22, "10000000000000000000000.00"},
                    Value{1e23, "99999999999999991611392.00"},
                    Value{1e300, "100000000000000005250476025520442024870446858110815915491585411551180245798890819578637137508044"
                                 "786404370444383288387817694252323536043057564479218478670698284838720092657580373783023379478"
                                 "809005936895323497079994508111903896764088007465274278014249457925878882005684283811566947219"
                                 "6386865459400540160.00"},
                    Value{-std::numeric_limits<double>::max(),
                          "-17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276"
                          "687817154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932"
                          "894407586850845513394230458323690322294816580855933212334827479782620414472316873817718091929988"
                          "1250404026184124858368.00"},
                    // Tiny values.
                    Value{std::numeric_limits<double>::denorm_min(), "0.00"}, Value{-std::numeric_limits<double>::min(), "-0.00"},
                    Value{0x1.8p-7, "0.01"}, Value{0.00499, "0.00"},
                    Value{inf, "inf"}, Value{-inf, "-inf"}));

// Every NaN is written "-nan", whatever its sign bit and payload: the bytes
// x86 gives for the NaNs the program can produce, on every processor.
class NotANumber : public testing::TestWithParam<std::uint64_t> {};

TEST_P(NotANumber, IsMinusNan) {
    const double value = fromBits(GetParam());
    ASSERT_TRUE(std::isnan(value));
    EXPECT_EQ(format("%.2f", value), "-nan");
}

INSTANTIATE_TEST_SUITE_P(Bits, NotANumber,
                         testing::Values(bits(nan), bits(-nan), bits(arithmeticNan()), std::uint64_t{0x7ff0000000000001},
                                         std::uint64_t{0x7fffffffffffffff}, std::uint64_t{0xfff0000000000001},
                                         std::uint64_t{0xffffffffffffffff}));

TEST(TextFormat, IntegersAndTheTextAroundThem) {
    EXPECT_EQ(format("%d|%d|%d|%d|%d|%d", 0, 7, -7, 10, -100, 1000000000), "0|7|-7|10|-100|1000000000");
    EXPECT_EQ(format("%d|%d|%d|%d", INT_MAX, INT_MIN, INT_MIN + 1, -1000000000),
              "2147483647|-2147483648|-2147483647|-1000000000");
    EXPECT_EQ(format("第%d个未知数\t|%.2f\t\n", 0, -nan), "第0个未知数\t|-nan\t\n");
#ifndef NALVEX_NO_GBK_CONVERTER
    // GBK bytes around the directives pass through as they are.
    const std::string gbk = toGbk("第%d个%d%%%.2f");
    EXPECT_EQ(format(gbk.c_str(), 12, -3, 0.5), toGbk("第12个-3%0.50"));
#endif
    EXPECT_EQ(format("no directive"), "no directive");
    EXPECT_EQ(format(""), "");
}

// Anything but %d, %.2f and %% is copied as text and takes no argument, so
// a text with a wrong directive shows it (and the test of the messages below
// keeps every text free of one).
struct Unknown {
    const char* format;
    const char* text;
};

void PrintTo(const Unknown& u, std::ostream* out) { *out << '"' << u.format << '"'; }

class UnknownDirective : public testing::TestWithParam<Unknown> {};

TEST_P(UnknownDirective, IsWrittenAsTextAndTakesNoArgument) {
    EXPECT_EQ(format(GetParam().format, 7, 8), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UnknownDirective,
    testing::Values(Unknown{"%s%d", "%s7"}, Unknown{"%5d", "%5d"}, Unknown{"%i %u %x %c %p", "%i %u %x %c %p"},
                    Unknown{"%.3f%d", "%.3f7"}, Unknown{"%.2e|%.2g|%f", "%.2e|%.2g|%f"}, Unknown{"%lld%d", "%lld7"},
                    Unknown{"%2$d", "%2$d"}, Unknown{"%D%d%d", "%D78"}, Unknown{"%%d", "%d"}, Unknown{"%%%d", "%7"},
                    Unknown{"100%", "100%"}, Unknown{"%.2", "%.2"}, Unknown{"%.", "%."}, Unknown{"%", "%"}));

// Calls formatText on a buffer of the given size, filled with 'x' beyond it
// to show any byte written past its end.
struct Call {
    int length;
    std::string buffer;  // the size given, then four guard bytes
};

Call formatInto(std::size_t size, const char* text, ...) {
    std::va_list args;
    va_start(args, text);
    Call call{0, std::string(size + 4, 'x')};
    call.length = formatText(size == 0 ? nullptr : call.buffer.data(), size, text, args);
    va_end(args);
    return call;
}

TEST(TextFormat, TooSmallABufferKeepsAPrefixAndTellsTheWholeLength) {
    const std::string whole = "-nan|123456|-0.50|%|1e";
    for (std::size_t size = 0; size <= whole.size() + 2; ++size) {
        const Call call = formatInto(size, "%.2f|%d|%.2f|%%|1e", nan, 123456, -0.5);
        EXPECT_EQ(call.length, static_cast<int>(whole.size())) << "size " << size;
        std::string expected(size + 4, 'x');
        if (size > 0) {
            const std::size_t kept = std::min(size - 1, whole.size());
            expected.replace(0, kept, whole, 0, kept);
            expected[kept] = '\0';
        }
        EXPECT_EQ(call.buffer, expected) << "size " << size;
    }
    const Call large = formatInto(8, "%.2f", 1e300);
    EXPECT_EQ(large.length, 304);
    EXPECT_STREQ(large.buffer.c_str(), "1000000");
}

// Every directive in the texts is one the formatter knows, and the GBK and
// the readable form of a text take the same arguments in the same order.
struct Directives {
    std::vector<std::string> known;  // those that take an argument, in order
    std::vector<std::string> unknown;  // each with the next three bytes
};

Directives directivesOf(const char* text) {
    Directives directives;
    for (const char* p = std::strchr(text, '%'); p != nullptr; p = std::strchr(p, '%')) {
        bool known = false;
        for (const char* directive : {"%d", "%.2f", "%%"}) {
            const std::size_t length = std::strlen(directive);
            if (std::strncmp(p, directive, length) == 0) {
                if (directive[1] != '%') directives.known.push_back(directive);
                p += length;
                known = true;
                break;
            }
        }
        if (!known) {
            std::size_t length = 1;
            while (length < 4 && p[length] != '\0') ++length;
            directives.unknown.emplace_back(p, length);
            ++p;
        }
    }
    return directives;
}

// The bound the output writer's buffer is sized by is the longest text the
// extremes give, and no shorter.
TEST(TextFormat, LongestFormattedIsTheLengthOfTheExtremes) {
    const double largest = std::numeric_limits<double>::max();
    EXPECT_EQ(format("%d", INT_MIN).size(), longestFormatted("%d"));
    EXPECT_EQ(format("%.2f", -largest).size(), longestFormatted("%.2f"));
    EXPECT_EQ(format("x%d|%.2f%%y", INT_MIN, -largest).size() + 1, longestFormatted("x%d|%.2f%%y"));
    EXPECT_EQ(longestFormatted("no directive"), std::strlen("no directive"));
}

TEST(Messages, UseOnlyTheDirectivesTheFormatterKnows) {
    for (int i = 0; i < messageCount; ++i) {
        const MessageText& text = messageTexts[i];
        const Directives gbk = directivesOf(text.gbk);
        const Directives utf8 = directivesOf(text.utf8);
        EXPECT_EQ(gbk.unknown, std::vector<std::string>{}) << "message " << i << ": " << text.utf8;
        EXPECT_EQ(utf8.unknown, std::vector<std::string>{}) << "message " << i << ": " << text.utf8;
        EXPECT_EQ(gbk.known, utf8.known) << "message " << i << ": " << text.utf8;
    }
}

TEST(Messages, TheDirectiveCheckFindsAWrongDirective) {
    const Directives directives = directivesOf("%d %.2f %% %s %5d %.3f %");
    EXPECT_EQ(directives.known, (std::vector<std::string>{"%d", "%.2f"}));
    EXPECT_EQ(directives.unknown, (std::vector<std::string>{"%s %", "%5d ", "%.3f", "%"}));
}

#ifndef _WIN32
// The C library of this platform is the reference for every value but NaN
// (MinGW's printf under Wine is not, so these run on Linux only).

std::string reference(const char* directive, double value) {
    char buffer[400];
    const int length = std::snprintf(buffer, sizeof buffer, directive, value);
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Compares the formatter with the library on every value, and reports the
// first few that differ by their bits.
void expectLibraryBytes(const std::vector<double>& values, const char* what) {
    int mismatches = 0;
    std::ostringstream report;
    for (double value : values) {
        for (double v : {value, -value}) {
            const std::string expected = std::isnan(v) ? "-nan" : reference("%.2f", v);
            const std::string actual = format("%.2f", v);
            if (actual == expected) continue;
            if (++mismatches <= 10) {
                report << std::hex << "bits 0x" << bits(v) << ": " << actual << " instead of " << expected << "\n";
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << what << ", " << values.size() * 2 << " values\n" << report.str();
}

void addWithNeighbours(std::vector<double>& values, double value) {
    values.push_back(value);
    values.push_back(std::nextafter(value, 0.0));
    values.push_back(std::nextafter(value, inf));
}

constexpr std::uint64_t seed = 20261222;

TEST(TextFormatAgainstLibrary, RandomBitPatterns) {
    std::mt19937_64 random(seed);
    std::vector<double> values;
    for (int i = 0; i < 200000; ++i) values.push_back(fromBits(random()));
    expectLibraryBytes(values, "random bits");
}

TEST(TextFormatAgainstLibrary, RandomValuesOfEveryMagnitudeNearOne) {
    // Exponents where whole part and hundredths share the 53 bits.
    std::mt19937_64 random(seed + 1);
    std::vector<double> values;
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t exponent = 1023 - 70 + random() % 140;
        values.push_back(fromBits(exponent << 52 | (random() & ((std::uint64_t{1} << 52) - 1))));
    }
    expectLibraryBytes(values, "values from 2^-70 to 2^70");
}

TEST(TextFormatAgainstLibrary, HugeAndTinyValues) {
    std::mt19937_64 random(seed + 2);
    std::vector<double> values;
    for (int i = 0; i < 50000; ++i) {
        const std::uint64_t mantissa = random() & ((std::uint64_t{1} << 52) - 1);
        values.push_back(fromBits((2046 - random() % 40) << 52 | mantissa));  // near the largest double
        values.push_back(fromBits((random() % 40) << 52 | mantissa));  // subnormal or near the smallest normal
    }
    values.push_back(std::numeric_limits<double>::max());
    values.push_back(std::numeric_limits<double>::denorm_min());
    expectLibraryBytes(values, "huge and tiny values");
}

TEST(TextFormatAgainstLibrary, ValuesNearTies) {
    std::mt19937_64 random(seed + 3);
    std::vector<double> values;
    // Decimals that end in 5 at the third place, the doubles nearest them
    // and their neighbours: ties in decimal, near ties in binary.
    for (int i = 0; i < 50000; ++i) {
        const std::uint64_t whole = random() % (std::uint64_t{1} << (random() % 50));
        char text[40];
        std::snprintf(text, sizeof text, "%llu.%02u5", static_cast<unsigned long long>(whole),
                      static_cast<unsigned>(random() % 100));
        addWithNeighbours(values, std::strtod(text, nullptr));
    }
    // Exact ties in binary: a whole number and an odd number of eighths.
    for (int i = 0; i < 50000; ++i) {
        const std::uint64_t whole = random() % (std::uint64_t{1} << (random() % 50));
        addWithNeighbours(values, static_cast<double>(whole) + static_cast<double>(random() % 4 * 2 + 1) / 8);
    }
    expectLibraryBytes(values, "values near ties");
}

TEST(TextFormatAgainstLibrary, PowersOfTwoAndTen) {
    std::vector<double> values;
    for (int p = -1074; p <= 1023; ++p) addWithNeighbours(values, std::ldexp(1.0, p));
    for (int p = -323; p <= 308; ++p) {
        const std::string text = "1e" + std::to_string(p);
        addWithNeighbours(values, std::strtod(text.c_str(), nullptr));
    }
    expectLibraryBytes(values, "powers of two and ten");
}

TEST(TextFormatAgainstLibrary, Integers) {
    std::mt19937_64 random(seed + 4);
    std::vector<int> values{0, 1, -1, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};
    for (long long p = 1; p <= 1000000000; p *= 10) {
        for (long long v : {p - 1, p, p + 1}) {
            values.push_back(static_cast<int>(v));
            values.push_back(static_cast<int>(-v));
        }
    }
    for (int i = 0; i < 100000; ++i) {
        values.push_back(static_cast<int>(static_cast<std::int32_t>(random() >> 32)));
        values.push_back(static_cast<int>(random() % 2001) - 1000);
    }
    int mismatches = 0;
    for (int value : values) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%d", value);
        if (format("%d", value) != expected && ++mismatches <= 10) ADD_FAILURE() << value << " gives " << format("%d", value);
    }
    EXPECT_EQ(mismatches, 0);
}
#endif

}  // namespace
