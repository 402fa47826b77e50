// A run larger than the memory the machine has left is refused before its
// matrix is allocated: the dialogue against a console that reports a given
// amount, and on Linux the amount itself, read from fixture trees of the
// files the kernel provides.

#include "app/console_dialogue.h"
#include "app/run_memory.h"
#include "input/read_ahead.h"
#include "solver/augmented_matrix.h"
#include "solver/solve.h"
#include "tests/dialogue_texts.h"
#include "tests/memory_console.h"
#include "tests/system_text.h"
#include "workers/processors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include "platform/posix/memory_left.h"
#include "tests/fixture_root.h"
#endif

namespace {

using namespace texts;

const std::string refusal = start + countTooLarge + "[key]";
const std::string twoByTwo = entered(2) + "[clear]" + resultTable({"2.00", "1.00"}) + "[key]";
// 3000 unknowns take 72 MB; the input ends after the count.
const std::string threeThousandAccepted = start + instructions(3001) + equationPrompt(1) + incompleteInput(1) + "[key]";

// What the console reports as left: the whole run's need or the matrix's
// (for the input's count), or nothing, and this many bytes more.
enum class Room { Run, Matrix, None };

struct MemoryCase {
    const char* name;
    std::string input;
    bool known;
    Room room;
    std::int64_t more;
    std::string output;
};

// The room the case gives: what the memory check counts for the run on its
// input once the count is read, or the matrix's bytes alone, and more.
std::uint64_t roomFor(const MemoryCase& c) {
    if (c.room == Room::None) return static_cast<std::uint64_t>(c.more);
    MemoryReader reader(std::vector<std::string>{c.input});
    const std::int32_t n = readCount(reader.in).value;
    const std::uint64_t base = c.room == Room::Run ? runMemoryBytes(reader.in, n, RunSettings{}) : matrixBytes(n);
    return base + static_cast<std::uint64_t>(c.more);
}

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class MemoryLeft : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryLeft, DecidesWhetherTheMatrixIsAllocated) {
    MemoryConsole memory;
    memory.chunks = {GetParam().input};
    memory.memoryKnown = GetParam().known;
    memory.memory = roomFor(GetParam());
    openMemoryConsole(memory, TextEncoding::Utf8);
    EXPECT_EQ(runDialogue(memory.console), 0);
    EXPECT_EQ(memory.output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, MemoryLeft,
    testing::Values(MemoryCase{"exactlyEnough", "2 1 1 3 1 -1 1\n", true, Room::Run, 0, twoByTwo},
                    MemoryCase{"oneByteShort", "2 1 1 3 1 -1 1\n", true, Room::Run, -1, refusal},
                    MemoryCase{"nothingLeft", "1 4 2\n", true, Room::None, 0, refusal},
                    MemoryCase{"unknown", "2 1 1 3 1 -1 1\n", false, Room::None, 0, twoByTwo},
                    // A matrix the allocator would grant, but the machine cannot hold.
                    MemoryCase{"largeMatrixShort", "3000\n", true, Room::Matrix, -4096, refusal},
                    // Room for the matrix and then some, but not for the
                    // solver's workspace and the rest of the run on top.
                    MemoryCase{"theMatrixButNotTheRun", "3000\n", true, Room::Matrix, 4 << 20, refusal},
                    MemoryCase{"largeMatrixFits", "3000\n", true, Room::Run, 0, threeThousandAccepted}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

// Where the solver's workspace with its team's threads decides: one byte
// less than the matrix and the workspace together is refused, however
// little the rest of the run takes; what the memory check counts for the
// run is accepted. The counts are large enough that the workspace is far
// more than the reader's and writer's buffers and the margin.
struct WorkspaceCase {
    std::int32_t n;
    std::int32_t teamSize;
};

void PrintTo(const WorkspaceCase& c, std::ostream* os) { *os << "n = " << c.n << ", team of " << c.teamSize; }

class WorkspaceDecides : public testing::TestWithParam<WorkspaceCase> {};

TEST_P(WorkspaceDecides, TheRefusalOfACount) {
    const WorkspaceCase c = GetParam();
    const RunSettings settings{{}, SolveSettings{c.teamSize}};
    const std::string input = std::to_string(c.n) + "\n";
    const std::uint64_t matrixAndWorkspace = matrixBytes(c.n) + solveWorkspaceBytes(c.n, settings.solve);
    MemoryReader reader(std::vector<std::string>{input});
    const std::uint64_t run = runMemoryBytes(reader.in, readCount(reader.in).value, settings);
    const struct {
        std::uint64_t room;
        std::string output;
    } rooms[] = {
        {matrixAndWorkspace - 1, refusal},
        {run, start + instructions(c.n + 1) + equationPrompt(1) + incompleteInput(1) + "[key]"},
    };
    for (const auto& room : rooms) {
        MemoryConsole memory;
        memory.chunks = {input};
        memory.memoryKnown = true;
        memory.memory = room.room;
        openMemoryConsole(memory, TextEncoding::Utf8);
        EXPECT_EQ(runDialogue(memory.console, settings), 0);
        EXPECT_EQ(memory.output, room.output) << room.room << " bytes left";
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, WorkspaceDecides,
                         testing::Values(WorkspaceCase{3000, 1}, WorkspaceCase{3000, 16}, WorkspaceCase{1500, 8},
                                         WorkspaceCase{600, 64}),
                         [](const testing::TestParamInfo<WorkspaceCase>& info) {
                             return "n" + std::to_string(info.param.n) + "team" + std::to_string(info.param.teamSize);
                         });

// A small system in a long file: a 2x2 system followed by 5 MB of line
// feeds, or at the start of a sparse file of 26 GiB. The read-ahead has
// nothing worth reading there, so the run needs what the same system needs
// from a pipe, and given just that it is solved.
struct LongFileCase {
    const char* name;
    std::string after;  // the file's text after the system
    std::uint64_t hole;  // then this many zero bytes
};

void PrintTo(const LongFileCase& c, std::ostream* os) { *os << c.name; }

class SmallSystemInALongFile : public testing::TestWithParam<LongFileCase> {};

const std::string twoByTwoLines = "2\n1 1 3\n1 -1 1\n";

TEST_P(SmallSystemInALongFile, NeedsWhatItNeedsFromAPipe) {
    const LongFileCase& c = GetParam();
    const std::string text = twoByTwoLines + c.after;
    MemoryReader piped(std::vector<std::string>{text});
    const std::uint64_t fromAPipe = runMemoryBytes(piped.in, readCount(piped.in).value, RunSettings{});
    MemoryReader file(text, 65536, c.hole);
    EXPECT_EQ(runMemoryBytes(file.in, readCount(file.in).value, RunSettings{}), fromAPipe);
    EXPECT_EQ(readAheadBytes(file.in, 2), 0u);
    MemoryConsole memory;
    memory.regularFile = true;
    memory.file = text;
    memory.hole = c.hole;
    memory.memoryKnown = true;
    memory.memory = fromAPipe;
    openMemoryConsole(memory, TextEncoding::Utf8);
    EXPECT_EQ(runDialogue(memory.console), 0);
    EXPECT_EQ(memory.output, twoByTwo);
}

INSTANTIATE_TEST_SUITE_P(Files, SmallSystemInALongFile,
                         testing::Values(LongFileCase{"lineFeeds", std::string(5000000, '\n'), 0},
                                         LongFileCase{"sparse", "", std::uint64_t{26} << 30}),
                         [](const testing::TestParamInfo<LongFileCase>& info) { return std::string(info.param.name); });

// A system large enough to be read ahead, at the start of a sparse file:
// what the read-ahead needs follows from the system's numbers, the same
// whether the file goes on for 64 MiB or 26 GiB.
TEST(ReadAheadMemory, DoesNotGrowWithTheRestOfTheFile) {
    if (availableProcessors() < 2) GTEST_SKIP() << "one processor reads nothing ahead";
    constexpr std::int32_t n = 800;
    const std::string text = systemText(SystemTextOptions{.n = n, .notation = Notation::OneDigit});
    std::size_t needs[2] = {};
    const std::uint64_t holes[2] = {std::uint64_t{64} << 20, std::uint64_t{26} << 30};
    for (int i = 0; i < 2; ++i) {
        MemoryReader file(text, 65536, holes[i]);
        ASSERT_EQ(readCount(file.in).value, n);
        needs[i] = readAheadBytes(file.in, n);
    }
    EXPECT_GT(needs[0], 0u) << "not read ahead";
    EXPECT_EQ(needs[1], needs[0]);
}

#ifndef _WIN32

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
const std::string meminfo = "MemTotal:       24680644 kB\nMemFree:        20000000 kB\nMemAvailable:    2000000 kB\n"
                            "Buffers:          100000 kB\nCached:          1000000 kB\n";
constexpr std::uint64_t machine = std::uint64_t{2000000} * 1024;

struct TreeCase {
    const char* name;
    Files files;
    bool known;
    std::uint64_t bytes;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class MemoryFiles : public testing::TestWithParam<TreeCase> {};

TEST_P(MemoryFiles, GiveTheLeastRoomOfMachineAndControlGroups) {
    const FixtureRoot root(GetParam().files);
    std::uint64_t bytes = 12345;
    EXPECT_EQ(availableMemoryUnder(root.path.c_str(), bytes), GetParam().known);
    if (GetParam().known) {
        EXPECT_EQ(bytes, GetParam().bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, MemoryFiles,
    testing::Values(
        TreeCase{"machineOnly", {{"proc/meminfo", meminfo}}, true, machine},
        TreeCase{"nothingReadable", {}, false, 0},
        // Kernels before 3.14 do not say; the estimate is not ours to make.
        TreeCase{"noMemAvailableLine", {{"proc/meminfo", "MemTotal: 100 kB\nMemFree: 50 kB\n"}}, false, 0},
        // Limit 1 GiB, 600 MiB used of which 150 MiB is file cache the
        // kernel reclaims before it runs out, 50 MiB of it active.
        TreeCase{"version2GroupLower",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "0::/app.slice/run.scope\n"},
                  version2Mounted,
                  {"sys/fs/cgroup/app.slice/run.scope/memory.max", "1073741824\n"},
                  {"sys/fs/cgroup/app.slice/run.scope/memory.current", "629145600\n"},
                  {"sys/fs/cgroup/app.slice/run.scope/memory.stat",
                   "anon 400000000\nfile 200000000\nfile_mapped 1\nactive_file 52428800\ninactive_file 104857600\n"}},
                 true, 1024 * MiB - 450 * MiB},
        // 85 MB read twice inside a group of 100 MiB: nearly all the cache
        // is active, and reclaimed all the same.
        TreeCase{"version1ActiveCache",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "4:memory:/a\n"},
                  {"sys/fs/cgroup/memory/a/memory.limit_in_bytes", "104857600\n"},
                  {"sys/fs/cgroup/memory/a/memory.usage_in_bytes", "99614720\n"},
                  {"sys/fs/cgroup/memory/a/memory.stat",
                   "cache 94371840\nrss 5242880\ninactive_file 1\nactive_file 2\n"
                   "total_cache 94371840\ntotal_inactive_file 1048576\ntotal_active_file 93323264\n"}},
                 true, 95 * MiB},
        // A kernel without the hierarchy's totals: the group's own cache.
        TreeCase{"version1OwnCacheOnly",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "4:memory:/a\n"},
                  {"sys/fs/cgroup/memory/a/memory.limit_in_bytes", "67108864\n"},
                  {"sys/fs/cgroup/memory/a/memory.usage_in_bytes", "33554432\n"},
                  {"sys/fs/cgroup/memory/a/memory.stat", "cache 15728640\nactive_file 10485760\ninactive_file 5242880\n"}},
                 true, 47 * MiB},
        TreeCase{"version2ActiveCacheOnly",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "0::/a\n"},
                  version2Mounted,
                  {"sys/fs/cgroup/a/memory.max", "134217728\n"},
                  {"sys/fs/cgroup/a/memory.current", "104857600\n"},
                  {"sys/fs/cgroup/a/memory.stat", "anon 1\nactive_anon 1\nactive_file 62914560\n"}},
                 true, 88 * MiB},
        // The counters are read one after the other and may disagree: no
        // more cache than usage counts.
        TreeCase{"cacheBeyondUsage",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "0::/a\n"},
                  version2Mounted,
                  {"sys/fs/cgroup/a/memory.max", "16777216\n"},
                  {"sys/fs/cgroup/a/memory.current", "3145728\n"},
                  {"sys/fs/cgroup/a/memory.stat", "active_file 2097152\ninactive_file 2097152\n"}},
                 true, 16 * MiB},
        TreeCase{"version2ParentLower",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "0::/app.slice/run.scope\n"},
                  version2Mounted,
                  {"sys/fs/cgroup/app.slice/run.scope/memory.max", "max\n"},
                  {"sys/fs/cgroup/app.slice/run.scope/memory.current", "1000\n"},
                  {"sys/fs/cgroup/app.slice/memory.max", "536870912\n"},
                  {"sys/fs/cgroup/app.slice/memory.current", "268435456\n"}},
                 true, 256 * MiB},
        TreeCase{"version2GroupHigher",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "0::/big\n"},
                  version2Mounted,
                  {"sys/fs/cgroup/big/memory.max", "68719476736\n"},
                  {"sys/fs/cgroup/big/memory.current", "1048576\n"}},
                 true, machine},
        // The group at the mount itself (the walk of the groups is tested
        // on its own, in control_groups_test).
        TreeCase{"version1GroupAtTheMount",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "4:memory:/\n"},
                  {"sys/fs/cgroup/memory/memory.limit_in_bytes", "268435456\n"},
                  {"sys/fs/cgroup/memory/memory.usage_in_bytes", "134217728\n"},
                  {"sys/fs/cgroup/memory/memory.stat", "cache 1\ninactive_file 1048576\ntotal_inactive_file 33554432\n"}},
                 true, 160 * MiB},
        TreeCase{"version1AmongOtherControllers",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "3:cpuacct,memory:/a\n"},
                  {"sys/fs/cgroup/memory/a/memory.limit_in_bytes", "67108864\n"},
                  {"sys/fs/cgroup/memory/a/memory.usage_in_bytes", "0\n"}},
                 true, 64 * MiB},
        TreeCase{"version1Unlimited",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "4:memory:/a\n"},
                  {"sys/fs/cgroup/memory/a/memory.limit_in_bytes", "9223372036854771712\n"},
                  {"sys/fs/cgroup/memory/a/memory.usage_in_bytes", "6737920\n"}},
                 true, machine},
        TreeCase{"usedBeyondTheLimit",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "0::/a\n"},
                  version2Mounted,
                  {"sys/fs/cgroup/a/memory.max", "1000000\n"},
                  {"sys/fs/cgroup/a/memory.current", "1000001\n"}},
                 true, 0},
        TreeCase{"groupWithoutMeminfo",
                 {{"proc/self/cgroup", "0::/a\n"},
                  version2Mounted,
                  {"sys/fs/cgroup/a/memory.max", "1048576\n"},
                  {"sys/fs/cgroup/a/memory.current", "0\n"}},
                 true, MiB},
        // A limit whose usage cannot be read tells nothing.
        TreeCase{"limitWithoutUsage",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "0::/a\n"},
                  version2Mounted,
                  {"sys/fs/cgroup/a/memory.max", "1048576\n"}},
                 true, machine}),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

#endif

}  // namespace
