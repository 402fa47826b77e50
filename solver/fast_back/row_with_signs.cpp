#include "solver/fast_back/row_work.h"

#include <cmath>

// A row with the signs of its zeros as bits: of row j only column n (the
// answer), column j (each pass divides by it) and the columns j+1 to d-1
// (the divisors v of the passes to come) are ever read again, and the
// zeros left of j only turn their signs.

namespace {

bool dividesZerosIntoNaN(double divisor) { return divisor == 0.0 || std::isnan(divisor); }

// The sweep from pass `top` down, with no division owed yet.
void startSweep(RowWork& r, std::int32_t top) {
    r.top = top;
    r.stop = top - passesPerSweep > r.j ? top - passesPerSweep : r.j;
    r.pass = top;
    r.count = 0;
}

// The divisions the sweep owes the entries below its divisors, in one walk.
void giveOwedDivisions(const Substitution& s, RowWork& r) {
    if (r.count > 0) s.kernels->divideBySequence(r.row, r.j + 1, r.stop + 1, r.divisors, r.count);
    r.count = 0;
}

// Settles the pending flip into the bits and writes the zeros into the row.
void writeFlippedSigns(RowWork& r) {
    if (r.flip) {
        for (std::int32_t k = 0; k < r.words; ++k) r.own[k] = ~r.own[k];
    }
    r.flip = false;
    writeRowSigns(r.row, r.own, r.j);
}

// From pass d on the row goes whole: every entry first through exactly the
// passes before this one, and the zeros' signs into the row.
void turnWhole(Substitution& s, RowWork& r, std::int32_t d) {
    giveOwedDivisions(s, r);
    writeFlippedSigns(r);
    startWholeRow(s, r.j, r, d);
}

// Pass d when it subtracts (v != 0): row j / v - row d, then / w. Left of j
// the zeros' signs; right of j only what can be read again: the entries up
// to d - 1 (later divisors), column n and column j.
void subtractPass(const Substitution& s, RowWork& r, std::int32_t d, double v, double w) {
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
void dividePass(const Substitution& s, RowWork& r, std::int32_t d, double w) {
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

bool startRowWithSigns(Substitution& s, std::int32_t j, RowWork& r) {
    r.j = j;
    r.row = s.matrix->rows[j];
    r.whole = false;
    r.own = s.signs.rows[j];
    r.words = signWords(j);
    r.flip = false;
    if (!readRowSigns(r.row, r.own, j)) return false;
    startSweep(r, s.matrix->unknownCount - 1);
    return true;
}

RowStep advanceRowWithSigns(Substitution& s, RowWork& r, std::int32_t& blockedOn) {
    const std::int32_t n = s.matrix->unknownCount;
    for (; r.pass > r.stop; --r.pass) {
        const std::int32_t d = r.pass;
        const double v = r.row[d];
        const double w = v != 0.0 ? r.row[r.j] / v : r.row[r.j];
        if (std::isnan(v) || dividesZerosIntoNaN(w)) {
            turnWhole(s, r, d);
            return RowStep::Paused;
        }
        if (v == 0.0) {
            dividePass(s, r, d, w);
            continue;
        }
        const RowState subtracted = rowState(s, d);
        if (subtracted == Pending) {
            blockedOn = d;
            return RowStep::Blocked;
        }
        if (subtracted == FinalWhole) {
            turnWhole(s, r, d);
            return RowStep::Paused;
        }
        subtractPass(s, r, d, v, w);
    }
    giveOwedDivisions(s, r);
    if (r.stop > r.j) {
        startSweep(r, r.stop);
        return RowStep::Paused;
    }
    writeFlippedSigns(r);
    s.answers[r.j] = r.row[n];
    s.negativeZeros[r.j] = anySignSet(r.own, r.words) ? 1 : 0;
    setRowState(s, r.j, FinalWithSigns);
    return RowStep::Finished;
}
