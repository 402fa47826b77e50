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

void advanceRows(Substitution& substitution, RowWork* work[2], std::int32_t* blockedOn[2], RowStep step[2]) {
    if (!work[0]->whole && !work[1]->whole) {
        advanceRowsWithSigns(substitution, work, blockedOn, step);
        return;
    }
    for (std::int32_t r = 0; r < 2; ++r) step[r] = advanceRow(substitution, *work[r], *blockedOn[r]);
}
