// solve() in the fast form of both phases.

#include "solver/solve.h"

#include "solver/fast_back_substitution.h"
#include "solver/fast_forward_elimination.h"

// The phases run one after the other, each releasing its workspace before
// it returns.
std::size_t solveWorkspaceBytes(std::int32_t n, const SolveSettings& settings) {
    const std::size_t forward = fastForwardEliminationBytes(n, settings);
    const std::size_t back = fastBackSubstitutionBytes(n, settings);
    return forward > back ? forward : back;
}

SolveStatus solve(AugmentedMatrix& matrix, const SolveSettings& settings) {
    const SolveStatus forward = fastForwardEliminate(matrix, settings);
    if (forward != SolveStatus::Ok) return forward;
    return fastBackSubstitute(matrix, settings);
}
