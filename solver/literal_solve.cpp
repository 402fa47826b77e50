// solve() in the literal form of both phases, for the benchmarks' literal
// build.

#include "solver/solve.h"

#include "solver/back_substitution.h"
#include "solver/forward_elimination.h"

// A rotation's scratch row is all either phase obtains, one at a time.
std::size_t solveWorkspaceBytes(std::int32_t n, const SolveSettings&) { return rotationScratchBytes(n); }

SolveStatus solve(AugmentedMatrix& matrix, const SolveSettings&) {
    const SolveStatus forward = forwardEliminate(matrix);
    if (forward != SolveStatus::Ok) return forward;
    return backSubstitute(matrix);
}
