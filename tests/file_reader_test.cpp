// The read-ahead of a system in a regular file against the reader it stands
// in for: the whole dialogue on the same bytes, once as a regular file and
// once as a stream, must write the same output, for teams of several sizes
// and chunks small enough to put many cuts into every system.

#include "solver/augmented_matrix.h"
#include "console/file_reader.h"
#include "console/input_reader.h"
#include "memory_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A system of n equations in text, with varied numbers and separators:
// short decimals, integers, exponents, numbers of many digits, and runs of
// spaces, tabs and CRLF line ends; now and then two numbers with only a sign
// or a second point between them ("1-2", "1.5.5").
// Where each equation's first number begins goes into starts, when given.
std::string systemText(std::mt19937_64& random, int n, std::vector<std::size_t>* starts = nullptr) {
    std::string text = std::to_string(n) + (random() % 2 ? "\r\n" : "\n");
    const char* const separators[] = {" ", " ", " ", "\t", "  ", " \t ", "\r\n", "\n"};
    char number[64];
    bool separated = true;  // whether the text so far ends in whitespace
    for (int r = 0; r < n; ++r) {
        for (int k = 0; k <= n; ++k) {
            const double value = std::uniform_real_distribution<double>(-100.0, 100.0)(random) + (k == r ? 300.0 : 0.0);
            switch (random() % 8) {
            case 0: std::snprintf(number, sizeof number, "%d", static_cast<int>(value)); break;
            case 1: std::snprintf(number, sizeof number, "%.3e", value); break;
            case 2: std::snprintf(number, sizeof number, "%.30f", value); break;
            default: std::snprintf(number, sizeof number, "%.6f", value); break;
            }
            // Now and then a number with a sign follows the last one directly.
            if (!separated && (number[0] != '-' || random() % 4 != 0)) text += separators[random() % std::size(separators)];
            if (k == 0 && starts != nullptr) starts->push_back(text.size());
            text += number;
            separated = false;
            if (k == n && random() % 4 != 0) {
                text += random() % 2 ? "\r\n" : "\n";
                separated = true;
            }
        }
    }
    return text;
}

struct Sizes {
    std::int32_t members;
    std::size_t chunk;
};
const Sizes sizes[] = {{1, 64}, {2, 100}, {3, 333}, {8, 64}, {8, 1000}, {3, 4096}, {16, 200}};

ReadAheadSettings readAheadSettings(const Sizes& s) { return ReadAheadSettings{s.chunk, s.members}; }

void expectSameOutput(const std::string& text, const std::string& what) {
    const std::string streamed = runDialogueOn({text}, TextEncoding::Gbk);
    for (const Sizes& s : sizes) {
        const RunSettings settings{readAheadSettings(s), SolveSettings{s.members}};
        EXPECT_EQ(runDialogueOnFile(text, 4096, settings), streamed)
            << what << ", " << s.members << " members, chunks of " << s.chunk;
    }
}

TEST(FileReader, ValidSystemsGiveTheStreamsOutput) {
    std::mt19937_64 random(11);
    for (int n : {1, 2, 5, 17, 40}) expectSameOutput(systemText(random, n), "n = " + std::to_string(n));
}

// An invalid byte anywhere (in a number, between numbers, at a cut), a
// system that ends early and one that ends inside a number: the message,
// naming the equation and the number, must be the stream's.
TEST(FileReader, InvalidAndMissingNumbersAreReportedWhereTheStreamReportsThem) {
    std::mt19937_64 random(12);
    const char bad[] = {'x', ',', '\xa3', 'e', '\0'};
    for (int round = 0; round < 40; ++round) {
        const int n = 3 + static_cast<int>(random() % 20);
        std::string text = systemText(random, n);
        const std::size_t at = text.find('\n') + 1 + random() % (text.size() - text.find('\n') - 1);
        std::string broken = text;
        broken[at] = bad[random() % std::size(bad)];
        expectSameOutput(broken, "byte " + std::to_string(at) + " replaced");
        expectSameOutput(text.substr(0, at), "cut at " + std::to_string(at));
    }
}

// Numbers longer than a chunk cannot be cut at whitespace: the read-ahead
// leaves them to the stream reader, with the same output.
TEST(FileReader, NumbersLongerThanAChunkGiveTheStreamsOutput) {
    const std::string digits(3000, '7');
    const std::string zeros(5000, '0');
    expectSameOutput("2\n1 0 " + digits + "\n0 1 0." + zeros + "5\n", "long numbers");
    expectSameOutput("2\n1 0 1\n0 1 " + digits, "a long number at the end of the file");
    expectSameOutput("2\n1 0 1\n0 1 2 " + digits + "x", "a long invalid number after the last");
    // Where the read-ahead stops, the next number may follow the last one
    // read with only its sign between them: the sign must not be lost.
    expectSameOutput("2\n1 0 1-" + digits + " 1 5\n", "a long number glued by its sign to the equation before");
    expectSameOutput("3\n1 0 0 1 0 1 0 2-" + digits + " 0 1 3\n", "the same after two equations");
}

// The read-ahead really reads: a valid system comes back whole, with the
// stream reader's values bit for bit, and the reader stands where the
// stream reader would, so what follows is read the same. With an invalid
// number in equation r, the equations before it are read ahead and no more.
TEST(FileReader, ReadsAheadTheValidEquationsAndStopsBeforeTheFirstInvalidOne) {
    std::mt19937_64 random(13);
    const int n = 30;
    std::vector<std::size_t> starts;
    const std::string valid = systemText(random, n, &starts) + "\n 123 tail";
    for (const int broken : {-1, 0, 7, n - 1}) {
        std::string text = valid;
        // A letter inside the equation's first number.
        if (broken >= 0) text.insert(starts[static_cast<std::size_t>(broken)] + 1, "z");
        AugmentedMatrix expected;
        ASSERT_TRUE(allocate(expected, n));
        MemoryReader stream({text});
        ASSERT_TRUE(stream.opened);
        InputReader& streamIn = stream.in;
        ASSERT_EQ(readCount(streamIn).value, n);
        int streamed = 0;  // whole equations the stream reader reads
        for (bool ok = true; ok && streamed < n; streamed += ok) {
            for (int k = 0; ok && k <= n; ++k) ok = readNumber(streamIn, element(expected, streamed, k)) == NumberStatus::Ok;
        }
        EXPECT_EQ(streamed, broken < 0 ? n : broken);

        for (const Sizes& s : sizes) {
            MemoryReader file(text, 50);
            ASSERT_TRUE(file.opened);
            InputReader& in = file.in;
            ASSERT_EQ(readCount(in).value, n);
            AugmentedMatrix matrix;
            ASSERT_TRUE(allocate(matrix, n));
            const std::int32_t ahead = readEquationsAhead(in, matrix.rows, n, readAheadSettings(s));
            const std::string shown = std::to_string(s.members) + " members, chunks of " + std::to_string(s.chunk);
            // Chunks long enough for any number of this system cut soundly.
            if (s.chunk >= 1000) {
                EXPECT_EQ(ahead, streamed) << shown;
            }
            EXPECT_LE(ahead, streamed) << shown;
            for (int r = 0; r < ahead; ++r) {
                EXPECT_EQ(std::memcmp(matrix.rows[r], expected.rows[r], sizeof(double) * (n + 1)), 0) << shown << ", row " << r;
            }
            // The next value read is the one after the last number read
            // ahead: the invalid one, or one the read-ahead left to the
            // stream reader.
            if (ahead < n) {
                double value = 0.0;
                const NumberStatus status = readNumber(in, value);
                if (ahead == streamed) {
                    EXPECT_EQ(status, NumberStatus::Invalid) << shown;
                } else {
                    EXPECT_EQ(status, NumberStatus::Ok) << shown;
                    EXPECT_EQ(std::memcmp(&value, &expected.rows[ahead][0], sizeof value), 0) << shown;
                }
            }
            release(matrix);
        }
        release(expected);
    }
}

}  // namespace
