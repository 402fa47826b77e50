// Obtaining and releasing what a fast forward elimination works with.

#include "solver/fast_forward/forward_phase.h"

#include "solver/block_sizes.h"
#include "solver/kernels/kernel_registry.h"

#include <cstdlib>
#include <new>

namespace {

// The phase's own blocks, each as openForwardPhase obtains it.
std::int32_t membersFor(std::int32_t n, const SolveSettings& settings) {
    const std::int32_t wanted = teamSizeFor(n, settings);
    return wanted < largestTeam ? wanted : largestTeam;
}

std::int32_t tilesFor(std::int32_t n, const RowKernels& kernels) {
    return (n + 1 + kernels.sizes.tileColumns - 1) / kernels.sizes.tileColumns;
}

std::size_t tilesBytes(std::int32_t tileCount) { return static_cast<std::size_t>(tileCount) * sizeof(PanelTile); }

constexpr std::size_t pivotStepsBytes = sizeof(EliminationStep) * panelWidth * panelWidth;

std::size_t memberStepsBytes(std::int32_t members) { return sizeof(MemberSteps) * static_cast<std::size_t>(members); }

std::size_t savedBytes(std::int32_t n) { return static_cast<std::size_t>(n) * panelWidth * sizeof(double); }

}  // namespace

std::size_t forwardPhaseBytes(std::int32_t n, const SolveSettings& settings) {
    if (n < 1) return 0;
    const std::int32_t members = membersFor(n, settings);
    return signsBytes(n) + tilesBytes(tilesFor(n, kernelsFor(settings.kernels))) + pivotStepsBytes + memberStepsBytes(members) + savedBytes(n) +
           teamBytes(members);
}

bool openForwardPhase(ForwardPhase& phase, AugmentedMatrix& matrix, const RowKernels& kernels,
                      const SolveSettings& settings) {
    const std::int32_t n = matrix.unknownCount;
    if (!allocateSigns(phase.signs, n)) return false;
    const std::int32_t members = membersFor(n, settings);
    phase.tileCount = tilesFor(n, kernels);
    phase.tiles = static_cast<PanelTile*>(std::malloc(tilesBytes(phase.tileCount)));
    phase.pivotSteps = static_cast<EliminationStep*>(std::malloc(pivotStepsBytes));
    phase.memberSteps = static_cast<MemberSteps*>(std::malloc(memberStepsBytes(members)));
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
    phase.ahead.saved = static_cast<double*>(std::malloc(savedBytes(n)));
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
