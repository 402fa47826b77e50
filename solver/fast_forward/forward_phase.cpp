// Obtaining and releasing what a fast forward elimination works with.

#include "solver/fast_forward/forward_phase.h"

#include "solver/block_sizes.h"

#include <cstdlib>
#include <new>

bool openForwardPhase(ForwardPhase& phase, AugmentedMatrix& matrix, const RowKernels& kernels,
                      const SolveSettings& settings) {
    const std::int32_t n = matrix.unknownCount;
    if (!allocateSigns(phase.signs, n)) return false;
    const std::int32_t wanted = teamSizeFor(n, settings);
    const std::int32_t members = wanted < largestTeam ? wanted : largestTeam;
    phase.tileCount = (n + 1 + tileColumns - 1) / tileColumns;
    phase.tiles = static_cast<PanelTile*>(std::malloc(static_cast<std::size_t>(phase.tileCount) * sizeof(PanelTile)));
    phase.pivotSteps = static_cast<EliminationStep*>(std::malloc(sizeof(EliminationStep) * panelWidth * panelWidth));
    phase.memberSteps = static_cast<MemberSteps*>(std::malloc(sizeof(MemberSteps) * static_cast<std::size_t>(members)));
    if (phase.tiles == nullptr || phase.pivotSteps == nullptr || phase.memberSteps == nullptr) {
        std::free(phase.tiles);
        std::free(phase.pivotSteps);
        std::free(phase.memberSteps);
        phase.tiles = nullptr;
        phase.pivotSteps = nullptr;
        phase.memberSteps = nullptr;
        releaseSigns(phase.signs);
        return false;
    }
    for (std::int32_t t = 0; t < phase.tileCount; ++t) new (&phase.tiles[t]) PanelTile;
    phase.memberCount = members;
    phase.matrix = &matrix;
    phase.kernels = &kernels;
    startTeam(phase.team, members);
    phase.ahead.rows = matrix.rows;
    phase.ahead.kernels = &kernels;
    phase.ahead.saved = static_cast<double*>(std::malloc(static_cast<std::size_t>(n) * panelWidth * sizeof(double)));
    return true;
}

void closeForwardPhase(ForwardPhase& phase, std::int32_t pivotsDone) {
    std::free(phase.ahead.saved);
    phase.ahead.saved = nullptr;
    std::free(phase.tiles);
    std::free(phase.pivotSteps);
    std::free(phase.memberSteps);
    phase.tiles = nullptr;
    phase.pivotSteps = nullptr;
    phase.memberSteps = nullptr;
    writeZeroSigns(*phase.matrix, phase.signs, pivotsDone);
    releaseSigns(phase.signs);
    stopTeam(phase.team);
}
