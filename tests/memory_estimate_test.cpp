// What a run says it will need before it is let go on against what it then
// obtains: the solver's workspace, the read-ahead's buffers and the whole
// dialogue, each counted block by block (see refused_allocations.h) and
// held to the estimate that the memory check adds up. A buffer that grows
// without its estimate fails here, before a run under a tight memory limit
// is accepted and then killed.

#include "app/console_dialogue.h"
#include "app/matrix_rows.h"
#include "app/run_memory.h"
#include "input/input_reader.h"
#include "input/read_ahead.h"
#include "solver/augmented_matrix.h"
#include "solver/solve.h"
#include "solver/solve_settings.h"
#include "tests/memory_console.h"
#include "tests/refused_allocations.h"
#include "tests/system_text.h"
#include "workers/processors.h"
#include "workers/worker_team.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A system of n equations as text, diagonally dominant so that every solve
// goes to its end, its numbers long (six decimals) or one digit each.
std::string systemText(std::int32_t n, bool longNumbers) {
    return systemText(SystemTextOptions{.n = n,
                                        .seed = static_cast<std::uint64_t>(n),
                                        .notation = longNumbers ? Notation::SixDecimals : Notation::OneDigit,
                                        .range = 1000.0,
                                        .diagonal = 2000.0 * n});
}

void fill(AugmentedMatrix& matrix) {
    const std::int32_t n = matrix.unknownCount;
    std::uint64_t state = 99;
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t k = 0; k <= n; ++k) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            const double value = static_cast<double>(static_cast<std::int64_t>(state >> 40) % 2001 - 1000) / 64;
            matrix.rows[r][k] = k == r ? value + 100.0 * n : value;
        }
    }
}

struct SolveCase {
    std::int32_t n;
    std::int32_t teamSize;  // 0: as the program chooses
};

void PrintTo(const SolveCase& c, std::ostream* os) { *os << "n = " << c.n << ", team " << c.teamSize; }

class SolveWorkspace : public testing::TestWithParam<SolveCase> {};

TEST_P(SolveWorkspace, HoldsNoMoreThanItsEstimate) {
    const SolveCase c = GetParam();
    AugmentedMatrix matrix;
    ASSERT_TRUE(allocate(matrix, c.n));
    fill(matrix);
    const SolveSettings settings{c.teamSize};
    std::size_t peak = 0;
    long blocks = 0;
    {
        const CountedAllocations counted;
        EXPECT_EQ(solve(matrix, settings), SolveStatus::Ok);
        peak = counted.peak();
        blocks = counted.blocks();
        EXPECT_FALSE(counted.overflowed());
    }
    release(matrix);
    const std::size_t estimate = solveWorkspaceBytes(c.n, settings);
    EXPECT_GT(blocks, 0) << "the solve's blocks were not seen";
    // The team's threads are not blocks of the allocator's.
    EXPECT_LE(peak, estimate - teamBytes(teamSizeFor(c.n, settings)));
    // With no threads the estimate is the blocks alone, and one far above
    // them would refuse systems that fit.
    if (c.teamSize == 1) {
        EXPECT_GE(peak, estimate / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SolveWorkspace,
                         testing::Values(SolveCase{1, 1}, SolveCase{2, 1}, SolveCase{63, 1}, SolveCase{200, 1},
                                         SolveCase{700, 1}, SolveCase{300, 4}, SolveCase{700, 0},
                                         SolveCase{700, 100}),
                         [](const testing::TestParamInfo<SolveCase>& info) {
                             std::string name = "n";
                             name += std::to_string(info.param.n);
                             name += "team";
                             name += std::to_string(info.param.teamSize);
                             return name;
                         });

struct ReadCase {
    const char* name;
    std::int32_t n;
    bool longNumbers;
    bool regularFile;
    ReadAheadSettings settings;
    std::uint64_t hole = 0;  // zero bytes after the system, as a sparse file's
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadAheadMemory : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadAheadMemory, HoldsNoMoreThanItsEstimate) {
    const ReadCase c = GetParam();
    const std::string text = systemText(c.n, c.longNumbers);
    MemoryReader reader = c.regularFile ? MemoryReader(text, 65536, c.hole) : MemoryReader(std::vector<std::string>{text});
    ASSERT_TRUE(reader.opened);
    ASSERT_EQ(readCount(reader.in).value, c.n);
    const std::size_t estimate = readAheadBytes(reader.in, c.n, c.settings);
    const std::int32_t members = readAheadMembers(reader.in, c.n, c.settings);
    AugmentedMatrix matrix;
    ASSERT_TRUE(allocate(matrix, c.n));
    std::int64_t read = 0;
    std::size_t peak = 0;
    {
        const CountedAllocations counted;
        read = readNumbersAhead(reader.in, matrixRows(matrix), c.settings);
        peak = counted.peak();
        EXPECT_FALSE(counted.overflowed());
    }
    release(matrix);
    // The team's threads, one for each member but the caller, are not
    // blocks of the allocator's.
    if (estimate != 0) {
        EXPECT_LE(peak, estimate - teamBytes(members));
    }
    // No estimate where nothing is read ahead, and nothing obtained.
    EXPECT_EQ(read == 0, estimate == 0) << read << " numbers read ahead";
    if (estimate == 0) {
        EXPECT_EQ(peak, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadAheadMemory,
    testing::Values(
        // 5 MB of text: read ahead in the usual chunks.
        ReadCase{"usualChunksTwoMembers", 800, true, true, ReadAheadSettings{0, 2}},
        ReadCase{"usualChunksEveryProcessor", 800, true, true, ReadAheadSettings{}},
        ReadCase{"smallChunksManyMembers", 300, true, true, ReadAheadSettings{1000, 8}},
        // More numbers to a chunk than its values hold.
        ReadCase{"shortNumbers", 300, false, true, ReadAheadSettings{4096, 3}},
        ReadCase{"oneMember", 200, true, true, ReadAheadSettings{4096, 1}},
        ReadCase{"shortFile", 100, true, true, ReadAheadSettings{}},
        // The system at the start of a sparse file of 26 GiB.
        ReadCase{"beforeAHugeHole", 800, true, true, ReadAheadSettings{}, std::uint64_t{26} << 30},
        ReadCase{"stream", 300, true, false, ReadAheadSettings{100, 4}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct RunCase {
    const char* name;
    std::int32_t n;
    bool regularFile;
    RunSettings settings;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunMemory : public testing::TestWithParam<RunCase> {};

// The dialogue from its first block to its last, against what the memory
// check adds up once the count is read.
TEST_P(RunMemory, HoldsNoMoreThanTheCheckCounts) {
    const RunCase c = GetParam();
    const std::string text = systemText(c.n, true);
    std::uint64_t estimate = 0;
    {
        MemoryReader reader = c.regularFile ? MemoryReader(text, 65536) : MemoryReader(std::vector<std::string>{text});
        ASSERT_TRUE(reader.opened);
        ASSERT_EQ(readCount(reader.in).value, c.n);
        estimate = runMemoryBytes(reader.in, c.n, c.settings);
    }
    MemoryConsole memory;
    if (c.regularFile) {
        memory.regularFile = true;
        memory.file = text;
    } else {
        memory.chunks = {text};
    }
    memory.recordsOutputAtRead = false;
    memory.memoryKnown = true;
    memory.memory = estimate;  // just enough
    openMemoryConsole(memory, TextEncoding::Utf8);
    std::size_t peak = 0;
    {
        const CountedAllocations counted;
        EXPECT_EQ(runDialogue(memory.console, c.settings), 0);
        peak = counted.peak();
        EXPECT_FALSE(counted.overflowed());
    }
    EXPECT_NE(memory.output.find("[clear]"), std::string::npos) << "the system was not solved";
    EXPECT_GE(estimate, matrixBytes(c.n));
    EXPECT_LE(peak, estimate);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunMemory,
                         testing::Values(RunCase{"fileOnThreeMembers", 800, true, RunSettings{{0, 3}, SolveSettings{3}}},
                                         RunCase{"fileAsTheProgramRuns", 800, true, RunSettings{}},
                                         RunCase{"typed", 300, false, RunSettings{}}),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
