#pragma once

#include <cstdint>

// The processors this process can keep busy, at least 1: how many members a
// team can use. Those it may run on (its CPU affinity; on Windows the
// process affinity mask), and no more than its CPU quota allows, as a
// container's CPU limit sets it: on Linux the quotas of its control groups
// (processor_quota.h), on Windows the CPU rate cap of its job object
// (job_cpu_rate.h). A team larger than its quota would only wait for its
// turn.
std::int32_t availableProcessors();
