#pragma once

#include "solver/augmented_matrix.h"
#include "solver/fast_forward/lookahead.h"
#include "solver/kernels/row_kernels.h"
#include "solver/solve_settings.h"
#include "solver/zero_signs.h"
#include "workers/worker_team.h"

#include <cstdint>

// The workspace of one fast forward elimination: what every step of it
// works with, obtained once when the phase opens and released once when it
// closes, whichever way the phase ends.
struct ForwardPhase {
    AugmentedMatrix* matrix = nullptr;
    const RowKernels* kernels = nullptr;
    ZeroSigns signs;      // the signs of the zeros left of the diagonal
    WorkerTeam team;
    // The next panel tried at once, with room to keep every row's panel
    // columns meanwhile (ahead.saved; without it every panel goes pivot by
    // pivot).
    Lookahead ahead;
};

// Opens the phase on the matrix: the bits of the zeros' signs (a column's
// bits are not read before its pivot sets them), the team (its threads
// start when a task first needs them) and the room for the panel columns.
// False, holding nothing, when there is no memory for the bits.
bool openForwardPhase(ForwardPhase& phase, AugmentedMatrix& matrix, const RowKernels& kernels,
                      const SolveSettings& settings);

// Writes the zeros' signs into every row r over its first min(r, pivotsDone)
// entries, the pivots worked so far, and releases everything the phase
// holds.
void closeForwardPhase(ForwardPhase& phase, std::int32_t pivotsDone);
