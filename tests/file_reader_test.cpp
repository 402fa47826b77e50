// The read-ahead of a system in a regular file against the reader it stands
// in for: the whole dialogue on the same bytes, once as a regular file and
// once as a stream, must write the same output, for teams of several sizes
// and chunks small enough to put many cuts into every system.

#include "app/matrix_rows.h"
#include "input/input_reader.h"
#include "input/read_ahead.h"
#include "solver/augmented_matrix.h"
#include "tests/memory_console.h"
#include "tests/system_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A system of n equations in text, with the numbers varied (or one digit
// each, more numbers to a chunk than its values hold) and varied
// separators, from the test's generator. Where each equation's first
// number begins goes into starts, when given.
std::string systemText(std::mt19937_64& random, int n, std::vector<std::size_t>* starts = nullptr,
                       Notation notation = Notation::Varied) {
    const SystemTextOptions options{.n = n,
                                    .seed = random(),
                                    .notation = notation,
                                    .spacing = Spacing::Varied,
                                    .range = 100.0,
                                    .diagonal = 300.0};
    return systemText(options, starts);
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

// Reads text, the count n and then the equations, once a number at a time
// as a stream and once ahead from a file at every size, and checks that the
// read-ahead really reads: the numbers it takes are the stream's, bit for
// bit, and the reader stands where the stream reader would, so that what
// follows is read the same (the numbers up to the first invalid or missing
// one, or the value after the system). The stream reads `whole` whole
// equations; chunks of soundChunk bytes or more cut the text soundly, so
// they must read ahead every number the stream reads.
void expectReadAheadAsTheStream(const std::string& text, int n, int whole, std::size_t soundChunk,
                                const std::string& what) {
    const std::int64_t total = static_cast<std::int64_t>(n) * (n + 1);
    // Reads the numbers from index `from` on one at a time into matrix, up
    // to the first that is not Ok, whose index and status it gives; after
    // a whole system, the status and value of the next number.
    const auto readOn = [n, total](InputReader& in, AugmentedMatrix& matrix, std::int64_t from, NumberStatus& status,
                                   double& next) {
        std::int64_t i = from;
        for (status = NumberStatus::Ok; i < total && status == NumberStatus::Ok; i += status == NumberStatus::Ok) {
            status = readNumber(in, element(matrix, static_cast<std::int32_t>(i / (n + 1)), static_cast<std::int32_t>(i % (n + 1))));
        }
        if (i == total) status = readNumber(in, next);
        return i;
    };
    AugmentedMatrix expected;
    ASSERT_TRUE(allocate(expected, n));
    MemoryReader stream({text});
    ASSERT_TRUE(stream.opened);
    ASSERT_EQ(readCount(stream.in).value, n);
    NumberStatus streamStatus = NumberStatus::Ok;
    double streamNext = 0.0;
    const std::int64_t streamStop = readOn(stream.in, expected, 0, streamStatus, streamNext);
    const auto streamed = static_cast<int>(streamStop / (n + 1));  // whole equations the stream reader reads
    EXPECT_EQ(streamed, whole) << what;

    for (const Sizes& s : sizes) {
        MemoryReader file(text, 50);
        ASSERT_TRUE(file.opened);
        InputReader& in = file.in;
        ASSERT_EQ(readCount(in).value, n);
        AugmentedMatrix matrix;
        ASSERT_TRUE(allocate(matrix, n));
        const std::int64_t ahead = readNumbersAhead(in, matrixRows(matrix), readAheadSettings(s));
        const std::string shown = what + ", " + std::to_string(s.members) + " members, chunks of " + std::to_string(s.chunk);
        if (s.chunk >= soundChunk) {
            EXPECT_EQ(ahead, streamStop) << shown;
        }
        EXPECT_LE(ahead, streamStop) << shown;
        for (std::int64_t i = 0; i < ahead; ++i) {
            const auto r = static_cast<std::int32_t>(i / (n + 1));
            const auto k = static_cast<std::int32_t>(i % (n + 1));
            EXPECT_EQ(std::memcmp(&element(matrix, r, k), &element(expected, r, k), sizeof(double)), 0)
                << shown << ", number " << i << " read ahead";
        }
        // Then the stream reader goes on from where the read-ahead left
        // it, and must read what the stream read there.
        NumberStatus status = NumberStatus::Ok;
        double next = 0.0;
        const std::int64_t stop = readOn(in, matrix, ahead, status, next);
        EXPECT_EQ(stop, streamStop) << shown;
        EXPECT_EQ(status, streamStatus) << shown;
        if (stop == total && status == NumberStatus::Ok) {
            EXPECT_EQ(std::memcmp(&next, &streamNext, sizeof next), 0) << shown << ", after the system";
        }
        for (std::int64_t i = ahead; i < stop && i < streamStop; ++i) {
            const auto r = static_cast<std::int32_t>(i / (n + 1));
            const auto k = static_cast<std::int32_t>(i % (n + 1));
            EXPECT_EQ(std::memcmp(&element(matrix, r, k), &element(expected, r, k), sizeof(double)), 0)
                << shown << ", number " << i << " after the read-ahead";
        }
        release(matrix);
    }
    release(expected);
}

// A valid system comes back whole; with an invalid number in equation r,
// the numbers before it are read ahead and no more.
TEST(FileReader, ReadsAheadTheValidNumbersAndStopsBeforeTheFirstInvalidOne) {
    std::mt19937_64 random(13);
    const int n = 30;
    std::vector<std::size_t> starts;
    const std::string valid = systemText(random, n, &starts) + "\n 123 tail";
    for (const int broken : {-1, 0, 7, n - 1}) {
        std::string text = valid;
        // A letter inside the equation's first number.
        if (broken >= 0) text.insert(starts[static_cast<std::size_t>(broken)] + 1, 1, 'z');
        // Chunks long enough for any number of this system cut soundly.
        expectReadAheadAsTheStream(text, n, broken < 0 ? n : broken, 1000, "equation " + std::to_string(broken) + " broken");
    }
}

// A UTF-8 byte-order mark at the start of the file is the stream reader's
// to skip, as it reads the count; the read-ahead begins after the count,
// where a mark is bytes like any other, and must stop where the stream
// reader refuses it.
TEST(FileReader, AByteOrderMarkIsSkippedAtTheStartOnlyAsByTheStream) {
    std::mt19937_64 random(15);
    const int n = 30;
    std::vector<std::size_t> starts;
    const std::string valid = systemText(random, n, &starts) + "\n 123 tail";
    const std::string mark = "\xef\xbb\xbf";
    EXPECT_EQ(runDialogueOn({mark + valid}, TextEncoding::Gbk), runDialogueOn({valid}, TextEncoding::Gbk));
    expectSameOutput(mark + valid, "a mark at the start");
    expectReadAheadAsTheStream(mark + valid, n, n, 1000, "a mark at the start");
    for (const int broken : {0, 7, n - 1}) {
        std::string text = valid;
        // Before the equation's first number, on its own.
        text.insert(starts[static_cast<std::size_t>(broken)], " " + mark);
        const std::string what = "a mark in equation " + std::to_string(broken);
        expectSameOutput(text, what);
        expectReadAheadAsTheStream(text, n, broken, 1000, what);
    }
}

// One-digit numbers, about three to each eight bytes of a chunk, where its
// values hold one: the rest of every chunk is placed another way, and must
// come out the same. A letter in an equation stops a chunk inside a wave,
// anywhere in it; the chunks before it must be kept and those after it
// must not. (Chunks of 64 bytes leave only 4 bytes past a nominal cut, too
// few for a run of numbers glued by their signs: those may fall back.)
TEST(FileReader, ChunksOfMoreNumbersThanTheirValuesHoldAreReadWhole) {
    std::mt19937_64 random(14);
    const int n = 60;
    std::vector<std::size_t> starts;
    const std::string valid = systemText(random, n, &starts, Notation::OneDigit) + "\n 7 tail";
    expectSameOutput(valid, "one-digit numbers");
    expectReadAheadAsTheStream(valid, n, n, 100, "one-digit numbers");
    for (int broken = 1; broken < n; broken += 4) {
        std::string text = valid;
        // After a number well inside the equation.
        const std::size_t at = text.find_first_of(" \t\r\n", starts[static_cast<std::size_t>(broken)] + random() % 40);
        text.insert(at, 1, 'z');
        const std::string what = "byte " + std::to_string(at) + " in equation " + std::to_string(broken) + " broken";
        if (broken % 16 == 1) expectSameOutput(text, what);
        expectReadAheadAsTheStream(text, n, broken, 100, what);
    }
}

// Whitespace after the last number for many waves: a system cut short in
// equation 20, the rest of the file blank; and a whole system, then a long
// blank stretch and a value. The read-ahead reads the blank waves too, and
// the reader must still go on from just after the last number placed, many
// waves back.
TEST(FileReader, BlankWavesAfterTheLastNumberLeaveTheReaderAfterIt) {
    std::mt19937_64 random(16);
    const int n = 30;
    std::vector<std::size_t> starts;
    const std::string valid = systemText(random, n, &starts);
    const std::string blank(40000, ' ');
    const std::string cutShort = valid.substr(0, starts[20]) + blank;
    expectSameOutput(cutShort, "cut short, then blank");
    expectReadAheadAsTheStream(cutShort, n, 20, 1000, "cut short, then blank");
    const std::string followed = valid + "\n" + blank + "7 tail";
    expectReadAheadAsTheStream(followed, n, n, 1000, "whole, then blank and a value");
}

}  // namespace
