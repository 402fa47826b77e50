// Which control groups the process is found in, read from fixture trees of
// the kernel's files: the groups /proc/self/cgroup names for a controller,
// under whichever mount holds them, with every group above each. The
// readers of the CPU quota and of the memory left take their groups from
// here and are tested on their own files.

#include "platform/posix/control_groups.h"

#include "tests/fixture_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const cpuMounts[] = {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"};
constexpr ControllerMounts cpu{"cpu", cpuMounts, 2};
const char* const memoryMounts[] = {"/sys/fs/cgroup/memory"};
constexpr ControllerMounts memory{"memory", memoryMounts, 1};

struct WalkCase {
    const char* name;
    const ControllerMounts* controller;
    Files files;
    // The directories handed, in order, under the root, each with "1 " or
    // "2 " for its version before it.
    std::vector<std::string> groups;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class GroupWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(GroupWalk, HandsEveryGroupOfTheControllerAndThoseAboveIt) {
    const FixtureRoot root(GetParam().files);
    std::vector<std::string> groups;
    auto take = [&](const ControlPath& directory, ControlVersion version) {
        const std::string path(directory.text, directory.length);
        ASSERT_EQ(path.compare(0, root.path.size(), root.path), 0) << path;
        groups.push_back((version == ControlVersion::two ? "2 " : "1 ") + path.substr(root.path.size()));
    };
    forEachGroupDirectory(root.path.c_str(), *GetParam().controller, take);
    EXPECT_EQ(groups, GetParam().groups);
}

// A version 1 hierarchy mounted, as an empty directory.
std::pair<std::string, std::string> mounted(const std::string& where) { return {"sys/fs/cgroup/" + where + "/", ""}; }

INSTANTIATE_TEST_SUITE_P(
    Trees, GroupWalk,
    testing::Values(
        WalkCase{"nothingReadable", &cpu, {}, {}},
        WalkCase{"version2",
                 &cpu,
                 {{"proc/self/cgroup", "0::/app.slice/run.scope\n"}, version2Mounted},
                 {"2 /sys/fs/cgroup/app.slice/run.scope", "2 /sys/fs/cgroup/app.slice", "2 /sys/fs/cgroup"}},
        WalkCase{"version2TrailingSlash",
                 &cpu,
                 {{"proc/self/cgroup", "0::/a/\n"}, version2Mounted},
                 {"2 /sys/fs/cgroup/a", "2 /sys/fs/cgroup"}},
        // A container that sees its own group as the root.
        WalkCase{"version2NamespaceRoot",
                 &memory,
                 {{"proc/self/cgroup", "0::/\n"}, version2Mounted},
                 {"2 /sys/fs/cgroup"}},
        WalkCase{"version2BesideVersion1",
                 &memory,
                 {{"proc/self/cgroup", "1:name=systemd:/x\n0::/x\n"},
                  {"sys/fs/cgroup/unified/cgroup.controllers", "memory\n"}},
                 {"2 /sys/fs/cgroup/unified/x", "2 /sys/fs/cgroup/unified"}},
        WalkCase{"version2NotMounted", &cpu, {{"proc/self/cgroup", "0::/a\n"}, mounted("a")}, {}},
        WalkCase{"version1",
                 &cpu,
                 {{"proc/self/cgroup", "3:cpu:/a\n"}, mounted("cpu")},
                 {"1 /sys/fs/cgroup/cpu/a", "1 /sys/fs/cgroup/cpu"}},
        // Mounted as systemd mounts it, the controllers together; the first
        // mount that exists is taken.
        WalkCase{"version1CpuAndCpuacct",
                 &cpu,
                 {{"proc/self/cgroup", "4:cpu,cpuacct:/a/b\n"}, mounted("cpu,cpuacct")},
                 {"1 /sys/fs/cgroup/cpu,cpuacct/a/b", "1 /sys/fs/cgroup/cpu,cpuacct/a",
                  "1 /sys/fs/cgroup/cpu,cpuacct"}},
        WalkCase{"version1FirstMountThatExists",
                 &cpu,
                 {{"proc/self/cgroup", "4:cpu,cpuacct:/a\n"}, mounted("cpu"), mounted("cpu,cpuacct")},
                 {"1 /sys/fs/cgroup/cpu/a", "1 /sys/fs/cgroup/cpu"}},
        WalkCase{"version1NotMounted", &cpu, {{"proc/self/cgroup", "3:cpu:/a\n"}}, {}},
        // The group's path is the host's; the mount holds the container's
        // own group at its root, so the groups below it do not exist.
        WalkCase{"version1PathOfTheHost",
                 &memory,
                 {{"proc/self/cgroup", "5:cpu,cpuacct:/docker/abc\n4:memory:/docker/abc\n0::/\n"}, mounted("memory")},
                 {"1 /sys/fs/cgroup/memory/docker/abc", "1 /sys/fs/cgroup/memory/docker", "1 /sys/fs/cgroup/memory"}},
        WalkCase{"version1AmongOtherControllers",
                 &memory,
                 {{"proc/self/cgroup", "3:cpuacct,memory:/a\n"}, mounted("memory")},
                 {"1 /sys/fs/cgroup/memory/a", "1 /sys/fs/cgroup/memory"}},
        // A controller's name is matched whole: cpuset and cpuacct are other
        // controllers than cpu, in any order around it.
        WalkCase{"version1CpusetAndCpuacctAroundCpu",
                 &cpu,
                 {{"proc/self/cgroup", "2:cpuset:/other\n3:cpu:/mine\n4:cpuacct:/other\n"}, mounted("cpu")},
                 {"1 /sys/fs/cgroup/cpu/mine", "1 /sys/fs/cgroup/cpu"}},
        WalkCase{"version1CpuacctThenCpu",
                 &cpu,
                 {{"proc/self/cgroup", "2:cpuacct:/other\n3:cpu:/mine\n"}, mounted("cpu")},
                 {"1 /sys/fs/cgroup/cpu/mine", "1 /sys/fs/cgroup/cpu"}},
        WalkCase{"version1OnlyCpuset", &cpu, {{"proc/self/cgroup", "2:cpuset:/other\n"}, mounted("cpu")}, {}},
        WalkCase{"version1OnlyCpuacct", &cpu, {{"proc/self/cgroup", "2:cpuacct:/a\n"}, mounted("cpu")}, {}},
        // Version 2's groups first, then version 1's.
        WalkCase{"bothVersions",
                 &cpu,
                 {{"proc/self/cgroup", "3:cpu:/a\n0::/b\n"}, version2Mounted, mounted("cpu")},
                 {"2 /sys/fs/cgroup/b", "2 /sys/fs/cgroup", "1 /sys/fs/cgroup/cpu/a", "1 /sys/fs/cgroup/cpu"}},
        WalkCase{"linesThatAreNoGroups",
                 &cpu,
                 {{"proc/self/cgroup", "garbage\n3:cpu\n\n0::/a\n"}, version2Mounted},
                 {"2 /sys/fs/cgroup/a", "2 /sys/fs/cgroup"}},
        WalkCase{"groupPathTooLong",
                 &cpu,
                 {{"proc/self/cgroup", "0::/" + std::string(600, 'x') + "\n"}, version2Mounted},
                 {}}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

struct ValueCase {
    const char* name;
    std::string text;
    bool found;
    std::uint64_t value;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class OneValueFile : public testing::TestWithParam<ValueCase> {};

TEST_P(OneValueFile, GivesItsNumberOrMax) {
    const FixtureRoot root({{"value", GetParam().text}});
    std::uint64_t value = 12345;
    EXPECT_EQ(singleValue(joinPath(root.path.c_str(), "/value"), value), GetParam().found);
    if (GetParam().found) {
        EXPECT_EQ(value, GetParam().value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OneValueFile,
    testing::Values(ValueCase{"number", "1073741824\n", true, 1073741824}, ValueCase{"withoutLineFeed", "42", true, 42},
                    ValueCase{"max", "max\n", true, noControlLimit},
                    ValueCase{"largest", "18446744073709551614\n", true, 18446744073709551614u},
                    ValueCase{"beyond64Bits", "18446744073709551616\n", false, 0},
                    ValueCase{"negative", "-1\n", false, 0}, ValueCase{"empty", "", false, 0},
                    ValueCase{"onlyTheFirstLine", "\n7\n", false, 0}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
