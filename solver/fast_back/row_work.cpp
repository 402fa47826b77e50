// Which way a row goes through its passes: with the signs of its zeros as
// bits while it can, whole after that.

#include "solver/fast_back/row_work.h"

void startRow(Substitution& substitution, std::int32_t j, RowWork& work) {
    if (!startRowWithSigns(substitution, j, work)) startWholeRow(j, work, substitution.matrix->unknownCount - 1);
}

RowStep advanceRow(Substitution& substitution, RowWork& work, std::int32_t& blockedOn) {
    if (!work.whole) {
        const RowStep step = advanceRowWithSigns(substitution, work, blockedOn);
        if (!work.whole) return step;
        // The row has just turned whole: it goes on from that pass at once.
    }
    return advanceWholeRow(substitution, work, blockedOn);
}
