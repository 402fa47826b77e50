#include "fast_back_substitution.h"

#include "row_kernels.h"
#include "zero_signs.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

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
//   the zeros into NaN, and so would subtracting a row whose zeros already
//   turned: from such a pass on the row is worked whole, as the literal form
//   does, with its zeros' signs written in first. So every value in column
//   n, and every entry on and left of the diagonal, ends as the literal
//   form leaves it.
// The rows do not depend on each other except through the final rows below
// them, so each row is worked through all its passes at once, from the
// bottom row up; its entries see the same operations in the same order. A
// final row has its zeros written into its buffer at once, so a row worked
// whole can subtract it.

namespace {

struct Substitution {
    AugmentedMatrix* matrix = nullptr;
    ZeroSigns signs;            // empty when the memory could not be had
    std::uint8_t* whole = nullptr;  // per row: its zeros are not bits any more
};

// Row j from pass `from` down, on whole rows: each pass divides by v and
// subtracts row d (one kernel step, the same two roundings) where v is not
// zero, then divides by w.
void substituteWholeRow(Substitution& s, std::int32_t j, std::int32_t from) {
    const std::int32_t n = s.matrix->unknownCount;
    double** rows = s.matrix->rows;
    const RowKernels& kernels = rowKernels();
    double* row = rows[j];
    for (std::int32_t d = from; d > j; --d) {
        const double v = row[d];
        if (v != 0.0) {
            const EliminationStep step{v, rows[d]};
            kernels.eliminate(row, 0, n + 1, &step, 1);
        }
        const double w = row[j];
        if (w != 1.0) kernels.divide(row, 0, n + 1, w);
    }
    if (s.whole != nullptr) s.whole[j] = 1;
}

bool dividesZerosIntoNaN(double divisor) { return divisor == 0.0 || std::isnan(divisor); }

// Row j through all its passes, with the signs of its zeros as bits for as
// long as they stay zeros.
void substituteRow(Substitution& s, std::int32_t j) {
    const std::int32_t n = s.matrix->unknownCount;
    double** rows = s.matrix->rows;
    double* row = rows[j];
    if (s.signs.rows == nullptr || !readRowSigns(row, s.signs.rows[j], j)) {
        substituteWholeRow(s, j, n - 1);
        return;
    }
    const RowKernels& kernels = rowKernels();
    std::uint64_t* own = s.signs.rows[j];
    const std::int32_t words = signWords(j);
    // The divisions turn every zero's sign by the divisor's; that waits in
    // `flip` until the zeros are next subtracted from or written.
    bool flip = false;
    for (std::int32_t d = n - 1; d > j; --d) {
        const double v = row[d];
        const double w = v != 0.0 ? row[j] / v : row[j];
        if (std::isnan(v) || dividesZerosIntoNaN(w) || (v != 0.0 && s.whole[d] != 0)) {
            writeRowSigns(row, own, j);
            if (flip) {
                for (std::int32_t c = 0; c < j; ++c) row[c] = -row[c];
            }
            substituteWholeRow(s, j, d);
            return;
        }
        if (v != 0.0) {
            // Row j / v - row d, then / w: the zeros left of j.
            const std::uint64_t mask = flip != std::signbit(v) ? ~std::uint64_t{0} : 0;
            const std::uint64_t* subtracted = s.signs.rows[d];
            for (std::int32_t k = 0; k < words; ++k) own[k] = (own[k] ^ mask) & ~subtracted[k];
            flip = std::signbit(w);
            const double right = row[n] / v - rows[d][n];
            if (w != 1.0) {
                kernels.divideTwice(row, j + 1, d, v, w);
                row[n] = right / w;
                row[j] = w / w;
            } else {
                // w is exactly 1, so w / w would be 1 again: storing w is
                // that division, and every other division by it is skipped.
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
    writeRowSigns(row, own, j);
}

}  // namespace

SolveStatus fastBackSubstitute(AugmentedMatrix& matrix) {
    const std::int32_t n = matrix.unknownCount;
    double* last = matrix.rows[n - 1];
    if (last[n - 1] == 0.0) return SolveStatus::ZeroLastPivot;
    const double p = last[n - 1];
    last[n] = last[n] / p;
    last[n - 1] = p / p;
    if (n == 1) return SolveStatus::Ok;

    Substitution s;
    s.matrix = &matrix;
    // Without memory for the bits every row is worked whole.
    s.whole = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(n), 1));
    if (s.whole == nullptr || !allocateSigns(s.signs, n)) {
        std::free(s.whole);
        s.whole = nullptr;
        for (std::int32_t j = n - 2; j >= 0; --j) substituteWholeRow(s, j, n - 1);
        return SolveStatus::Ok;
    }
    // The last row is final as it stands; its zeros are whatever forward
    // elimination left, bits only if they are zeros.
    if (!readRowSigns(last, s.signs.rows[n - 1], n - 1)) s.whole[n - 1] = 1;
    for (std::int32_t j = n - 2; j >= 0; --j) substituteRow(s, j);
    releaseSigns(s.signs);
    std::free(s.whole);
    return SolveStatus::Ok;
}
