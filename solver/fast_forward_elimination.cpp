#include "fast_forward_elimination.h"

#include "row_kernels.h"
#include "zero_signs.h"

#include <algorithm>
#include <cmath>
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

bool isFinite(double x) { return std::fabs(x) <= 1.7976931348623157e308; }

// The signs of row j's zeros left of the panel's pivots after the panel's
// steps [first, last). Left of the panel every step that eliminates the row
// (q != 0) subtracts its pivot row's zeros: a -0 stays only where that zero
// is +0, so the bits lose the pivot row's bits (allSteps, when given, is the
// union of the pivot rows' bits for a row that every step eliminates). Each
// panel column c becomes +0 where the row is eliminated at c, keeps its own
// zero where not, and loses the bits of the later steps' pivot rows.
void updateSigns(ZeroSigns& signs, double* const* rows, const Panel& panel, std::int32_t j, std::int32_t last,
                 const std::uint64_t* allSteps) {
    std::uint64_t* own = signs.rows[j];
    const double* row = rows[j];
    // Words of the columns left of the panel; the bits of the panel's columns
    // in the last of them are set afresh below, and those further right are
    // not read before their own pivots set them.
    const std::int32_t words = signWords(panel.first);
    if (allSteps != nullptr) {
        for (std::int32_t w = 0; w < words; ++w) own[w] &= ~allSteps[w];
    } else {
        for (std::int32_t s = panel.first; s < last; ++s) {
            if (row[s] == 0.0) continue;
            const std::uint64_t* pivotBits = signs.rows[s];
            for (std::int32_t w = 0; w < words; ++w) own[w] &= ~pivotBits[w];
        }
    }
    for (std::int32_t c = panel.first; c < last; ++c) {
        bool negative = row[c] == 0.0 && std::signbit(row[c]);
        for (std::int32_t s = c + 1; s < last && negative; ++s) {
            if (row[s] != 0.0) negative = !signBit(signs.rows[s], c);
        }
        setSignBit(own, c, negative);
    }
}

// Brings the columns right of the panel up to date for the pivots worked in
// it, and the signs of the zeros left of those pivots.
void finishPanel(AugmentedMatrix& matrix, ZeroSigns& signs, const Panel& panel) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    const RowKernels& kernels = rowKernels();
    const std::int32_t from = panel.columnsEnd;
    EliminationStep steps[panelWidth];

    // Whether each final pivot row is free of tiny values right of the
    // panel, checked once here rather than by the kernels for every row.
    bool clear[panelWidth] = {};

    // The pivot rows first, in order: each one is eliminated by the pivot
    // rows above it, which are then final.
    for (std::int32_t t = panel.first; t < panel.end; ++t) {
        double* row = rows[t];
        std::int32_t count = 0;
        for (std::int32_t s = panel.first; s < t; ++s) {
            if (row[s] != 0.0) steps[count++] = EliminationStep{row[s], rows[s], clear[s - panel.first]};
        }
        if (panel.divided[t - panel.first]) {
            kernels.eliminateThenDivide(row, from, n + 1, steps, count, panel.pivot[t - panel.first]);
        } else if (count > 0) {
            kernels.eliminate(row, from, n + 1, steps, count);
        }
        clear[t - panel.first] = clearOfTinyValues(row, from, n + 1);
        updateSigns(signs, rows, panel, t, t, nullptr);
    }

    // The union of the pivot rows' bits, for the rows every step eliminates
    // (all of them, in a dense system).
    std::int32_t dividedCount = 0;
    for (std::int32_t s = panel.first; s < panel.end; ++s) dividedCount += panel.divided[s - panel.first] ? 1 : 0;
    const std::int32_t words = signWords(panel.first);
    std::uint64_t* allSteps = signs.scratch;
    for (std::int32_t w = 0; w < words; ++w) allSteps[w] = 0;
    for (std::int32_t s = panel.first; s < panel.end; ++s) {
        if (!panel.divided[s - panel.first]) continue;
        for (std::int32_t w = 0; w < words; ++w) allSteps[w] |= signs.rows[s][w];
    }

    for (std::int32_t j = panel.end; j < n; ++j) {
        double* row = rows[j];
        std::int32_t count = 0;
        for (std::int32_t s = panel.first; s < panel.end; ++s) {
            if (row[s] != 0.0) steps[count++] = EliminationStep{row[s], rows[s], clear[s - panel.first]};
        }
        if (count > 0) kernels.eliminate(row, from, n + 1, steps, count);
        updateSigns(signs, rows, panel, j, panel.end, count == dividedCount ? allSteps : nullptr);
    }
}

// Pivots from..n-2 as the literal form works them, each row whole: the
// pivot row is divided by its own entry before every row it eliminates
// (which changes it again only when that entry is not 1), and each row is
// divided by its own entry and has the pivot row subtracted, the entries
// left of the pivot column included. Only the rotations go through the row
// table, as in the fast form.
SolveStatus eliminateWholeRows(AugmentedMatrix& matrix, std::int32_t from) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    const RowKernels& kernels = rowKernels();
    for (std::int32_t i = from; i <= n - 2; ++i) {
        std::int32_t top = i;
        while (top < n && rows[top][i] == 0.0) ++top;
        if (top == n) return SolveStatus::NoSolution;
        std::rotate(rows + i, rows + top, rows + n);
        double* pivotRow = rows[i];
        for (std::int32_t j = n - 1; j >= i + 1; --j) {
            double* row = rows[j];
            const double q = row[i];
            if (q == 0.0) continue;
            const double d = pivotRow[i];
            if (d != 1.0) {
                kernels.divide(pivotRow, i + 1, n + 1, d);
                const double one = d / d;
                pivotRow[i] = one;
                if (one != 1.0) kernels.divide(pivotRow, 0, i, one);
            }
            const double own = q / q;
            const EliminationStep right{q, pivotRow};
            kernels.eliminate(row, i + 1, n + 1, &right, 1);
            row[i] = own - pivotRow[i];
            const EliminationStep left{own, pivotRow};
            kernels.eliminate(row, 0, i, &left, 1);
        }
    }
    return SolveStatus::Ok;
}

}  // namespace

SolveStatus fastForwardEliminate(AugmentedMatrix& matrix) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    ZeroSigns signs;
    // Without memory for the bits, every row is worked whole from the start.
    if (!allocateSigns(signs, n)) return eliminateWholeRows(matrix, 0);

    std::int32_t i = 0;
    while (i <= n - 2) {
        Panel panel;
        panel.first = i;
        panel.end = i;
        panel.columnsEnd = std::min(i + panelWidth, n - 1);
        for (; i < panel.columnsEnd; ++i) {
            std::int32_t top = i;
            while (top < n && rows[top][i] == 0.0) ++top;
            if (top == n) {
                finishPanel(matrix, signs, panel);
                writeZeroSigns(matrix, signs, i);
                releaseSigns(signs);
                return SolveStatus::NoSolution;
            }
            std::rotate(rows + i, rows + top, rows + n);
            std::rotate(signs.rows + i, signs.rows + top, signs.rows + n);

            double* pivotRow = rows[i];
            const double p = pivotRow[i];
            bool anyBelow = false;
            bool unusual = !isFinite(p);
            for (std::int32_t j = i + 1; j < n; ++j) {
                const double q = rows[j][i];
                if (q == 0.0) continue;
                anyBelow = true;
                unusual = unusual || !isFinite(q);
            }
            if (anyBelow && unusual) {
                finishPanel(matrix, signs, panel);
                writeZeroSigns(matrix, signs, i);
                releaseSigns(signs);
                return eliminateWholeRows(matrix, i);
            }
            const std::int32_t slot = i - panel.first;
            panel.pivot[slot] = p;
            panel.divided[slot] = anyBelow;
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
        finishPanel(matrix, signs, panel);
    }
    writeZeroSigns(matrix, signs, n);
    releaseSigns(signs);
    return SolveStatus::Ok;
}
