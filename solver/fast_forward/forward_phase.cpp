#include "solver/fast_forward/forward_phase.h"

#include "solver/block_sizes.h"

#include <cstdlib>

bool openForwardPhase(ForwardPhase& phase, AugmentedMatrix& matrix, const RowKernels& kernels,
                      const SolveSettings& settings) {
    const std::int32_t n = matrix.unknownCount;
    if (!allocateSigns(phase.signs, n)) return false;
    phase.matrix = &matrix;
    phase.kernels = &kernels;
    startTeam(phase.team, teamSizeFor(n, settings));
    phase.ahead.rows = matrix.rows;
    phase.ahead.kernels = &kernels;
    phase.ahead.saved = static_cast<double*>(std::malloc(static_cast<std::size_t>(n) * panelWidth * sizeof(double)));
    return true;
}

void closeForwardPhase(ForwardPhase& phase, std::int32_t pivotsDone) {
    std::free(phase.ahead.saved);
    phase.ahead.saved = nullptr;
    writeZeroSigns(*phase.matrix, phase.signs, pivotsDone);
    releaseSigns(phase.signs);
    stopTeam(phase.team);
}
