#pragma once

#include "solver/augmented_matrix.h"
#include "solver/solve_settings.h"
#include "solver/solve_status.h"

#include <cstddef>
#include <cstdint>

// Forward elimination with the result of forwardEliminate, bit for bit, in
// O(n^3) time whatever the rows' order: the same status, and every entry of
// every row the same bits as the literal form leaves them, for every input,
// signed zeros, infinities and NaN included (also on NoSolution).
// The rotations of one pivot are one cyclic rotation of the row table: rows
// change places by exchanging pointers, not values, and a pivot column that
// is zero in every row leaves the rows where they were. The table is thus
// permuted; release() frees it all the same. Needs memory for n² bits and
// 64 values per row while it runs; without it, it works more slowly, with
// the same result.
SolveStatus fastForwardEliminate(AugmentedMatrix& matrix, const SolveSettings& settings = {});

// The most memory fastForwardEliminate holds besides the matrix while it
// runs on n unknowns with these settings, its team's threads included.
std::size_t fastForwardEliminationBytes(std::int32_t n, const SolveSettings& settings = {});
