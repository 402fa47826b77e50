// The CPU quota of the process's control groups: cpu.max, or
// cpu.cfs_quota_us over cpu.cfs_period_us, the least of the groups.

#include "platform/posix/cpu_quota.h"

#include "platform/posix/control_groups.h"

#include <cstddef>
#include <cstring>

namespace {

// quota over period rounded up, at most what an int32 holds; false for a
// period of zero.
bool processorsFor(std::uint64_t quota, std::uint64_t period, std::int32_t& processors) {
    if (period == 0) return false;
    const std::uint64_t whole = quota / period + (quota % period != 0 ? 1 : 0);
    constexpr std::uint64_t most = 0x7fffffff;
    processors = static_cast<std::int32_t>(whole < most ? whole : most);
    return true;
}

// cpu.max: the quota ("max" for none) and the period, on one line.
bool version2Quota(const ControlPath& directory, std::int32_t& processors) {
    bool limited = false;
    bool first = true;
    forEachLine(joinPath(directory.text, "/cpu.max"), [&](const char* line, std::size_t length) {
        if (!first) return;
        first = false;
        const char* blank = static_cast<const char*>(std::memchr(line, ' ', length));
        if (blank == nullptr) return;
        const auto quotaLength = static_cast<std::size_t>(blank - line);
        std::uint64_t quota = 0;
        std::uint64_t period = 0;
        if (!leadingNumber(line, quotaLength, quota) || !leadingNumber(blank, length - quotaLength, period)) return;
        limited = processorsFor(quota, period, processors);
    });
    return limited;
}

bool version1Quota(const ControlPath& directory, std::int32_t& processors) {
    std::uint64_t quota = 0;
    std::uint64_t period = 0;
    if (!singleValue(joinPath(directory.text, "/cpu.cfs_quota_us"), quota) || quota == noControlLimit) return false;
    if (!singleValue(joinPath(directory.text, "/cpu.cfs_period_us"), period)) return false;
    return processorsFor(quota, period, processors);
}

const char* const cpuMounts[] = {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"};

}  // namespace

const ControllerMounts cpuController{"cpu", cpuMounts, 2};

bool processorQuotaUnder(const char* root, std::int32_t& processors) {
    bool limited = false;
    forEachGroupDirectory(root, cpuController, [&](const ControlPath& directory, ControlVersion version) {
        std::int32_t level = 0;
        const bool quota = version == ControlVersion::two ? version2Quota(directory, level) : version1Quota(directory, level);
        if (!quota) return;
        if (!limited || level < processors) processors = level;
        limited = true;
    });
    return limited;
}
