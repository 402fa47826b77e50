// The reader's limit on the length of one number must not depend on how the
// input arrives: in one read (a file), in pipe-sized pieces, or in pieces of
// an odd size.

#include "console_dialogue.h"
#include "input_reader.h"
#include "memory_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string start = "Nalvex解方程组V2.0测试版\nhttps://nalvex.example/\n未知数个数：";
const std::string head = start + "\n输入各个未知数的系数和算式结果，每个算式共需输入2个数字：\n第1个方程：\n";
const std::string solved = head + "\n[clear]计算结果\n---------------------------\n第0个未知数\t|1.00\t\n---------------------------\n[key]";
const std::string refused = head + "\n第1个方程的第2个数字无效\n[key]";

std::vector<std::string> pieces(const std::string& input, std::size_t size) {
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < input.size(); at += size) chunks.push_back(input.substr(at, size));
    return chunks;
}

TEST(TokenLimit, IsTheSameHoweverTheInputIsSplit) {
    const std::size_t limit = InputReader::maxTokenLength;
    const struct {
        std::size_t length;  // of the number, which has the value 1
        const std::string& output;
    } numbers[] = {{limit, solved}, {limit + 1, refused}};
    const std::size_t pieceSizes[] = {std::size_t{1} << 30, InputReader::chunkSize, InputReader::chunkSize + 4093};
    for (const auto& number : numbers) {
        const std::string input = "1\n1 " + std::string(number.length - 1, '0') + "1\n";
        for (const std::size_t size : pieceSizes) {
            EXPECT_TRUE(runDialogueOn(pieces(input, size)) == number.output)
                << "number of " << number.length << " digits read in pieces of " << size;
        }
    }
}

// An exponent sign at the limit still needs the next byte to tell whether
// the number goes on.
TEST(TokenLimit, NumberEndingJustBeforeAnOpenExponentAtTheLimit) {
    const std::size_t limit = InputReader::maxTokenLength;
    const std::string digits = std::string(limit - 1, '0') + "1";
    EXPECT_TRUE(runDialogueOn({"1\n1 " + digits + "e+ 1\n"}) == solved);
    EXPECT_TRUE(runDialogueOn({"1\n1 " + digits + "e+1\n"}) == refused);
}

}  // namespace
