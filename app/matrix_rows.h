#pragma once

// The augmented matrix's rows as the input layer fills them.

#include "input/equation_rows.h"
#include "solver/augmented_matrix.h"

inline EquationRows matrixRows(AugmentedMatrix& matrix) {
    return EquationRows{
        &matrix, [](void* context, std::int32_t r) { return static_cast<AugmentedMatrix*>(context)->rows[r]; },
        matrix.unknownCount};
}
