#pragma once

#include "solver/augmented_matrix.h"
#include "solver/kernels/row_kernels.h"
#include "solver/solve_status.h"

#include <cstdint>

// Pivots from..n-2 as the literal form works them, each row whole: the
// pivot row is divided by its own entry before every row it eliminates
// (which changes it again only when that entry is not 1), and each row is
// divided by its own entry and has the pivot row subtracted, the entries
// left of the pivot column included. Only the rotations go through the row
// table, as in the fast form. For the rows after a pivot or q that is
// infinite or NaN, and for a phase without memory for its bits; expects
// the zeros' signs already in the rows.
SolveStatus eliminateWholeRows(AugmentedMatrix& matrix, std::int32_t from, const RowKernels& kernels);
