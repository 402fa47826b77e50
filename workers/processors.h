#pragma once

#include <cstdint>

// The processors this process can keep busy, at least 1: how many members a
// team can use. Those it may run on (its CPU affinity), and no more than
// its CPU quota allows, as a container's CPU limit sets it (the platform's
// quotaProcessors: Linux's control groups, a Windows job's CPU rate cap). A
// team larger than its quota would only wait for its turn.
std::int32_t availableProcessors();
