// Whole rows, as the literal form works them: each pass divides by v and
// subtracts row d (one kernel step, the same two roundings) where v is not
// zero, then divides by w. The row's zeros have their signs in the row
// itself by then.

#include "solver/fast_back/row_work.h"

void startWholeRow(std::int32_t j, RowWork& work, std::int32_t from) {
    work.whole = true;
    work.j = j;
    work.pass = from;
}

RowStep advanceWholeRow(Substitution& substitution, RowWork& work, std::int32_t& blockedOn) {
    const std::int32_t n = substitution.matrix->unknownCount;
    double** rows = substitution.matrix->rows;
    const RowKernels& kernels = *substitution.kernels;
    const std::int32_t j = work.j;
    double* row = rows[j];
    for (std::int32_t done = 0; work.pass > j; --work.pass, ++done) {
        // Every whole pass walks the row: a pause now and then lets a member
        // turn to a more urgent row.
        if (done == passesPerSweep) return RowStep::Paused;
        const std::int32_t d = work.pass;
        const double v = row[d];
        if (v != 0.0) {
            if (rowState(substitution, d) == RowState::Pending) {
                blockedOn = d;
                return RowStep::Blocked;
            }
            const EliminationStep step{v, rows[d]};
            kernels.eliminate(row, 0, n + 1, &step, 1);
        }
        const double w = row[j];
        if (w != 1.0) kernels.divide(row, 0, n + 1, w);
    }
    setRowState(substitution, j, RowState::FinalWhole);
    return RowStep::Finished;
}
