// The team size a phase takes from its settings, n and the processors.

#include "solver/solve_settings.h"

#include "solver/block_sizes.h"
#include "workers/processors.h"

std::int32_t teamSizeFor(std::int32_t n, const SolveSettings& settings) {
    if (settings.teamSize > 0) return settings.teamSize;
    if (n < 4 * rowsPerMember) return 1;
    const std::int32_t available = availableProcessors();
    const std::int32_t useful = n / rowsPerMember;
    return available < useful ? available : useful;
}
