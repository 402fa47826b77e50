// Obtaining and releasing what a fast forward elimination works with.

#include "solver/fast_forward/forward_phase.h"

#include "solver/block_sizes.h"
#include "solver/kernels/kernel_registry.h"

#include <new>

namespace {

// The phase's own blocks, each as openForwardPhase obtains it.
std::int32_t membersFor(std::int32_t n, const SolveSettings& settings) {
    const std::int32_t wanted = teamSizeFor(n, settings);
    // The same cap sizes the byte count, the MemberSteps array and the team, so a member's number
    // always indexes an entry of memberSteps.
    return wanted < largestTeam ? wanted : largestTeam;
}

std::int32_t tilesFor(std::int32_t n, const RowKernels& kernels) {
    // Rounds up, and counts column n as well: were a tile 64 columns, n = 128 would give (129 +
    // 63) / 64 = 3 tiles. A panel's tiles start at its columnsEnd, so none needs more than this.
    return (n + 1 + kernels.sizes.tileColumns - 1) / kernels.sizes.tileColumns;
}

std::size_t tilesBytes(std::int32_t tileCount) { return static_cast<std::size_t>(tileCount) * sizeof(PanelTile); }

// A full stretch of panelWidth steps for each pivot row, since finishPanel finds a row's steps at
// slot * panelWidth.
constexpr std::size_t pivotStepCount = std::size_t{panelWidth} * panelWidth;
constexpr std::size_t pivotStepsBytes = sizeof(EliminationStep) * pivotStepCount;

std::size_t memberStepsBytes(std::int32_t members) { return sizeof(MemberSteps) * static_cast<std::size_t>(members); }

// Widened before multiplying, so the product is not worked in 32 bits.
std::size_t savedCount(std::int32_t n) { return static_cast<std::size_t>(n) * panelWidth; }

std::size_t savedBytes(std::int32_t n) { return savedCount(n) * sizeof(double); }

}  // namespace

std::size_t forwardPhaseBytes(std::int32_t n, const SolveSettings& settings) {
    if (n < 1) return 0;
    const std::int32_t members = membersFor(n, settings);
    return signsBytes(n) + tilesBytes(tilesFor(n, kernelsFor(settings.kernels))) + pivotStepsBytes +
           memberStepsBytes(members) + savedBytes(n) + teamBytes(members);
}

bool openForwardPhase(ForwardPhase& phase, AugmentedMatrix& matrix, const RowKernels& kernels,
                      const SolveSettings& settings) {
    const std::int32_t n = matrix.unknownCount;
    if (!allocateSigns(phase.signs, n)) return false;
    const std::int32_t members = membersFor(n, settings);
    phase.tileCount = tilesFor(n, kernels);
    phase.tiles = allocateBlock<PanelTile>(static_cast<std::size_t>(phase.tileCount));
    phase.pivotSteps = allocateBlock<EliminationStep>(pivotStepCount);
    phase.memberSteps = allocateBlock<MemberSteps>(static_cast<std::size_t>(members));
    // Checked together, so whichever of the three were obtained are released along with the signs.
    if (!phase.tiles || !phase.pivotSteps || !phase.memberSteps) {
        phase.tiles.reset();
        phase.pivotSteps.reset();
        phase.memberSteps.reset();
        releaseSigns(phase.signs);
        return false;
    }
    // The tiles hold atomics, which must be constructed before finishPanel stores into them;
    // gatherSteps writes the steps before they are read.
    for (std::int32_t t = 0; t < phase.tileCount; ++t) new (&phase.tiles[t]) PanelTile;
    phase.matrix = &matrix;
    phase.kernels = &kernels;
    startTeam(phase.team, members);
    phase.ahead.rows = matrix.rows;
    phase.ahead.kernels = &kernels;
    // A null here does not fail the opening: lookaheadAfter then returns nullptr and tryFirstPanel
    // false.
    phase.ahead.saved = allocateBlock<double>(savedCount(n));
    return true;
}

void closeForwardPhase(ForwardPhase& phase, std::int32_t pivotsDone) {
    phase.ahead.saved.reset();
    phase.tiles.reset();
    phase.pivotSteps.reset();
    phase.memberSteps.reset();
    // Reads the bits, so it must come before releaseSigns. With pivotsDone 3, row 5 gets entries 0
    // to 2 and row 2 entries 0 and 1.
    writeZeroSigns(*phase.matrix, phase.signs, pivotsDone);
    releaseSigns(phase.signs);
    stopTeam(phase.team);
}
