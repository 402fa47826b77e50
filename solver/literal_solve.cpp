#include "solve.h"

#include "back_substitution.h"
#include "forward_elimination.h"

SolveStatus solve(AugmentedMatrix& matrix) {
    const SolveStatus forward = forwardEliminate(matrix);
    if (forward != SolveStatus::Ok) return forward;
    return backSubstitute(matrix);
}
