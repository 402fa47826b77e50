#pragma once

#include "solver/augmented_matrix.h"
#include "solver/solve_status.h"

// From the upper-triangular form left by forward elimination, clears the
// entries above the diagonal and normalises every row, so that column n of
// row j holds unknown j. Returns ZeroLastPivot, with the matrix unchanged,
// when the last diagonal entry is zero.
SolveStatus backSubstitute(AugmentedMatrix& matrix);
