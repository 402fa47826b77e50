// How many processors a team is given: the affinity, and the CPU quota: on
// Linux that of the process's control groups, read from fixture trees of the
// kernel's files and, where this machine lets the test make a group, from a
// child process placed in one; on Windows a job object's CPU rate cap, its
// rules checked on every platform and the cap itself where Windows sets one.

#include "platform/windows/job_cpu_rate.h"
#include "workers/processors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/control_groups.h"
#include "platform/posix/cpu_quota.h"
#include "tests/fixture_root.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
std::int32_t affinityCount() {
    cpu_set_t set;
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return CPU_COUNT(&set);
}
#endif

TEST(Processors, FollowTheAffinityAndTheQuota) {
#ifdef __linux__
    std::int32_t expected = affinityCount();
    std::int32_t quota = 0;
    if (processorQuotaUnder("", quota) && quota < expected) expected = quota;
    EXPECT_EQ(availableProcessors(), expected > 0 ? expected : 1);
#endif
    EXPECT_GE(availableProcessors(), 1);
}

#ifndef _WIN32

struct QuotaCase {
    const char* name;
    Files files;
    bool limited;
    std::int32_t processors;
};

void PrintTo(const QuotaCase& c, std::ostream* os) { *os << c.name; }

class QuotaFiles : public testing::TestWithParam<QuotaCase> {};

TEST_P(QuotaFiles, GiveTheLeastQuotaRoundedUp) {
    const FixtureRoot root(GetParam().files);
    std::int32_t processors = 12345;
    EXPECT_EQ(processorQuotaUnder(root.path.c_str(), processors), GetParam().limited);
    if (GetParam().limited) {
        EXPECT_EQ(processors, GetParam().processors);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, QuotaFiles,
    testing::Values(
        QuotaCase{"nothingReadable", {}, false, 0},
        QuotaCase{"version2NoQuota",
                  {{"proc/self/cgroup", "0::/app.slice/run.scope\n"},
                   version2Mounted,
                   {"sys/fs/cgroup/app.slice/run.scope/cpu.max", "max 100000\n"},
                   {"sys/fs/cgroup/app.slice/cpu.max", "max 100000\n"}},
                  false, 0},
        QuotaCase{"version2HalfAProcessor",
                  {{"proc/self/cgroup", "0::/a\n"}, version2Mounted, {"sys/fs/cgroup/a/cpu.max", "50000 100000\n"}},
                  true, 1},
        QuotaCase{"version2OneAndAHalf",
                  {{"proc/self/cgroup", "0::/a\n"}, version2Mounted, {"sys/fs/cgroup/a/cpu.max", "150000 100000\n"}},
                  true, 2},
        QuotaCase{"version2Whole",
                  {{"proc/self/cgroup", "0::/a\n"}, version2Mounted, {"sys/fs/cgroup/a/cpu.max", "400000 100000\n"}},
                  true, 4},
        // A group without a quota below one with a quota; and one with a
        // larger quota below one with a smaller: the least counts.
        QuotaCase{"version2ParentSetsIt",
                  {{"proc/self/cgroup", "0::/app.slice/run.scope\n"},
                   version2Mounted,
                   {"sys/fs/cgroup/app.slice/run.scope/cpu.max", "max 100000\n"},
                   {"sys/fs/cgroup/app.slice/cpu.max", "300000 100000\n"}},
                  true, 3},
        QuotaCase{"version2ParentLower",
                  {{"proc/self/cgroup", "0::/a/b/c\n"},
                   version2Mounted,
                   {"sys/fs/cgroup/a/b/c/cpu.max", "800000 100000\n"},
                   {"sys/fs/cgroup/a/b/cpu.max", "max 100000\n"},
                   {"sys/fs/cgroup/a/cpu.max", "25000 50000\n"}},
                  true, 1},
        QuotaCase{"version2ChildLower",
                  {{"proc/self/cgroup", "0::/a/b\n"},
                   version2Mounted,
                   {"sys/fs/cgroup/a/b/cpu.max", "200000 100000\n"},
                   {"sys/fs/cgroup/a/cpu.max", "600000 100000\n"}},
                  true, 2},
        QuotaCase{"version1NoQuota",
                  {{"proc/self/cgroup", "3:cpu:/a\n"},
                   {"sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "-1\n"},
                   {"sys/fs/cgroup/cpu/a/cpu.cfs_period_us", "100000\n"}},
                  false, 0},
        QuotaCase{"version1HalfAProcessor",
                  {{"proc/self/cgroup", "3:cpu:/a\n"},
                   {"sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "50000\n"},
                   {"sys/fs/cgroup/cpu/a/cpu.cfs_period_us", "100000\n"}},
                  true, 1},
        QuotaCase{"version1OneAndAHalf",
                  {{"proc/self/cgroup", "3:cpu:/a\n"},
                   {"sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "150000\n"},
                   {"sys/fs/cgroup/cpu/a/cpu.cfs_period_us", "100000\n"}},
                  true, 2},
        // Mounted as systemd mounts it, the controllers together.
        QuotaCase{"version1CpuAndCpuacct",
                  {{"proc/self/cgroup", "4:cpu,cpuacct:/a/b\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_quota_us", "-1\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_period_us", "100000\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "500000\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"}},
                  true, 5},
        QuotaCase{"bothVersionsTheLeast",
                  {{"proc/self/cgroup", "3:cpu:/a\n0::/b\n"},
                   version2Mounted,
                   {"sys/fs/cgroup/b/cpu.max", "300000 100000\n"},
                   {"sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "700000\n"},
                   {"sys/fs/cgroup/cpu/a/cpu.cfs_period_us", "100000\n"}},
                  true, 3},
        QuotaCase{"beyondAnInt32",
                  {{"proc/self/cgroup", "0::/a\n"}, version2Mounted, {"sys/fs/cgroup/a/cpu.max", "18446744073709551615 1\n"}},
                  true, 2147483647},
        // What cannot be read or makes no sense sets no quota.
        QuotaCase{"quotaWithoutPeriod",
                  {{"proc/self/cgroup", "3:cpu:/a\n"}, {"sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "50000\n"}},
                  false, 0},
        QuotaCase{"periodZero",
                  {{"proc/self/cgroup", "0::/a\n"}, version2Mounted, {"sys/fs/cgroup/a/cpu.max", "50000 0\n"}},
                  false, 0},
        QuotaCase{"version2OneNumber",
                  {{"proc/self/cgroup", "0::/a\n"}, version2Mounted, {"sys/fs/cgroup/a/cpu.max", "50000\n"}},
                  false, 0},
        QuotaCase{"version2Garbage",
                  {{"proc/self/cgroup", "0::/a\n"}, version2Mounted, {"sys/fs/cgroup/a/cpu.max", "lots 100000\n"}},
                  false, 0},
        // A directory where the file should be: it opens, but does not read.
        QuotaCase{"unreadableFile",
                  {{"proc/self/cgroup", "0::/a\n"}, version2Mounted, {"sys/fs/cgroup/a/cpu.max/", ""}},
                  false, 0},
        QuotaCase{"unreadableChildReadableParent",
                  {{"proc/self/cgroup", "0::/a/b\n"},
                   version2Mounted,
                   {"sys/fs/cgroup/a/b/cpu.max/", ""},
                   {"sys/fs/cgroup/a/cpu.max", "100000 100000\n"}},
                  true, 1},
        // A group at the mount itself, as a container sees its own (the
        // walk of the groups is tested on its own, in control_groups_test).
        QuotaCase{"version2GroupAtTheMount",
                  {{"proc/self/cgroup", "0::/\n"}, version2Mounted, {"sys/fs/cgroup/cpu.max", "250000 100000\n"}},
                  true, 3}),
    [](const testing::TestParamInfo<QuotaCase>& info) { return std::string(info.param.name); });

#ifdef __linux__

// A CPU control group with a quota of two processors, made below this
// process's own group of the cpu controller (version 1; its path taken
// from /proc/self/cgroup) and removed with it. Empty `directory` when this
// machine does not let the test make one (not root, or no such hierarchy).
struct QuotaGroup {
    std::string directory;

    QuotaGroup() {
        // The process's own group of the cpu controller: the first the walk
        // hands of version 1.
        std::string own;
        forEachGroupDirectory("", cpuController, [&](const ControlPath& path, ControlVersion version) {
            if (version == ControlVersion::one && own.empty()) own.assign(path.text, path.length);
        });
        if (own.empty()) return;
        const std::string made = own + "/nalvex-test-" + std::to_string(getpid());
        if (mkdir(made.c_str(), 0755) != 0) return;
        if (write(made + "/cpu.cfs_period_us", "100000") && write(made + "/cpu.cfs_quota_us", "200000")) {
            directory = made;
            return;
        }
        rmdir(made.c_str());
    }

    ~QuotaGroup() {
        if (!directory.empty()) {
            EXPECT_EQ(rmdir(directory.c_str()), 0) << std::strerror(errno);
        }
    }

    static bool write(const std::string& file, const std::string& text) {
        const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        return close(fd) == 0 && written;
    }
};

TEST(Processors, AChildInAGroupWithAQuotaOfTwoSeesTwo) {
    const QuotaGroup group;
    if (group.directory.empty()) GTEST_SKIP() << "this machine lets no test make a CPU control group";
    const std::string procs = group.directory + "/cgroup.procs";
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls that are safe after a fork: the child joins the group
        // and reports what it sees.
        close(pipeEnds[0]);
        char pid[16];
        const int length = std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
        const int fd = open(procs.c_str(), O_WRONLY | O_CLOEXEC);
        std::int32_t seen = -1;
        if (fd >= 0 && ::write(fd, pid, static_cast<std::size_t>(length)) == length && close(fd) == 0) {
            seen = availableProcessors();
        }
        const bool sent = ::write(pipeEnds[1], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen);
        _exit(sent ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::int32_t seen = 0;
    const bool received = read(pipeEnds[0], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen);
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(received);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (seen == -1) GTEST_SKIP() << "this machine lets no process join the group made";
    // No more than this process may have: the child's group is below its.
    const std::int32_t here = availableProcessors();
    EXPECT_EQ(seen, here < 2 ? here : 2);
}

#endif

#endif

struct RateCase {
    const char* name;
    CpuRateControl control;
    std::int32_t systemProcessors;
    bool limited;
    std::int32_t processors;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class JobCpuRates : public testing::TestWithParam<RateCase> {};

TEST_P(JobCpuRates, CountOnlyACapRoundedUp) {
    std::int32_t processors = 12345;
    EXPECT_EQ(processorsUnderCpuRate(GetParam().control, GetParam().systemProcessors, processors),
              GetParam().limited);
    if (GetParam().limited) {
        EXPECT_EQ(processors, GetParam().processors);
    } else {
        EXPECT_EQ(processors, 12345);
    }
}

constexpr std::uint32_t hardCap = cpuRateControlEnable | cpuRateControlHardCap;
constexpr std::uint32_t minMax = cpuRateControlEnable | cpuRateControlMinMaxRate;

INSTANTIATE_TEST_SUITE_P(
    Controls, JobCpuRates,
    testing::Values(RateCase{"noControl", {0, 0}, 16, false, 0},
                    RateCase{"capNotEnabled", {cpuRateControlHardCap, 2500}, 16, false, 0},
                    RateCase{"rateWithoutCapIsATarget", {cpuRateControlEnable, 2500}, 16, false, 0},
                    RateCase{"weight", {cpuRateControlEnable | cpuRateControlWeightBased, 5}, 16, false, 0},
                    RateCase{"quarterOfSixteen", {hardCap, 2500}, 16, true, 4},
                    RateCase{"quarterOfSixRoundsUp", {hardCap, 2500}, 6, true, 2},
                    RateCase{"tinyCapStillOne", {hardCap, 1}, 64, true, 1},
                    RateCase{"wholeSystem", {hardCap, 10000}, 12, true, 12},
                    RateCase{"beyondWholeIsWhole", {hardCap, 60000}, 12, true, 12},
                    RateCase{"zeroCapIsNone", {hardCap, 0}, 12, false, 0},
                    RateCase{"notifyFlagIgnored", {hardCap | 0x8, 5000}, 8, true, 4},
                    // MinRate 10% in the low half, MaxRate 50% in the high half.
                    RateCase{"maximumRate", {minMax, (5000u << 16) | 1000u}, 8, true, 4},
                    RateCase{"minimumOnlyIsNoCap", {minMax, 1000u}, 8, false, 0},
                    RateCase{"noSystemCountAsOne", {hardCap, 5000}, 0, true, 1}),
    [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

#ifdef _WIN32
// In a job of its own with a hard cap of a quarter of the machine, the
// process counts a quarter of the processors (rounded up), or those of its
// affinity if they are fewer (a cap on a job around it is not seen once it
// is in a job of its own). Windows lets a process into a job after it
// started; Wine has no CPU rate control, so there the test has nothing to
// check.
TEST(Processors, AJobsCpuRateCapCounts) {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_NE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system), 0);
    const std::int32_t affinity = __builtin_popcountll(static_cast<unsigned long long>(process));
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(job, nullptr);
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION cap{};
    cap.ControlFlags = cpuRateControlEnable | cpuRateControlHardCap;
    cap.CpuRate = 2500;
    if (SetInformationJobObject(job, JobObjectCpuRateControlInformation, &cap, sizeof cap) == 0 ||
        AssignProcessToJobObject(job, GetCurrentProcess()) == 0) {
        CloseHandle(job);
        GTEST_SKIP() << "no CPU rate control here";
    }
    const auto all = static_cast<std::int32_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    const std::int32_t quarter = (all + 3) / 4;
    EXPECT_EQ(availableProcessors(), quarter < affinity ? quarter : affinity);
    CloseHandle(job);
}
#endif

}  // namespace
