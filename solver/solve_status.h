#pragma once

// Outcome of one solver phase.
enum class SolveStatus {
    Ok,
    NoSolution,     // forward elimination: a pivot column is zero in every remaining row
    ZeroLastPivot,  // back substitution: the last diagonal entry is zero
};
