#pragma once

#include "solver/augmented_matrix.h"
#include "solver/solve_status.h"

// Makes every entry below the diagonal zero, pivot column by pivot column,
// rotating rows past a zero pivot. Returns NoSolution as soon as a pivot
// column is zero in every row that could still supply its pivot.
SolveStatus forwardEliminate(AugmentedMatrix& matrix);
