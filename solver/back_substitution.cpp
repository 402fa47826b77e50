// Back substitution in its literal form, the reference the fast form is
// checked against.

#include "solver/back_substitution.h"

// The literal form, like forward elimination: every operation walks the
// whole row.
SolveStatus backSubstitute(AugmentedMatrix& matrix) {
    const std::int32_t n = matrix.unknownCount;
    double* last = matrix.rows[n - 1];
    if (last[n - 1] == 0.0) return SolveStatus::ZeroLastPivot;
    const double p = last[n - 1];
    last[n] = last[n] / p;
    last[n - 1] = p / p;
    for (std::int32_t d = n - 1; d >= 1; --d) {
        for (std::int32_t j = d - 1; j >= 0; --j) {
            const double v = matrix.rows[j][d];
            if (v != 0.0) {
                // Scaling the entry in column d to 1 lets row d cancel it.
                divideByValue(matrix, j, v);
                subtractRow(matrix, j, d);
            }
            const double w = matrix.rows[j][j];
            divideByValue(matrix, j, w);
        }
    }
    return SolveStatus::Ok;
}
