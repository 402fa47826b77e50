#pragma once

#include "augmented_matrix.h"
#include "solve_status.h"

// Back substitution with the result of backSubstitute: always the same
// status, and the same column n bit for bit whenever the literal form divides
// only by finite non-zero values (it then leaves 1 on the diagonal and zeros
// elsewhere, and so does this form, up to the sign of those zeros). It reads
// only the entries on and right of the diagonal, so it also finishes what
// forwardEliminate left.
SolveStatus fastBackSubstitute(AugmentedMatrix& matrix);
