#include "fast_back_substitution.h"

#include "row_kernels.h"
#include "zero_signs.h"

#include <cmath>
#include <cstdint>

// What the literal form does, and what of it is kept:
// - Row d is final when it is subtracted: 1 in column d (or NaN, after a
//   division by an infinite w), zeros left of d as forward elimination left
//   them, and zeros right of d. Of row j only these are ever read again:
//   column n (the answer), column j (each pass divides by it) and the
//   columns j+1 to d-1 (the divisors v of the passes to come). So only
//   column n is subtracted in full; the zeros of row d only turn the signs
//   of zeros in row j, and only the signs left of j can be read (they are
//   subtracted from column j of the rows above), so those are kept as bits
//   (zero_signs.h); the columns from d on are never read again.
// - Dividing by exactly 1 changes nothing and is left out.
// - A zero keeps being a zero of some sign as long as no pass divides by
//   zero or NaN. A pass whose w is zero or NaN (or whose v is NaN) would turn
//   the zeros into NaN, and then which zeros they were matters: from there
//   the zeros' signs are written into the rows and the rest is worked on
//   whole rows, as the literal form does. So every value in column n, and
//   every entry on and left of the diagonal, ends as the literal form leaves
//   it.
// The rows do not depend on each other except through the final rows below
// them, so each row is worked through all its passes at once, from the
// bottom row up; its entries see the same operations in the same order.

namespace {

// Row j from pass d on, then every row above it, on whole rows: each pass
// divides by v and subtracts row d (one kernel step, the same two roundings)
// where v is not zero, then divides by w.
void substituteWholeRows(AugmentedMatrix& matrix, std::int32_t row, std::int32_t pass) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    const RowKernels& kernels = rowKernels();
    for (std::int32_t j = row; j >= 0; --j) {
        double* target = rows[j];
        for (std::int32_t d = j == row ? pass : n - 1; d > j; --d) {
            const double v = target[d];
            if (v != 0.0) {
                const EliminationStep step{v, rows[d]};
                kernels.eliminate(target, 0, n + 1, &step, 1);
            }
            const double w = target[j];
            if (w != 1.0) kernels.divide(target, 0, n + 1, w);
        }
    }
}

bool dividesZerosIntoNaN(double divisor) { return divisor == 0.0 || std::isnan(divisor); }

}  // namespace

SolveStatus fastBackSubstitute(AugmentedMatrix& matrix) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    double* last = rows[n - 1];
    if (last[n - 1] == 0.0) return SolveStatus::ZeroLastPivot;
    const double p = last[n - 1];
    last[n] = last[n] / p;
    last[n - 1] = p / p;
    if (n == 1) return SolveStatus::Ok;

    // Without memory for the bits, or when an entry left of the diagonal is
    // not a zero (a NaN that forward elimination left), whole rows from the
    // start.
    ZeroSigns signs;
    if (!allocateSigns(signs, n)) {
        substituteWholeRows(matrix, n - 2, n - 1);
        return SolveStatus::Ok;
    }
    if (!readZeroSigns(matrix, signs)) {
        releaseSigns(signs);
        substituteWholeRows(matrix, n - 2, n - 1);
        return SolveStatus::Ok;
    }

    const RowKernels& kernels = rowKernels();
    for (std::int32_t j = n - 2; j >= 0; --j) {
        double* row = rows[j];
        std::uint64_t* own = signs.rows[j];
        const std::int32_t words = signWords(j);
        // The divisions turn every zero's sign by the divisor's; that waits
        // in `flip` until the zeros are next subtracted from or read.
        bool flip = false;
        for (std::int32_t d = n - 1; d > j; --d) {
            const double v = row[d];
            const double w = v != 0.0 ? row[j] / v : row[j];
            if (std::isnan(v) || dividesZerosIntoNaN(w)) {
                const std::uint64_t mask = flip ? ~std::uint64_t{0} : 0;
                for (std::int32_t k = 0; k < words; ++k) own[k] ^= mask;
                writeZeroSigns(matrix, signs, n);
                releaseSigns(signs);
                substituteWholeRows(matrix, j, d);
                return SolveStatus::Ok;
            }
            if (v != 0.0) {
                // Row j / v - row d, then / w: the zeros left of j.
                const std::uint64_t mask = flip != std::signbit(v) ? ~std::uint64_t{0} : 0;
                const std::uint64_t* subtracted = signs.rows[d];
                for (std::int32_t k = 0; k < words; ++k) own[k] = (own[k] ^ mask) & ~subtracted[k];
                flip = std::signbit(w);
                const double right = row[n] / v - rows[d][n];
                if (w != 1.0) {
                    kernels.divideTwice(row, j + 1, d, v, w);
                    row[n] = right / w;
                    row[j] = w / w;
                } else {
                    kernels.divide(row, j + 1, d, v);
                    row[n] = right;
                    row[j] = w;
                }
                row[d] = 0.0;
            } else {
                flip = flip != std::signbit(w);
                if (w != 1.0) {
                    kernels.divide(row, j + 1, d, w);
                    row[n] = row[n] / w;
                    row[j] = w / w;
                }
            }
        }
        if (flip) {
            for (std::int32_t k = 0; k < words; ++k) own[k] = ~own[k];
        }
    }
    writeZeroSigns(matrix, signs, n);
    releaseSigns(signs);
    return SolveStatus::Ok;
}
