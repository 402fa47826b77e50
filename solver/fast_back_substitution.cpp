#include "fast_back_substitution.h"

#include "row_kernels.h"

// What the literal form does, and what of it is kept:
// - Row d is final when it is subtracted: 1 in column d, zeros in the other
//   coefficient columns. Subtracting it changes column n and makes column d
//   zero; against the other columns it subtracts zeros, which can only turn
//   a zero's sign, and no sign of a zero there is ever read. So only column n
//   is subtracted, and column d is set to zero.
// - Of row j only the columns j to d-1 (the divisors still to come) and
//   column n are divided; the columns left of j are zeros whatever they are
//   divided by, and the columns from d on are zero already.
// - Dividing by exactly 1 changes nothing and is left out.
// The rows do not depend on each other except through the final rows below
// them, so each row is worked through all its passes at once, from the
// bottom row up; its entries see the same operations in the same order.

SolveStatus fastBackSubstitute(AugmentedMatrix& matrix) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    double* last = rows[n - 1];
    if (last[n - 1] == 0.0) return SolveStatus::ZeroLastPivot;
    const double p = last[n - 1];
    last[n] = last[n] / p;
    last[n - 1] = p / p;

    const RowKernels& kernels = rowKernels();
    for (std::int32_t j = n - 2; j >= 0; --j) {
        double* row = rows[j];
        for (std::int32_t d = n - 1; d > j; --d) {
            const double v = row[d];
            if (v != 0.0) {
                const double w = row[j] / v;
                const double right = row[n] / v - rows[d][n];
                if (w != 1.0) {
                    kernels.divideTwice(row, j + 1, d, v, w);
                    row[n] = right / w;
                    row[j] = w / w;
                } else {
                    kernels.divide(row, j + 1, d, v);
                    row[n] = right;
                    row[j] = w;
                }
                row[d] = 0.0;
            } else {
                const double w = row[j];
                if (w != 1.0) {
                    kernels.divide(row, j + 1, d, w);
                    row[n] = row[n] / w;
                    row[j] = w / w;
                }
            }
        }
    }
    return SolveStatus::Ok;
}
