#include "solver/fast_back_substitution.h"

#include "solver/row_kernels.h"
#include "solver/zero_signs.h"
#include "workers/wait.h"
#include "workers/worker_team.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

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
// - Pass d divides the entries j+1 to d-1 of row j, and its divisor v is
//   row[d] as the passes before it leave it. So the passes go in sweeps of
//   up to eight, from pass `top` down to stop+1: the entries stop+1 to
//   top-1, each a divisor later in the sweep, go through each pass as it
//   comes, and the entries j+1 to stop, which every pass of the sweep
//   divides and none reads, get all the sweep's divisions (v and w of each
//   pass, in order) in one walk at its end, so the row is read and written
//   once a sweep rather than once a pass.
// - A zero keeps being a zero of some sign as long as no pass divides by
//   zero or NaN. A pass whose w is zero or NaN (or whose v is NaN) would turn
//   the zeros into NaN, and so would subtracting a row whose zeros already
//   turned: from such a pass on the row is worked whole, as the literal form
//   does, with its zeros' signs written in first, and with the entries j+1
//   to stop given the divisions the sweep owes them from its passes before
//   that one, so that every entry has had exactly the passes before it. So
//   every value in column n, and every entry on and left of the diagonal,
//   ends as the literal form leaves it.
// The rows do not depend on each other except through the final rows below
// them, so each row is worked through all its passes at once, from the
// bottom row up; its entries see the same operations in the same order. A
// final row has its zeros written into its buffer at once, so a row worked
// whole can subtract it. The members of a team take the rows in that order,
// one at a time, and a row waits before each pass until the row it
// subtracts is final; which member works a row changes nothing in it.

namespace {

// Passes whose divisions of the entries below their divisors are gathered
// into one walk over those entries.
constexpr std::int32_t passesPerSweep = 8;

// What a row is: still to be worked, or final with the signs of its zeros
// in the bits (and in its buffer), or final after being worked whole (its
// buffer alone tells its values).
enum RowState : std::int32_t { Pending = 0, FinalWithSigns = 1, FinalWhole = 2 };

struct Substitution {
    AugmentedMatrix* matrix = nullptr;
    ZeroSigns signs;                  // empty when the memory could not be had
    std::atomic<std::int32_t>* states = nullptr;  // one RowState per row
    // Column n of each row final with signs, side by side: a pass reads the
    // answer of the row it subtracts from here, one line for eight rows,
    // rather than from that row's own buffer, a cache miss a pass.
    double* answers = nullptr;
    // For each row final with signs, whether any of its zeros is -0. Most
    // are all +0 (forward elimination makes +0), and subtracting those
    // changes no sign, only the pending flip.
    std::uint8_t* negativeZeros = nullptr;
    std::atomic<std::int32_t> nextRow{0};
};

bool anyBitSet(const std::uint64_t* bits, std::int32_t words) {
    std::uint64_t any = 0;
    for (std::int32_t k = 0; k < words; ++k) any |= bits[k];
    return any != 0;
}

void setState(Substitution& s, std::int32_t row, RowState state) {
    if (s.states != nullptr) announce(s.states[row], state);
}

// The state of row d once it is final: waits while another member works it.
// Without states the rows are worked one after the other, and whole.
RowState finalState(Substitution& s, std::int32_t d) {
    if (s.states == nullptr) return FinalWhole;
    return static_cast<RowState>(awaitChange(s.states[d], Pending));
}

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
            finalState(s, d);
            const EliminationStep step{v, rows[d]};
            kernels.eliminate(row, 0, n + 1, &step, 1);
        }
        const double w = row[j];
        if (w != 1.0) kernels.divide(row, 0, n + 1, w);
    }
    setState(s, j, FinalWhole);
}

bool dividesZerosIntoNaN(double divisor) { return divisor == 0.0 || std::isnan(divisor); }

// Settles a pending flip into the bits and writes the zeros into the row.
void writeFlippedSigns(double* row, std::uint64_t* bits, std::int32_t words, bool flip, std::int32_t count) {
    if (flip) {
        for (std::int32_t k = 0; k < words; ++k) bits[k] = ~bits[k];
    }
    writeRowSigns(row, bits, count);
}

// Row j through all its passes, with the signs of its zeros as bits for as
// long as they stay zeros, in sweeps of up to passesPerSweep passes.
void substituteRow(Substitution& s, std::int32_t j) {
    const std::int32_t n = s.matrix->unknownCount;
    double** rows = s.matrix->rows;
    double* row = rows[j];
    if (!readRowSigns(row, s.signs.rows[j], j)) {
        substituteWholeRow(s, j, n - 1);
        return;
    }
    const RowKernels& kernels = rowKernels();
    std::uint64_t* own = s.signs.rows[j];
    const std::int32_t words = signWords(j);
    // The divisions turn every zero's sign by the divisor's; that waits in
    // `flip` until the zeros are next subtracted from or written.
    bool flip = false;
    for (std::int32_t top = n - 1; top > j;) {
        const std::int32_t stop = top - passesPerSweep > j ? top - passesPerSweep : j;
        // The divisions of the sweep's passes so far, in order, still owed
        // to the entries [j + 1, stop].
        double divisors[2 * passesPerSweep];
        std::int32_t count = 0;
        for (std::int32_t d = top; d > stop; --d) {
            const double v = row[d];
            const double w = v != 0.0 ? row[j] / v : row[j];
            if (std::isnan(v) || dividesZerosIntoNaN(w) || (v != 0.0 && finalState(s, d) == FinalWhole)) {
                // Every entry through exactly the passes before this one.
                if (count > 0) kernels.divideBySequence(row, j + 1, stop + 1, divisors, count);
                writeFlippedSigns(row, own, words, flip, j);
                substituteWholeRow(s, j, d);
                return;
            }
            if (v != 0.0) {
                // Row j / v - row d, then / w: the zeros left of j.
                if (s.negativeZeros[d] != 0) {
                    const std::uint64_t mask = flip != std::signbit(v) ? ~std::uint64_t{0} : 0;
                    const std::uint64_t* subtracted = s.signs.rows[d];
                    for (std::int32_t k = 0; k < words; ++k) own[k] = (own[k] ^ mask) & ~subtracted[k];
                    flip = std::signbit(w);
                } else {
                    flip = (flip != std::signbit(v)) != std::signbit(w);
                }
                const double right = row[n] / v - s.answers[d];
                divisors[count++] = v;
                if (w != 1.0) {
                    divisors[count++] = w;
                    for (std::int32_t k = stop + 1; k < d; ++k) row[k] = row[k] / v / w;
                    row[n] = right / w;
                    row[j] = w / w;
                } else {
                    // w is exactly 1, so w / w would be 1 again: storing w is
                    // that division, and every other division by it is skipped.
                    for (std::int32_t k = stop + 1; k < d; ++k) row[k] = row[k] / v;
                    row[n] = right;
                    row[j] = w;
                }
                row[d] = 0.0;
            } else {
                flip = flip != std::signbit(w);
                if (w != 1.0) {
                    divisors[count++] = w;
                    for (std::int32_t k = stop + 1; k < d; ++k) row[k] = row[k] / w;
                    row[n] = row[n] / w;
                    row[j] = w / w;
                }
            }
        }
        if (count > 0) kernels.divideBySequence(row, j + 1, stop + 1, divisors, count);
        top = stop;
    }
    writeFlippedSigns(row, own, words, flip, j);
    s.answers[j] = row[n];
    s.negativeZeros[j] = anyBitSet(own, words) ? 1 : 0;
    setState(s, j, FinalWithSigns);
}

// Takes rows from the bottom up until none is left.
void substituteRows(void* context, std::int32_t, std::int32_t) {
    Substitution& s = *static_cast<Substitution*>(context);
    for (;;) {
        const std::int32_t j = s.nextRow.fetch_sub(1, std::memory_order_relaxed);
        if (j < 0) return;
        substituteRow(s, j);
    }
}

}  // namespace

SolveStatus fastBackSubstitute(AugmentedMatrix& matrix, const SolveSettings& settings) {
    const std::int32_t n = matrix.unknownCount;
    double* last = matrix.rows[n - 1];
    if (last[n - 1] == 0.0) return SolveStatus::ZeroLastPivot;
    const double p = last[n - 1];
    last[n] = last[n] / p;
    last[n - 1] = p / p;
    if (n == 1) return SolveStatus::Ok;

    // Without memory for the bits and the rows' states, every row is worked
    // whole, one after the other.
    Substitution s;
    s.matrix = &matrix;
    const auto rowCount = static_cast<std::size_t>(n);
    s.states = static_cast<std::atomic<std::int32_t>*>(std::malloc(rowCount * sizeof(std::atomic<std::int32_t>)));
    s.negativeZeros = static_cast<std::uint8_t*>(std::malloc(rowCount));
    s.answers = static_cast<double*>(std::malloc(rowCount * sizeof(double)));
    if (s.states == nullptr || s.negativeZeros == nullptr || s.answers == nullptr || !allocateSigns(s.signs, n)) {
        std::free(s.states);
        std::free(s.negativeZeros);
        std::free(s.answers);
        s.states = nullptr;
        for (std::int32_t j = n - 2; j >= 0; --j) substituteWholeRow(s, j, n - 1);
        return SolveStatus::Ok;
    }
    // The last row is final as it stands; its zeros are whatever forward
    // elimination left, bits only if they are zeros.
    for (std::size_t r = 0; r < rowCount; ++r) new (&s.states[r]) std::atomic<std::int32_t>(Pending);
    s.states[n - 1].store(readRowSigns(last, s.signs.rows[n - 1], n - 1) ? FinalWithSigns : FinalWhole,
                          std::memory_order_relaxed);
    s.answers[n - 1] = last[n];
    s.negativeZeros[n - 1] = anyBitSet(s.signs.rows[n - 1], signWords(n - 1)) ? 1 : 0;
    s.nextRow.store(n - 2, std::memory_order_relaxed);
    WorkerTeam team;
    startTeam(team, teamSizeFor(n, settings));
    runTeam(team, substituteRows, &s, n - 1);
    stopTeam(team);
    releaseSigns(s.signs);
    std::free(s.states);
    std::free(s.negativeZeros);
    std::free(s.answers);
    return SolveStatus::Ok;
}
