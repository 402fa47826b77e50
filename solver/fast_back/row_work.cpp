// Which way a row goes through its passes: with the signs of its zeros as
// bits while it can, whole after that.

#include "solver/fast_back/row_work.h"

void startRow(Substitution& s, std::int32_t j, RowWork& work) {
    if (!startRowWithSigns(s, j, work)) startWholeRow(s, j, work, s.matrix->unknownCount - 1);
}

RowStep advanceRow(Substitution& s, RowWork& work, std::int32_t& blockedOn) {
    if (!work.whole) {
        const RowStep step = advanceRowWithSigns(s, work, blockedOn);
        if (!work.whole) return step;
        // The row has just turned whole: it goes on from that pass at once.
    }
    return advanceWholeRow(s, work, blockedOn);
}
