#include "solver/fast_back/whole_row.h"

void substituteWholeRow(Substitution& s, std::int32_t j, std::int32_t from) {
    const std::int32_t n = s.matrix->unknownCount;
    double** rows = s.matrix->rows;
    const RowKernels& kernels = *s.kernels;
    double* row = rows[j];
    for (std::int32_t d = from; d > j; --d) {
        const double v = row[d];
        if (v != 0.0) {
            finalRowState(s, d);
            const EliminationStep step{v, rows[d]};
            kernels.eliminate(row, 0, n + 1, &step, 1);
        }
        const double w = row[j];
        if (w != 1.0) kernels.divide(row, 0, n + 1, w);
    }
    setRowState(s, j, FinalWhole);
}
