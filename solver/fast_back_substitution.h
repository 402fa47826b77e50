#pragma once

#include "solver/augmented_matrix.h"
#include "solver/solve_settings.h"
#include "solver/solve_status.h"

#include <cstddef>
#include <cstdint>

// Back substitution with the result of backSubstitute, for every input
// (signed zeros, infinities and NaN included): the same status, and the same
// bits in column n (the answers) and in every entry on and left of the
// diagonal. The entries right of the diagonal, which nothing reads once
// their pass is over, are zeros here where the literal form may leave zeros
// of the other sign or NaN. Works on any matrix forwardEliminate or
// fastForwardEliminate leaves, and on any upper-triangular one.
SolveStatus fastBackSubstitute(AugmentedMatrix& matrix, const SolveSettings& settings = {});

// The most memory fastBackSubstitute holds besides the matrix while it runs
// on n unknowns with these settings, its team's threads included.
std::size_t fastBackSubstitutionBytes(std::int32_t n, const SolveSettings& settings = {});
