// Reading a row of numbers at once against reading them one at a time: the
// same values bit for bit, the same first failure, and the reader left
// where the single reads leave it, whatever the text and however it arrives.

#include "input/input_reader.h"
#include "input/plain_number.h"
#include "memory_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Step {
    NumberStatus status = NumberStatus::Ok;
    std::vector<double> values;
};

// Everything the text holds, as single reads see it: the values up to and
// with the first failure.
Step readOneByOne(const std::vector<std::string>& chunks) {
    MemoryReader reader(chunks);
    EXPECT_TRUE(reader.opened);
    Step all;
    for (;;) {
        double value = 0.0;
        all.status = readNumber(reader.in, value);
        if (all.status != NumberStatus::Ok) return all;
        all.values.push_back(value);
    }
}

// The same through rows of the given length, each row into fresh memory
// filled with a marker that a failing number's place must keep.
Step readInRows(const std::vector<std::string>& chunks, std::int32_t row) {
    MemoryReader reader(chunks);
    EXPECT_TRUE(reader.opened);
    Step all;
    const double marker = 12345.678;
    for (;;) {
        std::vector<double> values(static_cast<std::size_t>(row), marker);
        NumberStatus status = NumberStatus::Ok;
        const std::int32_t read = readNumbers(reader.in, values.data(), row, status);
        EXPECT_TRUE(read == row ? status == NumberStatus::Ok : status != NumberStatus::Ok) << read << " of " << row;
        all.values.insert(all.values.end(), values.begin(), values.begin() + read);
        if (read < row) {
            EXPECT_EQ(std::memcmp(&values[static_cast<std::size_t>(read)], &marker, sizeof marker), 0)
                << "the failing number's place was written";
            all.status = status;
            return all;
        }
    }
}

std::vector<std::string> pieces(const std::string& text, std::size_t size) {
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < text.size(); at += size) chunks.push_back(text.substr(at, size));
    return chunks;
}

// Numbers of every kind the fast path must take or hand on: plain ones
// around the seven-digit runs it takes, signs, a point on either side,
// exponents, long digit strings, numbers glued by a sign or a point, and
// whitespace runs from none to longer than a window.
std::string mixedText(std::mt19937_64& random, int count) {
    const std::string spaces[] = {" ", " ", " ", "\n", "\t", "\r\n", "  ", "\v\f", std::string(70, ' ')};
    const std::string longRun(90, ' ');
    std::string text;
    char number[80];
    for (int i = 0; i < count; ++i) {
        const int integer = static_cast<int>(random() % 10);  // digits
        const int fraction = static_cast<int>(random() % 10) - 1;  // -1: no point
        std::string digits;
        for (int d = 0; d < integer; ++d) digits += static_cast<char>('0' + random() % 10);
        if (fraction >= 0) {
            digits += '.';
            for (int d = 0; d < fraction; ++d) digits += static_cast<char>('0' + random() % 10);
        }
        if (integer + (fraction > 0 ? fraction : 0) == 0) digits.insert(0, 1, '0');
        switch (random() % 12) {
        case 0: std::snprintf(number, sizeof number, "%.17g", std::uniform_real_distribution<double>(-1e6, 1e6)(random)); break;
        case 1: std::snprintf(number, sizeof number, "%.3e", std::uniform_real_distribution<double>(-1e6, 1e6)(random)); break;
        case 2: std::snprintf(number, sizeof number, "0.%030d7", 0); break;
        case 3: std::snprintf(number, sizeof number, "-%s", digits.c_str()); break;
        case 4: std::snprintf(number, sizeof number, "+%s", digits.c_str()); break;
        default: std::snprintf(number, sizeof number, "%s", digits.c_str()); break;
        }
        text += number;
        const auto glue = random() % 16;
        if (glue == 0) {
            text += '-';  // "1-2"
        } else if (glue == 1 && text.find('.', text.size() - std::strlen(number)) == std::string::npos) {
            text += '.';  // "1.5" after "1" makes "1.5", or ".5" after a fraction
        } else if (glue == 2) {
            text += longRun;
        } else {
            text += spaces[random() % std::size(spaces)];
        }
    }
    return text;
}

void expectSameReads(const std::string& text, const std::string& what) {
    for (const std::size_t piece : {std::size_t{1} << 30, std::size_t{65536}, std::size_t{4093}, std::size_t{100},
                                    std::size_t{7}, std::size_t{1}}) {
        const std::vector<std::string> chunks = pieces(text, piece);
        const Step single = readOneByOne(chunks);
        for (const std::int32_t row : {1, 3, 33, 1000}) {
            const Step rows = readInRows(chunks, row);
            ASSERT_EQ(rows.values.size(), single.values.size()) << what << ", pieces of " << piece << ", rows of " << row;
            EXPECT_EQ(rows.status, single.status) << what << ", pieces of " << piece << ", rows of " << row;
            EXPECT_EQ(std::memcmp(rows.values.data(), single.values.data(), single.values.size() * sizeof(double)), 0)
                << what << ", pieces of " << piece << ", rows of " << row;
        }
    }
}

TEST(InputReader, RowsReadAsSingleNumbersDo) {
    std::mt19937_64 random(21);
    for (int round = 0; round < 12; ++round) {
        const std::string text = mixedText(random, 400);
        expectSameReads(text, "round " + std::to_string(round));
        // And with something that is not a number somewhere in it, or cut
        // anywhere, even inside a number.
        const std::size_t at = random() % text.size();
        std::string broken = text;
        broken[at] = "x,e\xa3"[random() % 4];
        expectSameReads(broken, "round " + std::to_string(round) + ", byte " + std::to_string(at) + " replaced");
        expectSameReads(text.substr(0, at), "round " + std::to_string(round) + ", cut at " + std::to_string(at));
    }
}

// The plain form with all its variants at every offset of the reader's
// window: after k spaces, so that each number in turn straddles the place
// where a window ends.
TEST(InputReader, PlainNumbersAtEveryOffsetOfAWindow) {
    const char* const numbers[] = {"1", "-0", "+7", ".5", "-.25", "3.", "1234567.1234567", "-9999999.9999999",
                                   "12345678", "0.12345678", "00000001.5", "5e1", "1-2", "2.5.5", "-0.000000"};
    for (const char* number : numbers) {
        for (int lead = 0; lead <= 80; ++lead) {
            std::string text(static_cast<std::size_t>(lead), ' ');
            for (int i = 0; i < 12; ++i) text += std::string(number) + (i % 3 == 0 ? "\n" : " ");
            expectSameReads(text, std::string(number) + " after " + std::to_string(lead) + " spaces");
        }
    }
}

// Every byte value next to a plain number inside a window, read once a
// window at a time (readNumbers) and once a number at a time (readNumber):
// the same values bit for bit, the same status and the reader left at the
// same byte. A byte that the window's tests take for whitespace or for a
// digit where the single reads do not (or the other way round) shows here:
// the byte glued before a number, after one, in place of the separator
// between two, and alone between separators, at every separator of the
// first window, in a text long enough for the windows to be taken.
TEST(InputReader, EveryByteNextToAPlainNumberReadsAsSingleNumbersDo) {
    const std::string numbers = "12 3.5 -7 8 +9 0.25 4 66 5.125 1 -2 3 .5 5. 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 "
                                "22 23 24 25";
    std::vector<std::size_t> separators{0};  // 0: before the first number
    for (std::size_t i = 0; i < plainWindow; ++i) {
        if (numbers[i] == ' ') separators.push_back(i);
    }
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        for (const std::size_t at : separators) {
            const std::string texts[] = {
                numbers.substr(0, at) + byte + numbers.substr(at),                 // after the number before
                numbers.substr(0, at + 1) + byte + numbers.substr(at + 1),         // before the number after
                numbers.substr(0, at) + byte + numbers.substr(at + 1),             // between the two
                numbers.substr(0, at) + " " + byte + " " + numbers.substr(at + 1),  // alone
            };
            for (const std::string& text : texts) {
                MemoryReader single({text});
                MemoryReader window({text});
                ASSERT_TRUE(single.opened && window.opened);
                std::vector<double> one;
                NumberStatus oneStatus = NumberStatus::Ok;
                for (double value = 0.0; (oneStatus = readNumber(single.in, value)) == NumberStatus::Ok;) one.push_back(value);
                std::vector<double> rows(100, 0.0);
                NumberStatus rowStatus = NumberStatus::Ok;
                const std::int32_t read = readNumbers(window.in, rows.data(), 100, rowStatus);
                const std::string what = "byte " + std::to_string(b) + " in \"" + text.substr(0, 24) + "...\"";
                ASSERT_EQ(static_cast<std::size_t>(read), one.size()) << what;
                EXPECT_EQ(rowStatus, oneStatus) << what;
                EXPECT_TRUE(one.empty() || std::memcmp(rows.data(), one.data(), one.size() * sizeof(double)) == 0) << what;
                EXPECT_EQ(window.in.begin, single.in.begin) << what;
            }
        }
    }
}

// Resumed at an offset of a regular file, the reader goes on as one that
// has read up to there: from the bytes its buffer holds when the offset is
// among them, even where the file has changed since; from the byte given,
// and the file after it, when not; at the end of its input when told so,
// whatever follows. Where the console cannot move its input, the reader
// stays as it was.
TEST(InputReader, ResumedReaderGoesOnAsOneThatReadUpToTheOffset) {
    const std::string file = "1 2 3 4 5 6 7 8 9";
    MemoryReader reader(file, 4);
    ASSERT_TRUE(reader.opened);
    double value = 0.0;
    ASSERT_EQ(readNumber(reader.in, value), NumberStatus::Ok);
    EXPECT_EQ(value, 1.0);  // " 2 " still in the buffer
    reader.memory.file[2] = '8';
    ASSERT_TRUE(resumeReader(reader.in, 1, &file[1]));
    ASSERT_EQ(readNumber(reader.in, value), NumberStatus::Ok);
    EXPECT_EQ(value, 2.0);
    const char minus = '-';
    ASSERT_TRUE(resumeReader(reader.in, file.find('6') - 1, &minus));
    std::vector<double> rest;
    while (readNumber(reader.in, value) == NumberStatus::Ok) rest.push_back(value);
    EXPECT_EQ(rest, (std::vector<double>{-6, 7, 8, 9}));
    ASSERT_TRUE(resumeReader(reader.in, file.find('3'), nullptr));
    EXPECT_EQ(readNumber(reader.in, value), NumberStatus::Ended);

    MemoryReader stream({"1 2 3"});
    ASSERT_TRUE(stream.opened);
    ASSERT_EQ(readNumber(stream.in, value), NumberStatus::Ok);
    EXPECT_FALSE(resumeReader(stream.in, 0, nullptr));
    ASSERT_EQ(readNumber(stream.in, value), NumberStatus::Ok);
    EXPECT_EQ(value, 2.0);
}

}  // namespace
