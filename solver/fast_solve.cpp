#include "solver/solve.h"

#include "solver/fast_back_substitution.h"
#include "solver/fast_forward_elimination.h"

SolveStatus solve(AugmentedMatrix& matrix, const SolveSettings& settings) {
    const SolveStatus forward = fastForwardEliminate(matrix, settings);
    if (forward != SolveStatus::Ok) return forward;
    return fastBackSubstitute(matrix, settings);
}
