// The whole dialogue on the in-memory console: the exact text of every
// outcome and refusal, how the input arrives, and output that fails.

#include "app/console_dialogue.h"
#include "tests/dialogue_texts.h"
#include "tests/gbk.h"
#include "tests/memory_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace texts;

// The memory console's record of a run with n unknowns that solves, with
// the values printed.
std::string solved(int n, const std::vector<std::string>& values) {
    return entered(n) + "[clear]" + resultTable(values) + "[key]";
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

const std::string twoByTwo = solved(2, {"2.00", "1.00"});

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Dialogue,
    testing::Values(
        Case{"typedLineByLine", {"2\n", "1 1 3\n", "1 -1 1\n"}, twoByTwo},
        Case{"allOnOneLine", {"2 1 1 3 1 -1 1\n"}, twoByTwo},
        Case{"numbersSplitOverLines", {"2\n1\n1\n3 1\n-1\n1\n"}, twoByTwo},
        Case{"oneUnknown", {"1\n4 2\n"}, solved(1, {"0.50"})},
        // At a screen the run ends on a fresh line.
        Case{"zeroLastPivot", {"1\n0 5\n"}, entered(1) + "[clear]" + zeroLastPivot + "\n[key]"},
        Case{"noSolution", {"2\n0 1 1\n0 2 3\n"}, entered(2) + "[clear]" + noSolution + "\n[key]"},
        Case{"decimalCountLeavesFraction", {"2.5 1 3\n1 -1 1\n"},
             solved(2, {"2.67", "1.67"})},
        Case{"tinyValueIsZero", {"1\n1e-400 5\n"}, entered(1) + "[clear]" + zeroLastPivot + "\n[key]"},
        Case{"countWithPlusSign", {"+2 1 1 3 1 -1 1\n"}, twoByTwo},
        // A sign or a point ends a number and begins the next one.
        Case{"signBeginsTheNextNumber", {"1\n1-2\n"}, solved(1, {"-2.00"})},
        Case{"pointBeginsTheNextNumber", {"1\n1.5.5\n"}, solved(1, {"0.33"})},
        Case{"numbersRightAfterTheCount", {"1-4.5-9\n"}, solved(1, {"2.00"})},
        Case{"threeUnknowns", {"3\n2 1 -1 8\n-3 -1 2 -11\n-2 1 2 -3\n"},
             solved(3, {"2.00", "3.00", "-1.00"})},
        // Systems whose answers the signs of zeros and NaNs along the way
        // decide: the values are those of the literal row operations.
        Case{"signOfAZeroDivisor", {"2 1e-300 -1e300 0 -0 1 1\n"},
             solved(2, {"-inf", "1.00"})},
        Case{"infiniteDivisor", {"3 1 0 0 0 0 1 1 0 1e-300 1e300 0 0\n"},
             solved(3, {"0.00", "-nan", "-0.00"})},
        Case{"diagonalUnderflows", {"3 1 1 0 0 0 1e-300 1e300 0 0 0 1 1\n"},
             solved(3, {"-nan", "-inf", "1.00"})},
        // A UTF-8 byte-order mark before everything else, as a text editor
        // may save a file, is not part of the input.
        Case{"byteOrderMarkAtTheStart", {"\xef\xbb\xbf" "1\n4 2\n"}, solved(1, {"0.50"})},
        Case{"byteOrderMarkInAReadOfItsOwn", {"\xef\xbb\xbf", "2\n1 1 3\n1 -1 1\n"}, twoByTwo}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Refusals, Dialogue,
    testing::Values(
        Case{"zeroCount", {"0\n"}, start + zeroCount + "[key]"},
        Case{"minusZero", {"-0\n"}, start + zeroCount + "[key]"},
        Case{"lettersForCount", {"abc\n"}, start + zeroCount + "[key]"},
        Case{"signWithoutDigitsForCount", {"-x\n"}, start + zeroCount + "[key]"},
        Case{"loneSignForCount", {"+\n"}, start + zeroCount + "[key]"},
        Case{"emptyInput", {}, start + zeroCount + "[key]"},
        Case{"onlyWhitespace", {" \n\t\n"}, start + zeroCount + "[key]"},
        Case{"negativeCount", {"-3\n"}, start + negativeCount + "[key]"},
        Case{"negativeCountFarBeyond32Bits", {"-00099999999999999999999\n"}, start + negativeCount + "[key]"},
        Case{"countBeyond32Bits", {"2147483648\n"}, start + countTooLarge + "[key]"},
        Case{"countFarBeyond32Bits", {"99999999999999999999999\n"}, start + countTooLarge + "[key]"},
        Case{"matrixTooLarge", {"2147483647\n"}, start + countTooLarge + "[key]"},
        Case{"lettersForNumber", {"2\n1 x 3\n"}, start + instructions(3) + equationPrompt(1) + invalidNumber(1, 2, "x") + "[key]"},
        Case{"infinity", {"2\n1 1 3\n1 inf 1\n"},
             start + instructions(3) + equationPrompt(1) + afterEquation + equationPrompt(2) + invalidNumber(2, 2, "inf") + "[key]"},
        Case{"beyondDoubleRange", {"1\n1e999 1\n"}, start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "1e999") + "[key]"},
        Case{"loneMinus", {"1\n2 -\n"}, start + instructions(2) + equationPrompt(1) + invalidNumber(1, 2, "-") + "[key]"},
        // A number directly followed by a byte that can neither go on with it
        // nor begin another number is invalid as a whole.
        Case{"hexadecimal", {"1\n0x10 1\n"}, start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "0x10") + "[key]"},
        Case{"decimalComma", {"1\n1,5 1\n"}, start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "1,5") + "[key]"},
        Case{"exponentAfterExponent", {"1\n1e5e3 1\n"}, start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "1e5e3") + "[key]"},
        Case{"letterAfterNumber", {"2\n1 2a 3\n"}, start + instructions(3) + equationPrompt(1) + invalidNumber(1, 2, "2a") + "[key]"},
        Case{"letterAfterCount", {"2x 1\n"}, start + instructions(3) + equationPrompt(1) + invalidNumber(1, 1, "x") + "[key]"},
        // An exponent mark must be followed by the exponent's digits.
        Case{"openExponentBeforeSpace", {"1\n1e 5\n"}, start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "1e") + "[key]"},
        Case{"openExponentSignBeforeSpace", {"1\n1e+ 5\n"}, start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "1e+") + "[key]"},
        Case{"openExponentAtTheEnd", {"1\n1 1e"}, start + instructions(2) + equationPrompt(1) + invalidNumber(1, 2, "1e") + "[key]"},
        Case{"endsInEquation", {"2\n1 1 3\n1"}, start + instructions(3) + equationPrompt(1) + afterEquation + equationPrompt(2) + incompleteInput(2) + "[key]"},
        Case{"endsBeforeEquation", {"2\n1 1 3\n"}, start + instructions(3) + equationPrompt(1) + afterEquation + equationPrompt(2) + incompleteInput(2) + "[key]"},
        // Anywhere but at the very start a byte-order mark is bytes like
        // any other, none of which can stand in or before a number.
        Case{"byteOrderMarkAlone", {"\xef\xbb\xbf"}, start + zeroCount + "[key]"},
        Case{"byteOrderMarkAfterWhitespace", {" \xef\xbb\xbf" "1\n4 2\n"}, start + zeroCount + "[key]"},
        Case{"secondByteOrderMark", {"\xef\xbb\xbf\xef\xbb\xbf" "1\n4 2\n"}, start + zeroCount + "[key]"},
        Case{"partOfAByteOrderMark", {"\xef\xbb" "1\n4 2\n"}, start + zeroCount + "[key]"},
        Case{"byteOrderMarkBeforeTheFirstNumber", {"1\n\xef\xbb\xbf" "4 2\n"},
             start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "\xef\xbb\xbf" "4") + "[key]"},
        Case{"byteOrderMarkInAnEquation", {"1\n4 \xef\xbb\xbf" "2\n"},
             start + instructions(2) + equationPrompt(1) + invalidNumber(1, 2, "\xef\xbb\xbf" "2") + "[key]"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A refused count or number at a terminal: what was typed with it is
// dropped and the count or the same equation asked again, after an empty
// line, the equations before it kept. Each chunk is what the person typed
// at once (MemoryConsole::terminal). From a pipe or a file the same input
// ends the run at the refusal, as it always has.
struct Retry {
    const char* name;
    std::vector<std::string> typed;
    std::string redirected;
    std::string atTerminal;
};

void PrintTo(const Retry& retry, std::ostream* os) { *os << retry.name; }

class RetryAtTerminal : public testing::TestWithParam<Retry> {};

TEST_P(RetryAtTerminal, AsksAgainOnlyAtATerminal) {
    const Retry& retry = GetParam();
    EXPECT_EQ(runDialogueOn(retry.typed), retry.redirected) << "from a pipe";
    std::string file;
    for (const std::string& chunk : retry.typed) file += chunk;
    EXPECT_EQ(runDialogueOnFile(file), runDialogueOn(retry.typed, TextEncoding::Gbk)) << "from a file";
    for (const ReadMode mode : {ReadMode::Chunks, ReadMode::Lines, ReadMode::Bytes}) {
        EXPECT_EQ(runDialogueAtTerminal(retry.typed, mode), retry.atTerminal) << "read mode " << static_cast<int>(mode);
    }
}

const std::string askTwo = start + instructions(3) + equationPrompt(1);
const std::string askOne = start + instructions(2) + equationPrompt(1);
// What follows a refusal at a terminal before the prompt comes again.
const std::string again = "[drop]" + beforeAskingAgain;
// The rest of the run of 2 unknowns after equation 1 was asked for (again):
// "1 1 3" and "1 -1 1" answered, x0 = 2 and x1 = 1.
const std::string restOfTwoByTwo =
    afterEquation + equationPrompt(2) + afterEquation + "[clear]" + resultTable({"2.00", "1.00"}) + "[key]";
const std::string restOfOne = afterEquation + "[clear]" + resultTable({"0.50"}) + "[key]";

INSTANTIATE_TEST_SUITE_P(
    Refusals, RetryAtTerminal,
    testing::Values(
        // Had "3 1 -1 1" been kept, it would have answered equation 1.
        Retry{"typoInTheMiddleOfALine", {"2\n", "1 x 3 1 -1 1\n", "1 1 3\n", "1 -1 1\n"},
              askTwo + invalidNumber(1, 2, "x") + "[key]",
              askTwo + invalidNumber(1, 2, "x") + again + equationPrompt(1) + restOfTwoByTwo},
        Retry{"typoOnTheLineOfTheCount", {"2 1 x 3\n", "1 1 3\n", "1 -1 1\n"},
              askTwo + invalidNumber(1, 2, "x") + "[key]",
              askTwo + invalidNumber(1, 2, "x") + again + equationPrompt(1) + restOfTwoByTwo},
        // Only the equation with the typo is typed again.
        Retry{"typoInTheLastEquation", {"2\n", "1 1 3\n", "1 -1 z\n", "1 -1 1\n"},
              askTwo + afterEquation + equationPrompt(2) + invalidNumber(2, 3, "z") + "[key]",
              askTwo + afterEquation + equationPrompt(2) + invalidNumber(2, 3, "z") + again + equationPrompt(2) +
                  afterEquation + "[clear]" + resultTable({"2.00", "1.00"}) + "[key]"},
        // The lines pasted after the typo are dropped with it: had "1 -1 1"
        // been kept as equation 1, the answer would be 2.5 and 1.5.
        Retry{"pastedSystemWithATypo", {"2\n1 x 3\n1 -1 1\n", "1 1 4\n", "1 -1 2\n"},
              askTwo + invalidNumber(1, 2, "x") + "[key]",
              askTwo + invalidNumber(1, 2, "x") + again + equationPrompt(1) + afterEquation + equationPrompt(2) +
                  afterEquation + "[clear]" + resultTable({"3.00", "1.00"}) + "[key]"},
        // A Left-arrow key arrives as ESC [ D, which is no number.
        Retry{"twoTyposInARow", {"1\n", "4 x\n", "\x1b[D\n", "4 2\n"},
              askOne + invalidNumber(1, 2, "x") + "[key]",
              askOne + invalidNumber(1, 2, "x") + again + equationPrompt(1) + invalidNumber(1, 1, "^[[D") + again +
                  equationPrompt(1) + restOfOne},
        // The end of the input (Ctrl-D) still ends the run, after a retry
        // and also when it ends the refused number itself.
        Retry{"inputEndsAfterATypo", {"2\n", "1 x 3\n"},
              askTwo + invalidNumber(1, 2, "x") + "[key]",
              askTwo + invalidNumber(1, 2, "x") + again + equationPrompt(1) + incompleteInput(1) + "[key]"},
        Retry{"inputEndsTheRefusedNumber", {"1\n", "1 1e"},
              askOne + invalidNumber(1, 2, "1e") + "[key]",
              askOne + invalidNumber(1, 2, "1e") + "[key]"},
        // A refused count is asked again as a refused number is, with its
        // own refusal first, whichever refusal it is.
        Retry{"lettersForTheCount", {"abc\n", "1\n", "4 2\n"},
              start + zeroCount + "[key]",
              start + zeroCount + again + countPrompt + instructions(2) + equationPrompt(1) + restOfOne},
        Retry{"zeroCountThenTheEnd", {"0\n"},
              start + zeroCount + "[key]",
              start + zeroCount + again + countPrompt + zeroCount + "[key]"},
        Retry{"negativeCount", {"-2 1 1 3\n", "1 4 2\n"},
              start + negativeCount + "[key]",
              start + negativeCount + again + countPrompt + instructions(2) + equationPrompt(1) + restOfOne},
        Retry{"countBeyond32Bits", {"99999999999\n", "1\n4 2\n"},
              start + countTooLarge + "[key]",
              start + countTooLarge + again + countPrompt + instructions(2) + equationPrompt(1) + restOfOne},
        Retry{"countTooLargeForMemory", {"2147483647\n", "1 4 2\n"},
              start + countTooLarge + "[key]",
              start + countTooLarge + again + countPrompt + instructions(2) + equationPrompt(1) + restOfOne},
        // Typed, a count run into more of the same value is a mistyped
        // count; from a file or a pipe it is read as "%d" reads it, and the
        // rest is the first number.
        Retry{"countRunIntoAnExponent", {"1e3x\n", "1\n", "4 2\n"},
              start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "e3x") + "[key]",
              start + negativeCount + again + countPrompt + instructions(2) + equationPrompt(1) + restOfOne},
        Retry{"decimalCount", {"2.5 1 3\n", "1 -1 1\n"}, solved(2, {"2.67", "1.67"}),
              start + negativeCount + again + countPrompt + instructions(2) + equationPrompt(1) + afterEquation +
                  "[clear]" + resultTable({"-1.00"}) + "[key]"},
        // Without a typo a terminal changes nothing.
        Retry{"noTypo", {"2\n1 1 3\n", "1 -1 1\n"}, twoByTwo, twoByTwo}),
    [](const testing::TestParamInfo<Retry>& info) { return std::string(info.param.name); });

// The refusal is on the screen before what was typed with it is dropped,
// and the prompt after it is there before the read that answers it.
TEST(DialogueIo, TheDropComesBetweenTheRefusalAndThePrompt) {
    MemoryConsole memory;
    memory.chunks = {"1\n", "x\n", "4 2\n"};
    memory.terminal = true;
    openMemoryConsole(memory, TextEncoding::Utf8);
    EXPECT_EQ(runDialogue(memory.console), 0);
    ASSERT_EQ(memory.outputAtRead.size(), 3u);
    EXPECT_EQ(memory.outputAtRead[2], askOne + invalidNumber(1, 1, "x") + again + equationPrompt(1));
    EXPECT_EQ(memory.drops, 1);
    EXPECT_EQ(memory.output, askOne + invalidNumber(1, 1, "x") + again + equationPrompt(1) + restOfOne);
}

TEST(DialogueIo, EveryPromptIsDeliveredBeforeTheReadThatAnswersIt) {
    MemoryConsole memory;
    memory.chunks = {"3\n", "2 1 -1 8\n", "-3 -1 2 -11\n", "-2 1 2 -3\n"};
    openMemoryConsole(memory, TextEncoding::Utf8);
    EXPECT_EQ(runDialogue(memory.console), 0);
    ASSERT_EQ(memory.outputAtRead.size(), 4u);
    EXPECT_EQ(memory.outputAtRead[0], start);
    EXPECT_EQ(memory.outputAtRead[1], start + instructions(4) + equationPrompt(1));
    EXPECT_EQ(memory.outputAtRead[2], start + instructions(4) + equationPrompt(1) + afterEquation + equationPrompt(2));
    EXPECT_EQ(memory.outputAtRead[3], start + instructions(4) + equationPrompt(1) + afterEquation + equationPrompt(2) + afterEquation + equationPrompt(3));
    EXPECT_EQ(memory.keyWaits, 1);
}

// However the input is cut into reads, the dialogue says the same.
TEST(DialogueIo, OutputDoesNotDependOnHowTheInputArrives) {
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"2\n1 1 3\n1 -1 1\n", twoByTwo},
        {"1\n1.5.5\n", solved(1, {"0.33"})},
        {"1\n1 1e", start + instructions(2) + equationPrompt(1) + invalidNumber(1, 2, "1e") + "[key]"},
        {"-0001", start + negativeCount + "[key]"},
        {"\xef\xbb\xbf" "1\n4 2\n", solved(1, {"0.50"})},
        {"\xef\xbb" "1\n4 2\n", start + zeroCount + "[key]"},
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
    EXPECT_NE(memory.output.find(resultRow(19, "2.00") + "[key]"), std::string::npos);
}

// The count is answered at the digit that decides it; what follows is never
// read, so a count whose digits never end is answered too.
TEST(DialogueIo, ACountIsRefusedWithoutReadingTheRestOfItsDigits) {
    const struct {
        std::vector<std::string> chunks;
        std::string output;
    } cases[] = {
        {{"21474836471", "111111111111", "\n1 1 3\n"}, start + countTooLarge + "[key]"},
        {{"  +0002147483648", "0000000000\n"}, start + countTooLarge + "[key]"},
        {{"-0001", "11111111\n"}, start + negativeCount + "[key]"},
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
                  solved(1, {expected}))
            << number;
    }
}

// The same numbers of 19 and 20 digits that a quick path taking a 20th
// digit would wrap round (number_parser_test.cpp), as the right-hand sides
// of x = b, typed and read ahead from a file: each unknown is printed as
// the number's correctly rounded value.
TEST(DialogueIo, NumbersOfTwentyDigitsAreTheirValues) {
    const char* const numbers[] = {"1844674407370955162.1", "3689348814741910323.2", "18446744073709551.621",
                                   "184467440737095516.1"};
    const double values[] = {0x1.999999999999ap+60, 0x1.999999999999ap+61, 0x1.0624dd2f1a9fcp+54,
                             0x1.47ae147ae147bp+57};
    constexpr int n = 4;
    std::string input = std::to_string(n) + "\n";
    std::vector<std::string> printed;
    for (int r = 0; r < n; ++r) {
        for (int k = 0; k < n; ++k) input += k == r ? "1 " : "0 ";
        input += std::string(numbers[r]) + "\n";
        char value[64];
        std::snprintf(value, sizeof value, "%.2f", values[r]);
        printed.push_back(value);
    }
    EXPECT_EQ(runDialogueOn({input}), solved(n, printed));
    // Chunks of 40 bytes on three members: every number in a chunk's text.
    const RunSettings readAhead{ReadAheadSettings{40, 3}, SolveSettings{}};
    const std::string fromFile = runDialogueOnFile(input, 4096, readAhead);
    for (const std::string& value : printed) {
        EXPECT_NE(fromFile.find("|" + value + "\t"), std::string::npos) << value << " read ahead";
    }
}

// The key wait is told what to show while it waits, in the console's
// encoding; whether and how it shows it is the console's.
TEST(DialogueIo, TheKeyWaitIsGivenItsHintInTheConsolesEncoding) {
    SKIP_WITHOUT_CONVERTER();
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Gbk}) {
        MemoryConsole memory;
        memory.chunks = {"1\n0 5\n"};
        openMemoryConsole(memory, encoding);
        runDialogue(memory.console);
        EXPECT_EQ(memory.keyHint, encoding == TextEncoding::Utf8 ? keyHint : toGbk(keyHint));
    }
}

// Redirected output, whatever encoding a screen would have: the texts in
// GBK, a form feed for the clear, and the bytes exactly, with no line feed
// added before the key wait.
TEST(DialogueIo, RedirectedOutputIsGbk) {
    SKIP_WITHOUT_CONVERTER();
    MemoryConsole memory;
    memory.chunks = {"1\n0 5\n"};
    memory.redirected = true;
    openMemoryConsole(memory, TextEncoding::Utf8);
    runDialogue(memory.console);
    EXPECT_EQ(memory.output, toGbk(entered(1)) + "\f" + toGbk(zeroLastPivot) + "[key]");
    EXPECT_EQ(memory.keyHint, "(none)") << "a hint that could not be taken away again";
}

// --- Output that cannot be written ---------------------------------------

// Where the output fails in a run: which text byte is the first that cannot
// be delivered.
enum class FailsAt {
    FirstWrite,     // nothing can be written at all (a closed output)
    InTheBanner,    // the banner is cut
    TheLastScreen,  // everything up to the clear arrives, nothing after it
    TheLastByte,    // all but the last byte arrives
    Never,          // room for exactly the whole output
};

// The bytes of text in a memory console's record (up to end), its
// "[clear]" and "[key]" marks left out.
std::size_t textBytes(const std::string& record, std::size_t end = std::string::npos) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(end, record.size());) {
        const std::size_t mark = record.compare(i, 7, "[clear]") == 0 ? 7 : record.compare(i, 5, "[key]") == 0 ? 5 : 0;
        count += mark == 0 ? 1 : 0;
        i += mark == 0 ? 1 : mark;
    }
    return count;
}
// The record with its text cut after room bytes, as the memory console
// records it once its output fails: the key wait's mark kept, the clear's
// only where it came before the failure (nothing more reaches an output
// that has gone), which is where the text so far still fitted.
std::string cutText(const std::string& record, std::size_t room) {
    std::string kept;
    std::size_t written = 0;
    for (std::size_t i = 0; i < record.size();) {
        const std::size_t mark = record.compare(i, 7, "[clear]") == 0 ? 7 : record.compare(i, 5, "[key]") == 0 ? 5 : 0;
        if (mark != 0) {
            if (mark == 5 || written <= room) kept += record.substr(i, mark);
            i += mark;
        } else {
            if (written < room) kept += record[i];
            ++written;
            ++i;
        }
    }
    return kept;
}

struct FailedOutputCase {
    const char* name;
    std::string input;
    FailsAt point;
};

// A run whose output fails goes on to its end all the same (the same reads,
// the clear, the one key wait), delivers every byte before the point of
// failure and none after it, and ends with status 1; one whose output all
// fits ends with 0.
TEST(FailedOutput, EndsTheRunAsUsualWithStatusOneWhereverItFails) {
    const FailedOutputCase cases[] = {
        {"solved, nothing written", "2\n1 1 3\n1 -1 1\n", FailsAt::FirstWrite},
        {"solved, banner cut", "2\n1 1 3\n1 -1 1\n", FailsAt::InTheBanner},
        {"solved, results lost", "2\n1 1 3\n1 -1 1\n", FailsAt::TheLastScreen},
        {"solved, last byte lost", "2\n1 1 3\n1 -1 1\n", FailsAt::TheLastByte},
        {"solved, all fits", "2\n1 1 3\n1 -1 1\n", FailsAt::Never},
        {"no solution, verdict lost", "2\n0 1 1\n0 2 3\n", FailsAt::TheLastScreen},
        {"no solution, last byte lost", "2\n0 1 1\n0 2 3\n", FailsAt::TheLastByte},
        {"zero count, nothing written", "0\n", FailsAt::FirstWrite},
        {"zero count, last byte lost", "0\n", FailsAt::TheLastByte},
        {"zero count, all fits", "0\n", FailsAt::Never},
        {"invalid number, last byte lost", "2\n1 x 3\n", FailsAt::TheLastByte},
        {"input ends early, banner cut", "2\n1 1 3\n1", FailsAt::InTheBanner},
        {"count too large, last byte lost", "2147483647\n", FailsAt::TheLastByte},
    };
    for (const auto& c : cases) {
        MemoryConsole whole;
        whole.chunks = {c.input};
        openMemoryConsole(whole, TextEncoding::Utf8);
        ASSERT_EQ(runDialogue(whole.console), 0) << c.name;
        const std::size_t total = textBytes(whole.output);
        const std::size_t clearAt = whole.output.find("[clear]");
        std::size_t room = 0;
        switch (c.point) {
        case FailsAt::FirstWrite: room = 0; break;
        case FailsAt::InTheBanner: room = 5; break;
        case FailsAt::TheLastScreen:
            ASSERT_NE(clearAt, std::string::npos) << c.name;
            room = textBytes(whole.output, clearAt);
            break;
        case FailsAt::TheLastByte: room = total - 1; break;
        case FailsAt::Never: room = total; break;
        }

        MemoryConsole memory;
        memory.chunks = {c.input};
        memory.outputRoom = room;
        openMemoryConsole(memory, TextEncoding::Utf8);
        const std::int32_t status = runDialogue(memory.console);
        EXPECT_EQ(status, c.point == FailsAt::Never ? 0 : 1) << c.name;
        EXPECT_EQ(memory.output, cutText(whole.output, room)) << c.name;
        EXPECT_EQ(memory.outputAtRead.size(), whole.outputAtRead.size()) << c.name << ": the reads differ";
        const bool clearedBeforeFailure = clearAt != std::string::npos && textBytes(whole.output, clearAt) <= room;
        EXPECT_EQ(memory.clears, clearedBeforeFailure ? whole.clears : 0) << c.name;
        EXPECT_EQ(memory.keyWaits, 1) << c.name;
        EXPECT_EQ(memory.actionsAfterKey, 0) << c.name;
    }
}

}  // namespace
