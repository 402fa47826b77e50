#pragma once

#include <cstdint>

// The processors this process may run on (its CPU affinity; on Windows the
// process affinity mask), at least 1: how many members a team can keep busy.
std::int32_t availableProcessors();
