// A back-substitution row worked with the signs of its zeros as bits.

#include "solver/fast_back/row_work.h"

#include <cmath>

// A row with the signs of its zeros as bits: of row j only column n (the
// answer), column j (each pass divides by it) and the columns j+1 to d-1
// (the divisors v of the passes to come) are ever read again, and the
// zeros left of j only turn their signs.

namespace {

bool dividesZerosIntoNaN(double divisor) { return divisor == 0.0 || std::isnan(divisor); }

// The sweep from pass `top` down, with no division owed yet.
void startSweep(RowWork& work, std::int32_t top) {
    work.top = top;
    work.stop = top - passesPerSweep > work.j ? top - passesPerSweep : work.j;
    work.pass = top;
    work.count = 0;
}

// The divisions the sweep owes the entries below its divisors, in one walk.
void giveOwedDivisions(const Substitution& substitution, RowWork& work) {
    if (work.count > 0) {
        substitution.kernels->divideBySequence(work.row, work.j + 1, work.stop + 1, work.divisors, work.count);
    }
    work.count = 0;
}

// Settles the pending flip into the bits and writes the zeros into the row.
void writeFlippedSigns(RowWork& work) {
    if (work.flip) {
        for (std::int32_t k = 0; k < work.words; ++k) work.own[k] = ~work.own[k];
    }
    work.flip = false;
    writeRowSigns(work.row, work.own, work.j);
}

// From pass d on the row goes whole: every entry first through exactly the
// passes before this one, and the zeros' signs into the row.
void turnWhole(Substitution& substitution, RowWork& work, std::int32_t d) {
    giveOwedDivisions(substitution, work);
    writeFlippedSigns(work);
    startWholeRow(work.j, work, d);
}

// Pass d when it subtracts (v != 0): row j / v - row d, then / w. Left of j
// the zeros' signs; right of j only what can be read again: the entries up
// to d - 1 (later divisors), column n and column j.
void subtractPass(const Substitution& substitution, RowWork& work, std::int32_t d, double v, double w) {
    const std::int32_t n = substitution.matrix->unknownCount;
    double* row = work.row;
    if (substitution.negativeZeros[d] != 0) {
        const std::uint64_t mask = work.flip != std::signbit(v) ? ~std::uint64_t{0} : 0;
        const std::uint64_t* subtracted = substitution.signs.rows[d];
        for (std::int32_t k = 0; k < work.words; ++k) work.own[k] = (work.own[k] ^ mask) & ~subtracted[k];
        work.flip = std::signbit(w);
    } else {
        work.flip = (work.flip != std::signbit(v)) != std::signbit(w);
    }
    const double right = row[n] / v - substitution.answers[d];
    work.divisors[work.count++] = v;
    if (w != 1.0) {
        work.divisors[work.count++] = w;
        for (std::int32_t k = work.stop + 1; k < d; ++k) row[k] = row[k] / v / w;
        row[n] = right / w;
        row[work.j] = w / w;
    } else {
        // w is exactly 1, so w / w would be 1 again: storing w is that
        // division, and every other division by it is skipped.
        for (std::int32_t k = work.stop + 1; k < d; ++k) row[k] = row[k] / v;
        row[n] = right;
        row[work.j] = w;
    }
    row[d] = 0.0;
}

// Pass d when it does not subtract (v == 0): the division by w alone.
void dividePass(const Substitution& substitution, RowWork& work, std::int32_t d, double w) {
    const std::int32_t n = substitution.matrix->unknownCount;
    double* row = work.row;
    work.flip = work.flip != std::signbit(w);
    if (w == 1.0) return;
    work.divisors[work.count++] = w;
    for (std::int32_t k = work.stop + 1; k < d; ++k) row[k] = row[k] / w;
    row[n] = row[n] / w;
    row[work.j] = w / w;
}

// What a row's next pass in its sweep came to.
enum class Pass {
    Done,      // the pass is done; the next one may follow
    SweepEnd,  // the sweep's passes are all done
    Blocked,   // it subtracts a row that is not final yet (blockedOn); nothing of it is done
    Whole,     // the row has turned whole at this pass, which it goes on from
};

Pass nextPass(Substitution& substitution, RowWork& work, std::int32_t& blockedOn) {
    if (work.pass <= work.stop) return Pass::SweepEnd;
    const std::int32_t d = work.pass;
    const double v = work.row[d];
    const double w = v != 0.0 ? work.row[work.j] / v : work.row[work.j];
    if (std::isnan(v) || dividesZerosIntoNaN(w)) {
        turnWhole(substitution, work, d);
        return Pass::Whole;
    }
    if (v == 0.0) {
        dividePass(substitution, work, d, w);
    } else {
        const RowState subtracted = rowState(substitution, d);
        if (subtracted == RowState::Pending) {
            blockedOn = d;
            return Pass::Blocked;
        }
        if (subtracted == RowState::FinalWhole) {
            turnWhole(substitution, work, d);
            return Pass::Whole;
        }
        subtractPass(substitution, work, d, v, w);
    }
    --work.pass;
    return Pass::Done;
}

// Where the passes stopped: at a sweep's end the owed divisions, and the
// next sweep or the row final.
RowStep afterPasses(Substitution& substitution, RowWork& work, Pass stopped) {
    if (stopped == Pass::Blocked) return RowStep::Blocked;
    if (stopped == Pass::Whole) return RowStep::Paused;
    giveOwedDivisions(substitution, work);
    if (work.stop > work.j) {
        startSweep(work, work.stop);
        return RowStep::Paused;
    }
    const std::int32_t n = substitution.matrix->unknownCount;
    writeFlippedSigns(work);
    substitution.answers[work.j] = work.row[n];
    substitution.negativeZeros[work.j] = anySignSet(work.own, work.words) ? 1 : 0;
    setRowState(substitution, work.j, RowState::FinalWithSigns);
    return RowStep::Finished;
}

}  // namespace

bool startRowWithSigns(Substitution& substitution, std::int32_t j, RowWork& work) {
    work.j = j;
    work.row = substitution.matrix->rows[j];
    work.whole = false;
    work.own = substitution.signs.rows[j];
    work.words = signWords(j);
    work.flip = false;
    if (!readRowSigns(work.row, work.own, j)) return false;
    startSweep(work, substitution.matrix->unknownCount - 1);
    return true;
}

RowStep advanceRowWithSigns(Substitution& substitution, RowWork& work, std::int32_t& blockedOn) {
    Pass stopped = Pass::Done;
    while (stopped == Pass::Done) stopped = nextPass(substitution, work, blockedOn);
    return afterPasses(substitution, work, stopped);
}

// A pass of one row, then a pass of the other: each pass waits some two
// divisions' latency for the one before it in its row (its divisor is the
// entry that pass divided last), which the other row's pass fills.
void advanceRowsWithSigns(Substitution& substitution, RowWork* work[2], std::int32_t* blockedOn[2], RowStep step[2]) {
    Pass stopped[2] = {Pass::Done, Pass::Done};
    while (stopped[0] == Pass::Done || stopped[1] == Pass::Done) {
        for (std::int32_t r = 0; r < 2; ++r) {
            if (stopped[r] == Pass::Done) stopped[r] = nextPass(substitution, *work[r], *blockedOn[r]);
        }
    }
    for (std::int32_t r = 0; r < 2; ++r) step[r] = afterPasses(substitution, *work[r], stopped[r]);
}
