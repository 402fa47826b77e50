#pragma once

#include "solver/augmented_matrix.h"
#include "solver/solve_settings.h"
#include "solver/solve_status.h"

#include <cstddef>
#include <cstdint>

// Solves the system in place: forward elimination, then, unless it found no
// solution, back substitution. Returns NoSolution or ZeroLastPivot from the
// phase that stopped, or Ok with unknown j in column n of row j.
//
// Which form of the phases runs is chosen at link time: the program links
// the fast form (fast_solve.cpp), the literal build of the benchmarks the
// literal one (literal_solve.cpp); both give the same status and answers.
// The settings reach the fast form only; the literal one has no use for them.
SolveStatus solve(AugmentedMatrix& matrix, const SolveSettings& settings = {});

// The most memory solve holds besides the matrix at any one time on n
// unknowns with these settings: the workspace of the phase that needs the
// most, with the threads of its team. From the same form as solve.
std::size_t solveWorkspaceBytes(std::int32_t n, const SolveSettings& settings = {});
