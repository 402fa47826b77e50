#pragma once

// The CPU quota of Linux's control groups, read from their files.

#include "platform/posix/control_groups.h"

#include <cstdint>

// Where the cpu controller's groups are: version 1 mounts it alone or with
// cpuacct.
extern const ControllerMounts cpuController;

// The processors that the CPU control groups of this process let it keep
// busy, as read from the files under root ("" for the real ones): the groups
// named in root/proc/self/cgroup, with each of their ancestors, under
// root/sys/fs/cgroup (version 2's cpu.max, "max 100000" or "50000 100000";
// also at .../unified) or root/sys/fs/cgroup/cpu or .../cpu,cpuacct
// (version 1's cpu.cfs_quota_us, -1 for none, over cpu.cfs_period_us). Each
// quota over its period is rounded up (a quota of half a processor allows
// one, of one and a half two), and the least is taken. False when no group
// sets a quota that can be read.
bool processorQuotaUnder(const char* root, std::int32_t& processors);
