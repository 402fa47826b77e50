// Forward elimination on whole rows, in the literal order.

#include "solver/fast_forward/whole_rows.h"

#include <algorithm>

SolveStatus eliminateWholeRows(AugmentedMatrix& matrix, std::int32_t from, const RowKernels& kernels) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    for (std::int32_t i = from; i <= n - 2; ++i) {
        std::int32_t top = i;
        while (top < n && rows[top][i] == 0.0) ++top;
        if (top == n) return SolveStatus::NoSolution;
        std::rotate(rows + i, rows + top, rows + n);
        double* pivotRow = rows[i];
        // The order from the bottom up matters: where d / d is NaN, the pivot row changes again
        // before each further row, so a row's result depends on how many came before it.
        for (std::int32_t j = n - 1; j >= i + 1; --j) {
            double* row = rows[j];
            const double q = row[i];
            if (q == 0.0) continue;
            const double d = pivotRow[i];
            // NaN also compares unequal to 1, so such a pivot row is divided again each time.
            if (d != 1.0) {
                kernels.divide(pivotRow, i + 1, n + 1, d);
                const double one = d / d;
                pivotRow[i] = one;
                // The entries left of the pivot are divided by the pivot entry's new value, not by
                // d.
                if (one != 1.0) kernels.divide(pivotRow, 0, i, one);
            }
            const double own = q / q;
            const EliminationStep right{q, pivotRow};
            kernels.eliminate(row, i + 1, n + 1, &right, 1);
            // For finite q and a pivot entry of 1 this is 1 - 1 = +0.
            row[i] = own - pivotRow[i];
            const EliminationStep left{own, pivotRow};
            kernels.eliminate(row, 0, i, &left, 1);
        }
    }
    return SolveStatus::Ok;
}
