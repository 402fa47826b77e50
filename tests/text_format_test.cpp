// The formatted texts must be the same bytes on every platform: these are
// the GNU C library's, which other C runtimes do not all give.

#include "text_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <limits>
#include <string>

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

// The NaN of inf - inf: its sign bit is set on x86, clear on ARM64.
double arithmeticNan() {
    volatile double infinity = inf;
    return infinity - infinity;
}

struct Value {
    double value;
    const char* text;
};

class TwoDecimals : public testing::TestWithParam<Value> {};

TEST_P(TwoDecimals, AreTheGnuLibraryBytes) { EXPECT_EQ(format("%.2f", GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Values, TwoDecimals,
    testing::Values(Value{2.0, "2.00"}, Value{0.5, "0.50"}, Value{-1.0, "-1.00"}, Value{0.0, "0.00"}, Value{-0.0, "-0.00"},
                    Value{-0.001, "-0.00"},
                    // Exact binary values: a tie goes to the even digit.
                    Value{0.125, "0.12"}, Value{0.375, "0.38"}, Value{2.5e-3 * 4, "0.01"},
                    // The binary value decides, not the decimal one typed.
                    Value{2.675, "2.67"}, Value{0.005, "0.01"}, Value{1.005, "1.00"}, Value{99.995, "100.00"},
                    Value{1e23, "99999999999999991611392.00"}, Value{4503599627370495.5, "4503599627370495.50"},
                    Value{1e300, "100000000000000005250476025520442024870446858110815915491585411551180245798890819578637137508044"
                                 "786404370444383288387817694252323536043057564479218478670698284838720092657580373783023379478"
                                 "809005936895323497079994508111903896764088007465274278014249457925878882005684283811566947219"
                                 "6386865459400540160.00"},
                    Value{std::numeric_limits<double>::denorm_min(), "0.00"}, Value{inf, "inf"}, Value{-inf, "-inf"},
                    // Every NaN the program prints comes from an invalid
                    // operation, which gives it the sign bit on x86 and none
                    // on ARM64; the results must be the same bytes on both,
                    // so a NaN is "-nan" whatever its sign bit.
                    Value{nan, "-nan"}, Value{-nan, "-nan"}, Value{arithmeticNan(), "-nan"}));

// Other formats write a NaN with its sign, as the GNU C library does.
TEST(TextFormat, NanKeepsSignFlagsAndWidthButNotZeroPadding) {
    EXPECT_EQ(format("[%5.1f][%-6.2f][%+.2f][% .2f][%05.2f]", -nan, nan, nan, nan, -nan), "[ -nan][nan   ][+nan][ nan][ -nan]");
    EXPECT_EQ(format("[%.2F][%.2F][%e][%G]", nan, -nan, nan, -nan), "[NAN][-NAN][nan][-NAN]");
    EXPECT_EQ(format("[%*.*f][%*f]", -7, 1, -nan, 5, nan), "[-nan   ][  nan]");
}

TEST(TextFormat, OtherDirectivesAndTheTextAroundThem) {
    EXPECT_EQ(format("第%d个未知数\t|%.2f\t\n", 0, -nan), "第0个未知数\t|-nan\t\n");
    EXPECT_EQ(format("%d|%.2f|%.2f|%d%%|%.2f", -7, nan, arithmeticNan(), 100, -2.675), "-7|-nan|-nan|100%|-2.67");
    // In a format with other directives too, "%.2f" shows the sign as well.
    EXPECT_EQ(format("[%.2f][%.2e][%.2f][%s]", nan, -nan, 1.5, "x"), "[nan][-nan][1.50][x]");
    EXPECT_EQ(format("%d|%d|%d", 0, INT_MAX, INT_MIN), "0|2147483647|-2147483648");
    EXPECT_EQ(format("[%08.3f][%-+8.2f][%.0f][%.0f][%.2e][%g]", 1.0 / 3, -2.5, 2.5, 3.5, 12345.678, 1e-5),
              "[0000.333][-2.50   ][2][4][1.23e+04][1e-05]");
    EXPECT_EQ(format("[%#x][%5s][%-3c][%%][%lld][%zu][%.3s]", 255u, "ab", 'z', -9000000000LL, std::size_t{77}, "abcdef"),
              "[0xff][   ab][z  ][%][-9000000000][77][abc]");
    EXPECT_EQ(format("no directive"), "no directive");
}

TEST(TextFormat, TooSmallABufferKeepsAPrefixAndTellsTheWholeLength) {
    char buffer[8];
    auto call = [&](const char* text, ...) {
        std::va_list args;
        va_start(args, text);
        const int length = formatText(buffer, sizeof buffer, text, args);
        va_end(args);
        return length;
    };
    EXPECT_EQ(call("%.2f|%d", -nan, 123456), 11);
    EXPECT_STREQ(buffer, "-nan|12");
    EXPECT_EQ(call("%.2f", 1e300), 304);
    EXPECT_STREQ(buffer, "1000000");
}

}  // namespace
