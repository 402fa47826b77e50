#pragma once

#include "augmented_matrix.h"
#include "solve_status.h"

// Forward elimination with the result of forwardEliminate, bit for bit, in
// O(n^3) time whatever the rows' order:
// - the status is always the same;
// - every entry on and right of the diagonal (column n included) is the same
//   bits, for every input, NaN and infinity included;
// - the entries left of the diagonal are zeros, where the literal form leaves
//   zeros too (their sign may differ; nothing reads it).
// The rotations of one pivot are one cyclic rotation of the row table: rows
// change places by exchanging pointers, not values, and a pivot column that
// is zero in every row leaves the rows where they were. The table is thus
// permuted; release() frees it all the same.
SolveStatus fastForwardEliminate(AugmentedMatrix& matrix);
