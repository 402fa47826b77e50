// A panel's own columns pivot by pivot, rotations included.

#include "solver/fast_forward/pivot_by_pivot.h"

#include "workers/shares.h"

#include <algorithm>
#include <cmath>

namespace {

// The rows below pivot i in the panel's columns right of i; a share of them
// on each member.
struct PivotWork {
    double* const* rows = nullptr;
    std::int32_t n = 0;
    std::int32_t pivot = 0;
    std::int32_t columnsEnd = 0;
    const RowKernels* kernels = nullptr;
};

// The share comes back as offsets from row i + 1, the first row below the pivot. Members write
// only rows of their own share and only read the pivot row, which is already divided by then.
void eliminateInPanel(void* context, std::int32_t member, std::int32_t members) {
    const PivotWork& work = *static_cast<const PivotWork*>(context);
    const std::int32_t i = work.pivot;
    const double* pivotRow = work.rows[i];
    std::int32_t first = 0;
    std::int32_t last = 0;
    shareOf(work.n - i - 1, member, members, first, last);
    for (std::int32_t j = i + 1 + first; j < i + 1 + last; ++j) {
        double* row = work.rows[j];
        const double q = row[i];
        if (q == 0.0) continue;
        // The step starts at column i + 1, so q stays in row[i], where the pass over the columns
        // right of the panel can still find it.
        const EliminationStep step{q, pivotRow};
        work.kernels->eliminate(row, i + 1, work.columnsEnd, &step, 1);
    }
}

}  // namespace

PivotsEnd eliminatePivotByPivot(ForwardPhase& phase, Panel& panel) {
    const std::int32_t n = phase.matrix->unknownCount;
    double** rows = phase.matrix->rows;
    for (std::int32_t i = panel.end; i < panel.columnsEnd; ++i) {
        // A -0 counts as zero here, while a NaN compares unequal to zero and is taken as the
        // pivot, to be caught by the finite test below.
        std::int32_t top = i;
        while (top < n && rows[top][i] == 0.0) ++top;
        // Returning before the rotation leaves the rows in place and panel.end at i, so the panel
        // holds just the pivots already worked.
        if (top == n) return PivotsEnd{PivotsEnd::NoSolution, i};
        // With n = 5, i = 1 and top = 3, rows 1, 2, 3, 4 become 3, 4, 1, 2. The bits are looked up
        // by row index, so their table has to turn the same way.
        std::rotate(rows + i, rows + top, rows + n);
        std::rotate(phase.signs.rows + i, phase.signs.rows + top, phase.signs.rows + n);

        double* pivotRow = rows[i];
        const double p = pivotRow[i];
        bool anyBelow = false;
        bool nonFinite = !std::isfinite(p);
        for (std::int32_t j = i + 1; j < n; ++j) {
            const double q = rows[j][i];
            if (q == 0.0) continue;
            anyBelow = true;
            nonFinite = nonFinite || !std::isfinite(q);
        }
        // Nothing has been divided for pivot i yet, so the whole-row form can start over at it. An
        // infinite or NaN pivot with only zeros below passes, since no step uses it.
        if (anyBelow && nonFinite) return PivotsEnd{PivotsEnd::NonFinite, i};
        const std::int32_t slot = i - panel.first;
        panel.pivot[slot] = p;
        // The literal form divides the pivot row only when it eliminates some row, so without one
        // the row keeps its values.
        panel.divided[slot] = anyBelow;
        panel.end = i + 1;
        if (!anyBelow) continue;
        // The entries right of the panel are still undivided after this; p remains in panel.pivot
        // for them.
        for (std::int32_t k = i + 1; k < panel.columnsEnd; ++k) pivotRow[k] = pivotRow[k] / p;
        pivotRow[i] = p / p;
        if (i + 1 < panel.columnsEnd) {
            PivotWork work{rows, n, i, panel.columnsEnd, phase.kernels};
            runTeam(phase.team, eliminateInPanel, &work, n - i - 1);
        }
    }
    return PivotsEnd{PivotsEnd::Done, panel.columnsEnd};
}
