// Numbers far longer than the reader's buffer, on the in-memory console: each
// is read correctly rounded, and the run says the same however the input is
// cut into reads: in one read (a file), in buffer-sized reads, in reads of an
// odd size that end anywhere inside a number, or a byte at a time.

#include "app/console_dialogue.h"
#include "input/input_reader.h"
#include "tests/dialogue_texts.h"
#include "tests/memory_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a run on one unknown writes when it prints this value, or when it
// refuses the equation's number as invalid.
std::string solved(const std::string& value) { return texts::entered(1) + "[clear]" + texts::resultTable({value}) + "[key]"; }
std::string refused(int number, const std::string& shown) {
    return texts::start + texts::instructions(2) + texts::equationPrompt(1) + texts::invalidNumber(1, number, shown) +
           "[key]";
}

std::vector<std::string> pieces(const std::string& input, std::size_t size) {
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < input.size(); at += size) chunks.push_back(input.substr(at, size));
    return chunks;
}

struct Case {
    const char* name;
    std::string input;   // one unknown: the coefficient, then the right-hand side
    std::string output;
};

TEST(LongNumber, IsReadCorrectlyRoundedHoweverTheInputIsSplit) {
    const std::size_t mebibytes = std::size_t{3} << 20;
    const std::string zeros(mebibytes, '0');
    const std::string nines(mebibytes, '9');
    // 2^53 + 1 lies halfway between two doubles: alone it rounds to even,
    // with a one megabytes of digits later it rounds up.
    const Case cases[] = {
        {"tie", "1\n1 9007199254740993." + zeros + "\n", solved("9007199254740992.00")},
        {"aboveTie", "1\n1 9007199254740993." + zeros + "1\n", solved("9007199254740994.00")},
        {"leadingZerosPastTheOldLimit", "1\n" + std::string((std::size_t{1} << 22), '0') + "1 5\n", solved("5.00")},
        {"exponentWithLeadingZeros", "1\n1 1e" + zeros + "2\n", solved("100.00")},
        {"longFractionAndItsExponent", "1\n0." + zeros + "1e" + std::to_string(mebibytes + 1) + " 3\n", solved("3.00")},
        // A refusal shows the first 32 characters of the text refused.
        {"hugeExponent", "1\n1 1e" + nines + "\n", refused(2, "1e" + std::string(30, '9') + "…")},
        {"hugeNegativeExponent", "1\n1 -1e-" + nines + "\n", solved("-0.00")},
        {"commaAfterALongNumber", "1\n" + zeros + "1,5 1\n", refused(1, std::string(32, '0') + "…")},
        {"openExponentAtTheEnd", "1\n1 1" + zeros + "e", refused(2, std::string(1, '1') + std::string(31, '0') + "…")},
        {"byteByByteBeyondTheKeptDigits", "1\n1 9007199254740993." + std::string(2000, '0') + "1\n", solved("9007199254740994.00")},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> sizes = {std::size_t{1} << 30, InputReader::chunkSize, InputReader::chunkSize + 4093, 4093};
        if (c.input.size() < 10000) sizes.insert(sizes.end(), {1, 2, 7});
        for (const std::size_t size : sizes) {
            EXPECT_TRUE(runDialogueOn(pieces(c.input, size)) == c.output) << c.name << " read in pieces of " << size;
        }
    }
}

}  // namespace
