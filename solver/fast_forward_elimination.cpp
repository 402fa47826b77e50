// The fast forward elimination: its outline, and the panels one after
// another.

#include "solver/fast_forward_elimination.h"

#include "solver/fast_forward/finish_panel.h"
#include "solver/fast_forward/forward_phase.h"
#include "solver/fast_forward/lookahead.h"
#include "solver/fast_forward/panel.h"
#include "solver/fast_forward/pivot_by_pivot.h"
#include "solver/fast_forward/whole_rows.h"
#include "solver/kernels/kernel_registry.h"

#include <cstdint>

// What the literal form does, and what of it is kept:
// - At pivot i each row j below with q = row_j[i] != 0 becomes
//   row_j / q - row_i / p. Only the columns right of i are computed, each
//   entry x as x / q - y, the same two roundings in the same order.
// - The pivot row is divided by p once; every later division is by
//   p / p = 1 and changes nothing, so it is left out. That holds for every
//   finite non-zero p.
// - The entries left of the pivot column are zeros. There the literal form
//   divides by q / q = 1 and subtracts the pivot row's zeros, which changes
//   only their signs: those are kept as bits (zero_signs.h), a machine word
//   of 64 entries at a time, and written into the rows when the phase ends.
//   Column i itself becomes q / q - 1 = +0.
// - All rotations of one pivot bring the first row with a non-zero entry in
//   the pivot column to the top, the rows below keeping their cyclic order:
//   one rotation of the row table (and of the bits' table).
// - Only a pivot or a q that is infinite or NaN breaks these shortcuts: q / q
//   and p / p are then NaN, the divisions by them do change the rows, and the
//   entries left of the pivot column turn NaN. From such a pivot on the rows
//   are worked whole, as the literal form works them, after the zeros' signs
//   have been written in. So every entry ends as the literal form leaves it.
//
// Blocking: several pivots are taken together, a panel (panel.h). Their
// own columns are worked at once for every row below (a narrow panel, which
// decides the rotations and keeps each row's divisor q in the row itself,
// in the pivot column), and the columns right of the panel afterwards, each
// row in one pass that applies the panel's pivots in order (finish_panel.h).
// Each entry sees the same operations in the same order as pivot by pivot;
// the rows just stream through memory once per panel instead of once per
// pivot.
// Usually a panel's own columns need no pivot-by-pivot pass either: when
// each pivot is the row already in its place, finite, and used by some row
// below, and no q is infinite or NaN, the rows below can each go through all
// the panel's steps on their own, with no wait between pivots: a kernel
// set's lanes of them at a time, gathered column by column so that each lane
// is one row with its own q at each step (the entries of a row still see
// their steps in order), and a row alone where the set declines. That is
// tried first, with each row's panel columns kept aside (panel_at_once.h),
// for the next panel while the rows below this one are finished
// (lookahead.h); when it turns out otherwise, the columns are put back and
// the panel goes pivot by pivot (pivot_by_pivot.h). From a pivot or q that
// is infinite or NaN on, the rows go whole (whole_rows.h).

namespace {

// Where the panels stopped: at the end (Ok, every pivot), at a pivot column
// with no pivot (NoSolution), or at a pivot from which the rows are worked
// whole.
struct PanelsEnd {
    SolveStatus status = SolveStatus::Ok;
    std::int32_t pivotsDone = 0;   // the pivots whose zeros' signs the bits hold
    bool wholeRowsFollow = false;  // the rest goes whole from pivotsDone on
};

// Every panel in turn: kept as it was tried at once when that held,
// otherwise pivot by pivot; then the columns right of it, with the next
// panel tried at once meanwhile.
PanelsEnd eliminatePanels(ForwardPhase& phase) {
    const std::int32_t n = phase.matrix->unknownCount;
    bool triedAhead = tryFirstPanel(phase.ahead, n, phase.team);
    for (std::int32_t i = 0; i <= n - 2;) {
        Panel panel = startPanel(i, n);
        if (!(triedAhead && acceptLookahead(phase.ahead, n, panel))) {
            const PivotsEnd end = eliminatePivotByPivot(phase, panel);
            if (end.outcome != PivotsEnd::Done) {
                finishPanel(phase, panel, nullptr);
                if (end.outcome == PivotsEnd::NoSolution) return PanelsEnd{SolveStatus::NoSolution, end.pivot, false};
                return PanelsEnd{SolveStatus::Ok, end.pivot, true};
            }
        }
        i = panel.columnsEnd;
        Lookahead* next = lookaheadAfter(phase.ahead, panel, n);
        finishPanel(phase, panel, next);
        triedAhead = next != nullptr;
    }
    return PanelsEnd{SolveStatus::Ok, n, false};
}

}  // namespace

std::size_t fastForwardEliminationBytes(std::int32_t n, const SolveSettings& settings) {
    return forwardPhaseBytes(n, settings);
}

SolveStatus fastForwardEliminate(AugmentedMatrix& matrix, const SolveSettings& settings) {
    const RowKernels& kernels = kernelsFor(settings.kernels);
    ForwardPhase phase;
    // Without memory for the bits, every row is worked whole from the start.
    if (!openForwardPhase(phase, matrix, kernels, settings)) return eliminateWholeRows(matrix, 0, kernels);
    const PanelsEnd end = eliminatePanels(phase);
    closeForwardPhase(phase, end.pivotsDone);
    if (end.wholeRowsFollow) return eliminateWholeRows(matrix, end.pivotsDone, kernels);
    return end.status;
}
