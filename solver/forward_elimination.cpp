// Forward elimination in its literal form, the reference the fast form is
// checked against.

#include "solver/forward_elimination.h"

// This is the literal form of the elimination, kept short so that it is
// obviously right; the fast solver is checked against it.
SolveStatus forwardEliminate(AugmentedMatrix& matrix) {
    const std::int32_t n = matrix.unknownCount;
    for (std::int32_t i = 0; i <= n - 2; ++i) {
        for (std::int32_t j = n - 1; j >= i + 1; --j) {
            std::int32_t rotations = 0;
            while (matrix.rows[i][i] == 0.0) {
                rotateUp(matrix, i);
                ++rotations;
                if (rotations > n - i - 1) return SolveStatus::NoSolution;
            }
            if (matrix.rows[j][i] != 0.0) {
                divideByOwnEntry(matrix, i, i);
                divideByOwnEntry(matrix, j, i);
                subtractRow(matrix, j, i);
            }
        }
    }
    return SolveStatus::Ok;
}
