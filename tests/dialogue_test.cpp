#include "app/console_dialogue.h"
#include "app/messages.h"
#include "tests/memory_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

const std::string banner = "Nalvex解方程组V2.0测试版\nhttps://nalvex.example/\n";
const std::string start = banner + "未知数个数：";
const std::string line = "\n---------------------------\n";

std::string instructions(int count) {
    return "\n输入各个未知数的系数和算式结果，每个算式共需输入" + std::to_string(count) + "个数字：\n";
}
std::string prompt(int equation) { return "第" + std::to_string(equation) + "个方程：\n"; }
std::string row(int unknown, const std::string& value) {
    return "第" + std::to_string(unknown) + "个未知数\t|" + value + "\t" + line;
}
// The input part of a run whose count and numbers are all valid.
std::string entered(int n) {
    std::string text = start + instructions(n + 1);
    for (int r = 1; r <= n; ++r) text += prompt(r) + "\n";
    return text;
}

struct Case {
    const char* name;
    std::vector<std::string> input;
    std::string output;
};

class Dialogue : public testing::TestWithParam<Case> {};

TEST_P(Dialogue, WritesExactlyTheExpectedText) {
    EXPECT_EQ(runDialogueOn(GetParam().input), GetParam().output);
}

const std::string twoByTwo = entered(2) + "[clear]计算结果" + line + row(0, "2.00") + row(1, "1.00") + "[key]";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Dialogue,
    testing::Values(
        Case{"typedLineByLine", {"2\n", "1 1 3\n", "1 -1 1\n"}, twoByTwo},
        Case{"allOnOneLine", {"2 1 1 3 1 -1 1\n"}, twoByTwo},
        Case{"numbersSplitOverLines", {"2\n1\n1\n3 1\n-1\n1\n"}, twoByTwo},
        Case{"oneUnknown", {"1\n4 2\n"}, entered(1) + "[clear]计算结果" + line + row(0, "0.50") + "[key]"},
        Case{"zeroLastPivot", {"1\n0 5\n"}, entered(1) + "[clear]错误[key]"},
        Case{"noSolution", {"2\n0 1 1\n0 2 3\n"}, entered(2) + "[clear]无解[key]"},
        Case{"decimalCountLeavesFraction", {"2.5 1 3\n1 -1 1\n"},
             entered(2) + "[clear]计算结果" + line + row(0, "2.67") + row(1, "1.67") + "[key]"},
        Case{"tinyValueIsZero", {"1\n1e-400 5\n"}, entered(1) + "[clear]错误[key]"},
        Case{"countWithPlusSign", {"+2 1 1 3 1 -1 1\n"}, twoByTwo},
        // A sign or a point ends a number and begins the next one.
        Case{"signBeginsTheNextNumber", {"1\n1-2\n"}, entered(1) + "[clear]计算结果" + line + row(0, "-2.00") + "[key]"},
        Case{"pointBeginsTheNextNumber", {"1\n1.5.5\n"}, entered(1) + "[clear]计算结果" + line + row(0, "0.33") + "[key]"},
        Case{"numbersRightAfterTheCount", {"1-4.5-9\n"}, entered(1) + "[clear]计算结果" + line + row(0, "2.00") + "[key]"},
        Case{"threeUnknowns", {"3\n2 1 -1 8\n-3 -1 2 -11\n-2 1 2 -3\n"},
             entered(3) + "[clear]计算结果" + line + row(0, "2.00") + row(1, "3.00") + row(2, "-1.00") + "[key]"},
        // Systems whose answers the signs of zeros and NaNs along the way
        // decide: the values are those of the literal row operations.
        Case{"signOfAZeroDivisor", {"2 1e-300 -1e300 0 -0 1 1\n"},
             entered(2) + "[clear]计算结果" + line + row(0, "-inf") + row(1, "1.00") + "[key]"},
        Case{"infiniteDivisor", {"3 1 0 0 0 0 1 1 0 1e-300 1e300 0 0\n"},
             entered(3) + "[clear]计算结果" + line + row(0, "0.00") + row(1, "-nan") + row(2, "-0.00") + "[key]"},
        Case{"diagonalUnderflows", {"3 1 1 0 0 0 1e-300 1e300 0 0 0 1 1\n"},
             entered(3) + "[clear]计算结果" + line + row(0, "-nan") + row(1, "-inf") + row(2, "1.00") + "[key]"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Refusals, Dialogue,
    testing::Values(
        Case{"zeroCount", {"0\n"}, start + "\n未知数个数不能为零\n[key]"},
        Case{"minusZero", {"-0\n"}, start + "\n未知数个数不能为零\n[key]"},
        Case{"lettersForCount", {"abc\n"}, start + "\n未知数个数不能为零\n[key]"},
        Case{"signWithoutDigitsForCount", {"-x\n"}, start + "\n未知数个数不能为零\n[key]"},
        Case{"loneSignForCount", {"+\n"}, start + "\n未知数个数不能为零\n[key]"},
        Case{"emptyInput", {}, start + "\n未知数个数不能为零\n[key]"},
        Case{"onlyWhitespace", {" \n\t\n"}, start + "\n未知数个数不能为零\n[key]"},
        Case{"negativeCount", {"-3\n"}, start + "\n未知数个数必须是正整数\n[key]"},
        Case{"negativeCountFarBeyond32Bits", {"-00099999999999999999999\n"}, start + "\n未知数个数必须是正整数\n[key]"},
        Case{"countBeyond32Bits", {"2147483648\n"}, start + "\n未知数个数太大，内存不足\n[key]"},
        Case{"countFarBeyond32Bits", {"99999999999999999999999\n"}, start + "\n未知数个数太大，内存不足\n[key]"},
        Case{"matrixTooLarge", {"2147483647\n"}, start + "\n未知数个数太大，内存不足\n[key]"},
        Case{"lettersForNumber", {"2\n1 x 3\n"}, start + instructions(3) + prompt(1) + "\n第1个方程的第2个数字无效\n[key]"},
        Case{"infinity", {"2\n1 1 3\n1 inf 1\n"},
             start + instructions(3) + prompt(1) + "\n" + prompt(2) + "\n第2个方程的第2个数字无效\n[key]"},
        Case{"beyondDoubleRange", {"1\n1e999 1\n"}, start + instructions(2) + prompt(1) + "\n第1个方程的第1个数字无效\n[key]"},
        Case{"loneMinus", {"1\n2 -\n"}, start + instructions(2) + prompt(1) + "\n第1个方程的第2个数字无效\n[key]"},
        // A number directly followed by a byte that can neither go on with it
        // nor begin another number is invalid as a whole.
        Case{"hexadecimal", {"1\n0x10 1\n"}, start + instructions(2) + prompt(1) + "\n第1个方程的第1个数字无效\n[key]"},
        Case{"decimalComma", {"1\n1,5 1\n"}, start + instructions(2) + prompt(1) + "\n第1个方程的第1个数字无效\n[key]"},
        Case{"exponentAfterExponent", {"1\n1e5e3 1\n"}, start + instructions(2) + prompt(1) + "\n第1个方程的第1个数字无效\n[key]"},
        Case{"letterAfterNumber", {"2\n1 2a 3\n"}, start + instructions(3) + prompt(1) + "\n第1个方程的第2个数字无效\n[key]"},
        Case{"letterAfterCount", {"2x 1\n"}, start + instructions(3) + prompt(1) + "\n第1个方程的第1个数字无效\n[key]"},
        // An exponent mark must be followed by the exponent's digits.
        Case{"openExponentBeforeSpace", {"1\n1e 5\n"}, start + instructions(2) + prompt(1) + "\n第1个方程的第1个数字无效\n[key]"},
        Case{"openExponentSignBeforeSpace", {"1\n1e+ 5\n"}, start + instructions(2) + prompt(1) + "\n第1个方程的第1个数字无效\n[key]"},
        Case{"openExponentAtTheEnd", {"1\n1 1e"}, start + instructions(2) + prompt(1) + "\n第1个方程的第2个数字无效\n[key]"},
        Case{"endsInEquation", {"2\n1 1 3\n1"}, start + instructions(3) + prompt(1) + "\n" + prompt(2) + "\n第2个方程的输入不完整\n[key]"},
        Case{"endsBeforeEquation", {"2\n1 1 3\n"}, start + instructions(3) + prompt(1) + "\n" + prompt(2) + "\n第2个方程的输入不完整\n[key]"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(DialogueIo, EveryPromptIsDeliveredBeforeTheReadThatAnswersIt) {
    MemoryConsole memory;
    memory.chunks = {"3\n", "2 1 -1 8\n", "-3 -1 2 -11\n", "-2 1 2 -3\n"};
    openMemoryConsole(memory, TextEncoding::Utf8);
    EXPECT_EQ(runDialogue(memory.console), 0);
    ASSERT_EQ(memory.outputAtRead.size(), 4u);
    EXPECT_EQ(memory.outputAtRead[0], start);
    EXPECT_EQ(memory.outputAtRead[1], start + instructions(4) + prompt(1));
    EXPECT_EQ(memory.outputAtRead[2], start + instructions(4) + prompt(1) + "\n" + prompt(2));
    EXPECT_EQ(memory.outputAtRead[3], start + instructions(4) + prompt(1) + "\n" + prompt(2) + "\n" + prompt(3));
    EXPECT_EQ(memory.keyWaits, 1);
}

// However the input is cut into reads, the dialogue says the same.
TEST(DialogueIo, OutputDoesNotDependOnHowTheInputArrives) {
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"2\n1 1 3\n1 -1 1\n", twoByTwo},
        {"1\n1.5.5\n", entered(1) + "[clear]计算结果" + line + row(0, "0.33") + "[key]"},
        {"1\n1 1e", start + instructions(2) + prompt(1) + "\n第1个方程的第2个数字无效\n[key]"},
        {"-0001", start + "\n未知数个数必须是正整数\n[key]"},
    };
    for (const auto& c : cases) {
        for (const ReadMode mode : {ReadMode::Chunks, ReadMode::Lines, ReadMode::Bytes}) {
            MemoryConsole memory;
            memory.chunks = {c.input};
            memory.mode = mode;
            openMemoryConsole(memory, TextEncoding::Utf8);
            EXPECT_EQ(runDialogue(memory.console), 0);
            EXPECT_EQ(memory.output, c.output) << c.input << " in read mode " << static_cast<int>(mode);
            EXPECT_EQ(memory.actionsAfterKey, 0) << c.input;
        }
    }
}

TEST(DialogueIo, InputTypedAheadIsNotWaitedForAndOutputIsNotWrittenPerPrompt) {
    std::string input = "20\n";
    for (int r = 0; r < 20; ++r) {
        for (int k = 0; k <= 20; ++k) input += (k == r ? "2 " : k == 20 ? "4\n" : "0 ");
    }
    MemoryConsole memory;
    memory.chunks = {input};
    openMemoryConsole(memory, TextEncoding::Utf8);
    EXPECT_EQ(runDialogue(memory.console), 0);
    EXPECT_EQ(memory.outputAtRead.size(), 1u);
    // Before the one read, before the clear, and before the key wait.
    EXPECT_LE(memory.writes, 3);
    EXPECT_NE(memory.output.find(row(19, "2.00") + "[key]"), std::string::npos);
}

// The count is answered at the digit that decides it; what follows is never
// read, so a count whose digits never end is answered too.
TEST(DialogueIo, ACountIsRefusedWithoutReadingTheRestOfItsDigits) {
    const struct {
        std::vector<std::string> chunks;
        std::string output;
    } cases[] = {
        {{"21474836471", "111111111111", "\n1 1 3\n"}, start + "\n未知数个数太大，内存不足\n[key]"},
        {{"  +0002147483648", "0000000000\n"}, start + "\n未知数个数太大，内存不足\n[key]"},
        {{"-0001", "11111111\n"}, start + "\n未知数个数必须是正整数\n[key]"},
    };
    for (const auto& c : cases) {
        MemoryConsole memory;
        memory.chunks = c.chunks;
        openMemoryConsole(memory, TextEncoding::Utf8);
        EXPECT_EQ(runDialogue(memory.console), 0);
        EXPECT_EQ(memory.output, c.output) << c.chunks[0];
        EXPECT_EQ(memory.outputAtRead.size(), 1u) << c.chunks[0];
    }
}

TEST(DialogueIo, LongFixedPointValuesArePrintedWhole) {
    // The last is the longest value there is: the largest double, negative.
    for (const double value : {1e300, -std::numeric_limits<double>::max()}) {
        char number[400];
        std::snprintf(number, sizeof number, "%.17g", value);
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.2f", value);
        EXPECT_EQ(runDialogueOn({std::string("1\n1 ") + number + "\n"}),
                  entered(1) + "[clear]计算结果" + line + row(0, expected) + "[key]")
            << number;
    }
}

TEST(DialogueIo, RedirectedOutputIsGbk) {
    const std::string output = runDialogueOn({"1\n0 5\n"}, TextEncoding::Gbk);
    const std::string gbk = std::string(messageText(Message::Banner, TextEncoding::Gbk)) +
                            messageText(Message::CountPrompt, TextEncoding::Gbk) +
                            "\n\xca\xe4\xc8\xeb\xb8\xf7\xb8\xf6\xce\xb4\xd6\xaa\xca\xfd\xb5\xc4\xcf\xb5\xca\xfd\xba\xcd"
                            "\xcb\xe3\xca\xbd\xbd\xe1\xb9\xfb\xa3\xac\xc3\xbf\xb8\xf6\xcb\xe3\xca\xbd\xb9\xb2\xd0\xe8"
                            "\xca\xe4\xc8\xeb"
                            "2\xb8\xf6\xca\xfd\xd7\xd6\xa3\xba\n"
                            "\xb5\xda"
                            "1\xb8\xf6\xb7\xbd\xb3\xcc\xa3\xba\n\n[clear]\xb4\xed\xce\xf3[key]";
    EXPECT_EQ(output, gbk);
}

}  // namespace
