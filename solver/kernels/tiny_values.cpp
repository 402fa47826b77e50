// The check that lets the kernels skip checking a pivot row for tiny values.

#include "solver/kernels/row_kernels.h"

#include <cmath>

bool freeOfTinyValues(const double* row, std::int32_t first, std::int32_t last) {
    bool clear = true;
    for (std::int32_t k = first; k < last; ++k) {
        const double magnitude = std::fabs(row[k]);
        clear = clear && !(magnitude < tinyMagnitude && magnitude > 0.0);
    }
    return clear;
}
