// Paths that run when memory cannot be had, reached by refusing allocations
// (see refused_allocations.h): the rotation without its scratch row must
// move the very bits the ordinary rotation moves, and the dialogue must
// answer in words, or say exactly what it says with memory, whichever of
// its blocks is refused.

#include "app/console_dialogue.h"
#include "input/input_reader.h"
#include "app/output_writer.h"
#include "solver/augmented_matrix.h"
#include "solver/back_substitution.h"
#include "solver/fast_back_substitution.h"
#include "solver/fast_forward_elimination.h"
#include "solver/forward_elimination.h"
#include "tests/dialogue_texts.h"
#include "tests/memory_console.h"
#include "tests/refused_allocations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bit patterns of every kind (NaNs with payloads, both zeros, subnormals,
// infinities, ordinary values), the same on every run.
double patternAt(std::uint64_t index) {
    std::uint64_t z = index * 0x9e3779b97f4a7c15u + 0x1234567u;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    z ^= z >> 31;
    double value;
    std::memcpy(&value, &z, sizeof value);
    return value;
}

struct Matrix {
    AugmentedMatrix m;
    explicit Matrix(std::int32_t n) { EXPECT_TRUE(allocate(m, n)); }
    ~Matrix() { release(m); }
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;
    std::size_t rowBytes() const { return (static_cast<std::size_t>(m.unknownCount) + 1) * sizeof(double); }
};

// The index of the first row whose bits differ, or -1 when all agree.
int firstDifferentRow(const Matrix& a, const Matrix& b) {
    for (std::int32_t r = 0; r < a.m.unknownCount; ++r) {
        if (std::memcmp(a.m.rows[r], b.m.rows[r], a.rowBytes()) != 0) return r;
    }
    return -1;
}

struct Rotation {
    std::int32_t n;
    std::int32_t i;
};

void PrintTo(const Rotation& r, std::ostream* os) { *os << "rotateUp(" << r.i << ") of " << r.n << " rows"; }

class RotationWithoutScratchRow : public testing::TestWithParam<Rotation> {};

TEST_P(RotationWithoutScratchRow, MovesTheSameBitsAsWithIt) {
    const auto [n, i] = GetParam();
    Matrix original(n);
    Matrix ordinary(n);
    Matrix starved(n);
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t k = 0; k <= n; ++k) {
            const double value = patternAt(static_cast<std::uint64_t>(r) * 1000 + static_cast<std::uint64_t>(k));
            original.m.rows[r][k] = ordinary.m.rows[r][k] = starved.m.rows[r][k] = value;
        }
    }
    rotateUp(ordinary.m, i);
    long refused = 0;
    {
        const RefusedAllocations noMemory;
        rotateUp(starved.m, i);
        refused = noMemory.refused();
    }
    ASSERT_EQ(refused, 1) << "the rotation did not ask for its scratch row";
    EXPECT_EQ(firstDifferentRow(ordinary, starved), -1);
    // And both are the rotation: rows above i stay, i+1.. move up, i goes last.
    for (std::int32_t r = 0; r < n; ++r) {
        const std::int32_t from = r < i ? r : r == n - 1 ? i : r + 1;
        EXPECT_EQ(std::memcmp(starved.m.rows[r], original.m.rows[from], starved.rowBytes()), 0) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RotationWithoutScratchRow,
                         testing::Values(Rotation{2, 0}, Rotation{3, 0}, Rotation{3, 1}, Rotation{7, 0}, Rotation{7, 3},
                                         Rotation{7, 5}, Rotation{64, 17}),
                         [](const testing::TestParamInfo<Rotation>& info) {
                             std::string name = "n";
                             name += std::to_string(info.param.n);
                             name += "i";
                             name += std::to_string(info.param.i);
                             return name;
                         });

// Whole literal solves that rotate at almost every pivot: with every scratch
// row refused, status and every bit of the matrix are those of the solve
// with memory.
TEST(LiteralSolveWithoutScratchRows, GivesTheSameStatusAndBits) {
    constexpr std::int32_t n = 9;
    const struct {
        const char* name;
        bool zeroColumn;  // column 4 is zero everywhere: rotations run out
    } systems[] = {{"anti-triangular", false}, {"anti-triangular with a zero column", true}};
    for (const auto& system : systems) {
        Matrix ordinary(n);
        Matrix starved(n);
        // Row r has values only from column n-1-r on, so each pivot is found
        // in the last rows and comes up by rotations.
        for (std::int32_t r = 0; r < n; ++r) {
            for (std::int32_t k = 0; k <= n; ++k) {
                double value = k >= n - 1 - r ? 1.0 + static_cast<double>((r * 7 + k * 3) % 11) / 8 : 0.0;
                if (system.zeroColumn && k == 4) value = 0.0;
                ordinary.m.rows[r][k] = starved.m.rows[r][k] = value;
            }
        }
        SolveStatus ordinaryStatus = forwardEliminate(ordinary.m);
        if (ordinaryStatus == SolveStatus::Ok) ordinaryStatus = backSubstitute(ordinary.m);
        SolveStatus starvedStatus;
        long refused = 0;
        {
            const RefusedAllocations noMemory;
            starvedStatus = forwardEliminate(starved.m);
            if (starvedStatus == SolveStatus::Ok) starvedStatus = backSubstitute(starved.m);
            refused = noMemory.refused();
        }
        EXPECT_GE(refused, n - 1) << system.name << ": too few rotations to show anything";
        EXPECT_EQ(starvedStatus, ordinaryStatus) << system.name;
        EXPECT_EQ(ordinaryStatus, system.zeroColumn ? SolveStatus::NoSolution : SolveStatus::Ok) << system.name;
        EXPECT_EQ(firstDifferentRow(ordinary, starved), -1) << system.name;
    }
}

// The fast phases on a dense system of several panels, once with all their
// memory and once with one block refused (the copy of the panels' columns,
// which lets a panel be tried at once) or with every block refused: the
// status and every bit of the matrix are the same each time, and the same
// as the literal form's.
TEST(FastSolveWithoutItsWorkingMemory, GivesTheSameStatusAndBits) {
    constexpr std::int32_t n = 150;
    const auto fill = [](Matrix& matrix) {
        std::uint64_t state = 12345;
        for (std::int32_t r = 0; r < n; ++r) {
            for (std::int32_t k = 0; k <= n; ++k) {
                state = state * 6364136223846793005u + 1442695040888963407u;
                matrix.m.rows[r][k] = static_cast<double>(static_cast<std::int64_t>(state >> 40) % 2001 - 1000) / 64;
            }
        }
    };
    const auto solveFast = [](Matrix& matrix) {
        const SolveStatus status = fastForwardEliminate(matrix.m);
        return status == SolveStatus::Ok ? fastBackSubstitute(matrix.m) : status;
    };
    Matrix literal(n);
    fill(literal);
    SolveStatus literalStatus = forwardEliminate(literal.m);
    if (literalStatus == SolveStatus::Ok) literalStatus = backSubstitute(literal.m);
    ASSERT_EQ(literalStatus, SolveStatus::Ok);

    const struct {
        const char* name;
        std::size_t size;  // the only size refused; 0: every allocation
    } cases[] = {{"the panels' columns", static_cast<std::size_t>(n) * 64 * sizeof(double)}, {"everything", 0}};
    for (const auto& c : cases) {
        Matrix starved(n);
        fill(starved);
        SolveStatus status;
        long refused = 0;
        {
            const RefusedAllocations noMemory(RefusedAllocations::every, c.size);
            status = solveFast(starved);
            refused = noMemory.refused();
        }
        EXPECT_GE(refused, 1) << c.name << " was not asked for";
        EXPECT_EQ(status, literalStatus) << c.name;
        // Only column n and the entries on and left of the diagonal are the
        // literal form's after back substitution.
        for (std::int32_t r = 0; r < n; ++r) {
            ASSERT_EQ(std::memcmp(starved.m.rows[r], literal.m.rows[r], (r + 1) * sizeof(double)), 0)
                << c.name << ": row " << r;
            ASSERT_EQ(std::memcmp(&starved.m.rows[r][n], &literal.m.rows[r][n], sizeof(double)), 0)
                << c.name << ": row " << r;
        }
    }
}

TEST(MatrixWithoutMemory, IsLeftEmpty) {
    AugmentedMatrix m;
    bool allocated = true;
    {
        const RefusedAllocations noMemory;
        allocated = allocate(m, 3);
    }
    EXPECT_FALSE(allocated);
    EXPECT_EQ(m.rows, nullptr);
    EXPECT_EQ(m.unknownCount, 0);
    release(m);  // releasing an empty matrix is harmless
}

// --- The dialogue without one of its blocks ---------------------------------

const std::string refusal = texts::countTooLarge + "[key]";

struct DialogueRun {
    std::string output;
    std::vector<std::string> outputAtRead;
    long refused = 0;
};

// Runs the dialogue on the input with the allocation of the given size and
// index (among those of that size) refused; size 0 refuses nothing.
DialogueRun runWithout(const std::vector<std::string>& input, std::size_t size, long index = 0) {
    MemoryConsole memory;
    memory.chunks = input;
    openMemoryConsole(memory, TextEncoding::Utf8);
    DialogueRun run;
    if (size == 0) {
        runDialogue(memory.console);
    } else {
        const RefusedAllocations refused(index, size);
        runDialogue(memory.console);
        run.refused = refused.refused();
    }
    run.output = memory.output;
    run.outputAtRead = memory.outputAtRead;
    return run;
}

const std::vector<std::string> typedSystem = {"3\n", "0 0 1 3\n", "0 2 0 4\n", "5 0 0 10\n"};

TEST(DialogueWithoutMemory, OutputWithoutItsBufferIsTheSameAndAsEarly) {
    const DialogueRun ordinary = runWithout(typedSystem, 0);
    // The output buffer is the first block of its size the dialogue asks for.
    const DialogueRun unbuffered = runWithout(typedSystem, OutputWriter::bufferSize, 0);
    ASSERT_EQ(unbuffered.refused, 1);
    EXPECT_EQ(unbuffered.output, ordinary.output);
    // Every prompt is still on the screen before the read that answers it.
    EXPECT_EQ(unbuffered.outputAtRead, ordinary.outputAtRead);
    EXPECT_NE(ordinary.output.find("|3.00\t"), std::string::npos) << ordinary.output;
}

TEST(DialogueWithoutMemory, EachMissingBlockIsAnsweredInWords) {
    const struct {
        const char* name;
        std::size_t size;
        long index;
        std::string output;
    } cases[] = {
        // The input reader's buffer comes after the output buffer's.
        {"input buffer", InputReader::chunkSize, OutputWriter::bufferSize == InputReader::chunkSize ? 1 : 0, texts::banner + refusal},
        {"matrix", matrixBytes(3), 0, texts::start + refusal},
    };
    for (const auto& c : cases) {
        const DialogueRun run = runWithout(typedSystem, c.size, c.index);
        EXPECT_EQ(run.refused, 1) << c.name << " was not asked for";
        EXPECT_EQ(run.output, c.output) << c.name;
    }
}

}  // namespace
