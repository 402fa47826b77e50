#pragma once

// The workspace of one fast forward elimination.

#include "solver/augmented_matrix.h"
#include "solver/fast_forward/lookahead.h"
#include "solver/heap_block.h"
#include "solver/kernels/row_kernels.h"
#include "solver/solve_settings.h"
#include "solver/zero_signs.h"
#include "workers/worker_team.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// A tile of the columns right of a panel: whether the pivot rows are
// final in it, and which of them are free of tiny values there.
struct PanelTile {
    std::atomic<std::int32_t> piecesLeft{0};  // pieces of the pivot rows not yet final
    std::atomic<PanelBits> rowsFreeOfTiny{0};  // a bit for each pivot row free of tiny values here
};

// A member's steps for the rows of a block it works right of a panel, each
// row's worked out once for every tile: the steps of row r of the piece at
// steps + r * panelWidth, with the pivot of each.
struct MemberSteps {
    EliminationStep steps[rowsWithSteps * panelWidth];
    std::uint8_t pivots[rowsWithSteps * panelWidth];  // from the panel's first
    std::int32_t counts[rowsWithSteps];
};

// The workspace of one fast forward elimination: what every step of it
// works with, obtained once when the phase opens and released once when it
// closes, whichever way the phase ends.
struct ForwardPhase {
    AugmentedMatrix* matrix = nullptr;
    const RowKernels* kernels = nullptr;
    ZeroSigns signs;      // the signs of the zeros left of the diagonal
    WorkerTeam team;
    HeapBlock<PanelTile> tiles;  // one for each tile of the columns
    std::int32_t tileCount = 0;
    // The pivot rows' steps within the panel being finished, worked out once
    // for all the pieces: pivot row first + i has pivotStepCounts[i] steps
    // at pivotSteps + i * panelWidth, their pivots (from the panel's first)
    // at pivotStepPivots + i * panelWidth.
    HeapBlock<EliminationStep> pivotSteps;
    std::int32_t pivotStepCounts[panelWidth] = {};
    std::uint8_t pivotStepPivots[panelWidth * panelWidth] = {};
    HeapBlock<MemberSteps> memberSteps;  // one for each member the team may have
    // The next panel tried at once, with room to keep every row's panel
    // columns meanwhile (ahead.saved; without it every panel goes pivot by
    // pivot).
    Lookahead ahead;
};

// Opens the phase on the matrix: the bits of the zeros' signs (a column's
// bits are not read before its pivot sets them), the tiles, the team (its
// threads start when a task first needs them) and the room for the panel
// columns. False, holding nothing, when there is no memory for the bits,
// the tiles or the steps.
bool openForwardPhase(ForwardPhase& phase, AugmentedMatrix& matrix, const RowKernels& kernels,
                      const SolveSettings& settings);

// The most memory a phase opened on n unknowns with these settings holds:
// all of the above, and the stacks of its team's threads.
std::size_t forwardPhaseBytes(std::int32_t n, const SolveSettings& settings);

// Writes the zeros' signs into every row r over its first min(r, pivotsDone)
// entries, the pivots worked so far, and releases everything the phase
// holds.
void closeForwardPhase(ForwardPhase& phase, std::int32_t pivotsDone);
