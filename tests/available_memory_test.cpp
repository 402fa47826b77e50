// A run larger than the memory the machine has left is refused before its
// matrix is allocated: the dialogue against a console that reports a given
// amount, and on Linux the amount itself, read from fixture trees of the
// files the kernel provides.

#include "app/console_dialogue.h"
#include "app/run_memory.h"
#include "solver/augmented_matrix.h"
#include "tests/dialogue_texts.h"
#include "tests/memory_console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include "console/posix/memory_files.h"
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

#ifndef _WIN32

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
const std::string meminfo = "MemTotal:       24680644 kB\nMemFree:        20000000 kB\nMemAvailable:    2000000 kB\n"
                            "Buffers:          100000 kB\nCached:          1000000 kB\n";
constexpr std::uint64_t machine = std::uint64_t{2000000} * 1024;
const std::pair<std::string, std::string> version2Mounted{"sys/fs/cgroup/cgroup.controllers", "cpu io memory pids\n"};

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
        // A container that sees its own group as the root.
        TreeCase{"version2NamespaceRoot",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "0::/\n"},
                  version2Mounted,
                  {"sys/fs/cgroup/memory.max", "134217728\n"},
                  {"sys/fs/cgroup/memory.current", "33554432\n"}},
                 true, 96 * MiB},
        TreeCase{"version2BesideVersion1",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "1:name=systemd:/x\n0::/x\n"},
                  {"sys/fs/cgroup/unified/cgroup.controllers", "memory\n"},
                  {"sys/fs/cgroup/unified/x/memory.max", "104857600\n"},
                  {"sys/fs/cgroup/unified/x/memory.current", "4194304\n"}},
                 true, 96 * MiB},
        // The group's path is the host's; the mount holds the container's
        // own group at its root.
        TreeCase{"version1PathOfTheHost",
                 {{"proc/meminfo", meminfo},
                  {"proc/self/cgroup", "5:cpu,cpuacct:/docker/abc\n4:memory:/docker/abc\n0::/\n"},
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
