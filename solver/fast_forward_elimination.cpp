#include "fast_forward_elimination.h"

#include "row_kernels.h"

#include <algorithm>

// What the literal form does, and what of it is kept:
// - At pivot i each row j below with q = row_j[i] != 0 becomes
//   row_j / q - row_i / p. Only the columns right of i are computed, each
//   entry x as x / q - y, the same two roundings in the same order.
// - The pivot row is divided by p once; every later division is by
//   p / p = 1 and changes nothing, so it is left out. That holds for every
//   finite non-zero p. For an infinite or NaN p, p / p is NaN and the later
//   divisions do change the row: such a pivot is worked row by row.
// - The entries left of the pivot column are zeros in the literal form and
//   nothing reads their signs; they are written once, as the literal form
//   first writes them (q / q - 1), and not carried through later pivots.
// - All rotations of one pivot bring the first row with a non-zero entry in
//   the pivot column to the top, the rows below keeping their cyclic order:
//   one rotation of the row table.
//
// Blocking: several pivots are taken together. Their own columns are worked
// at once for every row below (a narrow panel, which decides the rotations
// and keeps each row's divisor q in the row itself, in the pivot column),
// and the columns right of the panel afterwards, each row in one pass that
// applies the panel's pivots in order. Each entry sees the same operations
// in the same order as pivot by pivot; the rows just stream through memory
// once per panel instead of once per pivot.

namespace {

constexpr std::int32_t panelWidth = 8;

struct Panel {
    std::int32_t first = 0;       // the panel's first pivot
    std::int32_t end = 0;         // one past the last pivot worked so far
    std::int32_t columnsEnd = 0;  // the panel's columns are [first, columnsEnd)
    double pivot[panelWidth] = {};     // each pivot before its row was divided
    bool divided[panelWidth] = {};     // whether its row was divided at all
};

// Brings the columns right of the panel up to date for the pivots worked in
// it, then writes the zeros left of those pivots.
void finishPanel(AugmentedMatrix& matrix, const Panel& panel) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    const RowKernels& kernels = rowKernels();
    const std::int32_t from = panel.columnsEnd;
    EliminationStep steps[panelWidth];

    // The pivot rows first, in order: each one is eliminated by the pivot
    // rows above it, which are then final.
    for (std::int32_t t = panel.first; t < panel.end; ++t) {
        double* row = rows[t];
        std::int32_t count = 0;
        for (std::int32_t s = panel.first; s < t; ++s) {
            if (row[s] != 0.0) steps[count++] = EliminationStep{row[s], rows[s]};
        }
        if (panel.divided[t - panel.first]) {
            kernels.eliminateThenDivide(row, from, n + 1, steps, count, panel.pivot[t - panel.first]);
        } else if (count > 0) {
            kernels.eliminate(row, from, n + 1, steps, count);
        }
    }
    for (std::int32_t j = panel.end; j < n; ++j) {
        double* row = rows[j];
        std::int32_t count = 0;
        for (std::int32_t s = panel.first; s < panel.end; ++s) {
            if (row[s] != 0.0) steps[count++] = EliminationStep{row[s], rows[s]};
        }
        if (count > 0) kernels.eliminate(row, from, n + 1, steps, count);
    }
    for (std::int32_t j = panel.first + 1; j < n; ++j) {
        double* row = rows[j];
        const std::int32_t last = std::min(j, panel.end);
        for (std::int32_t s = panel.first; s < last; ++s) {
            const double q = row[s];
            if (q != 0.0) row[s] = q / q - rows[s][s];
        }
    }
}

// Pivot i as the literal form works it, on the columns from i on, for a
// pivot that is infinite or NaN: the pivot row is divided by its own entry
// again before every row it eliminates (by NaN, which does change it). The
// entries still go through the same operations in the same order; only the
// rows are not blocked.
void eliminateWithUnusualPivot(AugmentedMatrix& matrix, std::int32_t i) {
    const std::int32_t n = matrix.unknownCount;
    const RowKernels& kernels = rowKernels();
    double* pivotRow = matrix.rows[i];
    for (std::int32_t j = n - 1; j >= i + 1; --j) {
        double* row = matrix.rows[j];
        const double q = row[i];
        if (q == 0.0) continue;
        const double d = pivotRow[i];
        kernels.divide(pivotRow, i + 1, n + 1, d);
        pivotRow[i] = d / d;
        const EliminationStep step{q, pivotRow};
        kernels.eliminate(row, i + 1, n + 1, &step, 1);
        row[i] = q / q - pivotRow[i];
    }
}

}  // namespace

SolveStatus fastForwardEliminate(AugmentedMatrix& matrix) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    std::int32_t i = 0;
    while (i <= n - 2) {
        Panel panel;
        panel.first = i;
        panel.end = i;
        panel.columnsEnd = std::min(i + panelWidth, n - 1);
        bool finished = false;
        for (; i < panel.columnsEnd; ++i) {
            std::int32_t top = i;
            while (top < n && rows[top][i] == 0.0) ++top;
            if (top == n) {
                finishPanel(matrix, panel);
                return SolveStatus::NoSolution;
            }
            std::rotate(rows + i, rows + top, rows + n);

            double* pivotRow = rows[i];
            const double p = pivotRow[i];
            bool anyBelow = false;
            for (std::int32_t j = i + 1; j < n && !anyBelow; ++j) anyBelow = rows[j][i] != 0.0;
            const std::int32_t slot = i - panel.first;
            panel.pivot[slot] = p;
            panel.divided[slot] = anyBelow;
            if (anyBelow && p / p != 1.0) {
                finishPanel(matrix, panel);
                eliminateWithUnusualPivot(matrix, i);
                ++i;
                finished = true;
                break;
            }
            panel.end = i + 1;
            if (!anyBelow) continue;
            for (std::int32_t k = i + 1; k < panel.columnsEnd; ++k) pivotRow[k] = pivotRow[k] / p;
            pivotRow[i] = p / p;
            for (std::int32_t j = i + 1; j < n; ++j) {
                double* row = rows[j];
                const double q = row[i];
                if (q == 0.0) continue;
                for (std::int32_t k = i + 1; k < panel.columnsEnd; ++k) row[k] = row[k] / q - pivotRow[k];
            }
        }
        if (!finished) finishPanel(matrix, panel);
    }
    return SolveStatus::Ok;
}
