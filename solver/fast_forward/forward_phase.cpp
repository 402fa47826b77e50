#include "solver/fast_forward/forward_phase.h"

#include "solver/block_sizes.h"

#include <cstdlib>
#include <new>

bool openForwardPhase(ForwardPhase& phase, AugmentedMatrix& matrix, const RowKernels& kernels,
                      const SolveSettings& settings) {
    const std::int32_t n = matrix.unknownCount;
    if (!allocateSigns(phase.signs, n)) return false;
    phase.tileCount = (n + 1 + tileColumns - 1) / tileColumns;
    phase.tiles = static_cast<PanelTile*>(std::malloc(static_cast<std::size_t>(phase.tileCount) * sizeof(PanelTile)));
    if (phase.tiles == nullptr) {
        releaseSigns(phase.signs);
        return false;
    }
    for (std::int32_t t = 0; t < phase.tileCount; ++t) new (&phase.tiles[t]) PanelTile;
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
    std::free(phase.tiles);
    phase.tiles = nullptr;
    writeZeroSigns(*phase.matrix, phase.signs, pivotsDone);
    releaseSigns(phase.signs);
    stopTeam(phase.team);
}
