#include "number_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct ScanCase {
    const char* text;
    std::size_t length;  // of the longest prefix that is a number
    bool mayContinue;
};

TEST(NumberParser, ScansTheLongestPrefixThatIsANumber) {
    const ScanCase cases[] = {
        {"12 ", 2, false},     {"-1.5x", 4, false},   {"+.5 ", 3, false},  {"5. ", 2, false},
        {"1e5 ", 3, false},    {"1E-5,", 4, false},   {"1e+x", 1, false},  {"1ex", 1, false},
        {"1e5e3", 3, false},   {"0x10", 1, false},    {"1,5", 1, false},   {"2.5.5", 3, false},
        {"inf", 0, false},     {"-inf", 0, false},    {"nan", 0, false},   {". ", 0, false},
        {"- 1", 0, false},     {"+-1", 0, false},     {"abc", 0, false},   {"", 0, true},
        {"12", 2, true},       {"1e", 1, true},       {"1e-", 1, true},    {"-", 0, true},
        {".", 0, true},        {"3.", 2, true},       {"1e7", 3, true},
    };
    for (const ScanCase& c : cases) {
        const NumberScan scan = scanNumber(c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(scan.length, c.length) << '"' << c.text << '"';
        EXPECT_EQ(scan.mayContinue, c.mayContinue) << '"' << c.text << '"';
    }
}

TEST(NumberParser, ConvertsCorrectlyRoundedLikeStrtod) {
    const char* cases[] = {"0", "-0", "+7", "0.1", "1e23", "2.2250738585072011e-308", "4.9406564584124654e-324",
                           "3e-324", "1.7976931348623157e308", "9007199254740993", "-.5", "5.", "123456789012345678901234567890"};
    for (const char* text : cases) {
        double value = 42;
        ASSERT_TRUE(convertNumber(text, std::strlen(text), value)) << text;
        const double expected = std::strtod(text, nullptr);
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
    }
}

TEST(NumberParser, TinyValuesRoundToZeroAndHugeOnesAreRefused) {
    struct {
        const char* text;
        bool accepted;
        double value;
    } cases[] = {
        {"1e-400", true, 0.0},  {"-1e-400", true, -0.0},      {"0.0000001e-330", true, 0.0},
        {"2e-324", true, 0.0},  {"1e999", false, 0},           {"-1e999", false, 0},
        {"1.8e308", false, 0},  {"100000e-999999999999", true, 0.0}, {"0.01e99999999999999", false, 0},
    };
    for (const auto& c : cases) {
        double value = 42;
        EXPECT_EQ(convertNumber(c.text, std::strlen(c.text), value), c.accepted) << c.text;
        if (!c.accepted) continue;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
    }
}

TEST(NumberParser, LongTokensAreCorrectlyRounded) {
    // 2^53 + 1 lies halfway between two doubles: alone it rounds to even,
    // with a one a mebibyte of digits later it rounds up.
    const std::string zeros(1 << 20, '0');
    const std::string tie = "9007199254740993." + zeros;
    const std::string above = tie + "1";
    double value = 0;
    ASSERT_TRUE(convertNumber(tie.data(), tie.size(), value));
    EXPECT_EQ(value, 9007199254740992.0);
    ASSERT_TRUE(convertNumber(above.data(), above.size(), value));
    EXPECT_EQ(value, 9007199254740994.0);
}

}  // namespace
