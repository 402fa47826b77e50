#pragma once

#include <cstdint>

// The processors this process can keep busy, at least 1: how many members a
// team can use. Those it may run on (its CPU affinity; on Windows the
// process affinity mask, a job object's CPU rate cap not counted), and on
// Linux no more than the CPU quotas of its control groups allow
// (processor_quota.h), as a container's CPU limit sets them: a team larger
// than its quota would only wait for its turn.
std::int32_t availableProcessors();
