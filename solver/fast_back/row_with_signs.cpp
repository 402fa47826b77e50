#include "solver/fast_back/row_with_signs.h"

#include "solver/block_sizes.h"
#include "solver/fast_back/whole_row.h"

#include <cmath>

namespace {

// A row worked with its zeros as bits, the sign flip they still owe, and
// the divisions of the current sweep's passes so far, in order, still owed
// to the entries [j + 1, stop].
struct SignedRow {
    std::int32_t j = 0;
    double* row = nullptr;
    std::uint64_t* own = nullptr;  // the bits of its zeros left of j
    std::int32_t words = 0;
    // The divisions turn every zero's sign by the divisor's; that waits in
    // `flip` until the zeros are next subtracted from or written.
    bool flip = false;
    std::int32_t stop = 0;  // the sweep's passes are top down to stop + 1
    double divisors[2 * passesPerSweep];
    std::int32_t count = 0;
};

bool dividesZerosIntoNaN(double divisor) { return divisor == 0.0 || std::isnan(divisor); }

// Whether pass d, with its v and w, sends the row to whole-row work.
bool goesWhole(const Substitution& s, std::int32_t d, double v, double w) {
    return std::isnan(v) || dividesZerosIntoNaN(w) || (v != 0.0 && finalRowState(s, d) == FinalWhole);
}

// The divisions the sweep owes the entries below its divisors, in one walk.
void giveOwedDivisions(const Substitution& s, SignedRow& r) {
    if (r.count > 0) s.kernels->divideBySequence(r.row, r.j + 1, r.stop + 1, r.divisors, r.count);
    r.count = 0;
}

// Settles the pending flip into the bits and writes the zeros into the row.
void writeFlippedSigns(SignedRow& r) {
    if (r.flip) {
        for (std::int32_t k = 0; k < r.words; ++k) r.own[k] = ~r.own[k];
    }
    writeRowSigns(r.row, r.own, r.j);
}

// Pass d when it subtracts (v != 0): row j / v - row d, then / w. Left of j
// the zeros' signs; right of j only what can be read again: the entries up
// to d - 1 (later divisors), column n and column j.
void subtractPass(const Substitution& s, SignedRow& r, std::int32_t d, double v, double w) {
    const std::int32_t n = s.matrix->unknownCount;
    double* row = r.row;
    if (s.negativeZeros[d] != 0) {
        const std::uint64_t mask = r.flip != std::signbit(v) ? ~std::uint64_t{0} : 0;
        const std::uint64_t* subtracted = s.signs.rows[d];
        for (std::int32_t k = 0; k < r.words; ++k) r.own[k] = (r.own[k] ^ mask) & ~subtracted[k];
        r.flip = std::signbit(w);
    } else {
        r.flip = (r.flip != std::signbit(v)) != std::signbit(w);
    }
    const double right = row[n] / v - s.answers[d];
    r.divisors[r.count++] = v;
    if (w != 1.0) {
        r.divisors[r.count++] = w;
        for (std::int32_t k = r.stop + 1; k < d; ++k) row[k] = row[k] / v / w;
        row[n] = right / w;
        row[r.j] = w / w;
    } else {
        // w is exactly 1, so w / w would be 1 again: storing w is that
        // division, and every other division by it is skipped.
        for (std::int32_t k = r.stop + 1; k < d; ++k) row[k] = row[k] / v;
        row[n] = right;
        row[r.j] = w;
    }
    row[d] = 0.0;
}

// Pass d when it does not subtract (v == 0): the division by w alone.
void dividePass(const Substitution& s, SignedRow& r, std::int32_t d, double w) {
    const std::int32_t n = s.matrix->unknownCount;
    double* row = r.row;
    r.flip = r.flip != std::signbit(w);
    if (w == 1.0) return;
    r.divisors[r.count++] = w;
    for (std::int32_t k = r.stop + 1; k < d; ++k) row[k] = row[k] / w;
    row[n] = row[n] / w;
    row[r.j] = w / w;
}

}  // namespace

void substituteRowWithSigns(Substitution& s, std::int32_t j) {
    const std::int32_t n = s.matrix->unknownCount;
    SignedRow r;
    r.j = j;
    r.row = s.matrix->rows[j];
    r.own = s.signs.rows[j];
    r.words = signWords(j);
    if (!readRowSigns(r.row, r.own, j)) {
        substituteWholeRow(s, j, n - 1);
        return;
    }
    for (std::int32_t top = n - 1; top > j; top = r.stop) {
        r.stop = top - passesPerSweep > j ? top - passesPerSweep : j;
        for (std::int32_t d = top; d > r.stop; --d) {
            const double v = r.row[d];
            const double w = v != 0.0 ? r.row[j] / v : r.row[j];
            if (goesWhole(s, d, v, w)) {
                // Every entry through exactly the passes before this one.
                giveOwedDivisions(s, r);
                writeFlippedSigns(r);
                substituteWholeRow(s, j, d);
                return;
            }
            if (v != 0.0) {
                subtractPass(s, r, d, v, w);
            } else {
                dividePass(s, r, d, w);
            }
        }
        giveOwedDivisions(s, r);
    }
    writeFlippedSigns(r);
    s.answers[j] = r.row[n];
    s.negativeZeros[j] = anySignSet(r.own, r.words) ? 1 : 0;
    setRowState(s, j, FinalWithSigns);
}
