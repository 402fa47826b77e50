#include "solver/solve.h"

#include "solver/back_substitution.h"
#include "solver/forward_elimination.h"

SolveStatus solve(AugmentedMatrix& matrix, const SolveSettings&) {
    const SolveStatus forward = forwardEliminate(matrix);
    if (forward != SolveStatus::Ok) return forward;
    return backSubstitute(matrix);
}
