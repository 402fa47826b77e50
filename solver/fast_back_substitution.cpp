// The fast back substitution: its outline, and the team that works the rows.

#include "solver/fast_back_substitution.h"

#include "solver/fast_back/row_schedule.h"
#include "solver/fast_back/row_work.h"
#include "solver/fast_back/substitution.h"
#include "solver/kernels/kernel_registry.h"
#include "workers/worker_team.h"

#include <atomic>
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
// them, so each row is worked through all its passes on its own, the rows
// taken from the bottom up; its entries see the same operations in the same
// order. A final row has its zeros written into its buffer at once, so a row
// worked whole can subtract it. A row's pass waits until the row it
// subtracts is final, and the members of a team keep several rows in hand,
// so that one goes on while another waits, and two that can go on take
// their passes by turns (row_schedule.h); which member works a row, and how
// often it is left and taken up, changes nothing in it (row_work.h).
// substitution.h holds what the rows share.

std::size_t fastBackSubstitutionBytes(std::int32_t n, const SolveSettings& settings) {
    if (n < 2) return 0;
    return substitutionBytes(n) + teamBytes(teamSizeFor(n, settings));
}

SolveStatus fastBackSubstitute(AugmentedMatrix& matrix, const SolveSettings& settings) {
    const std::int32_t n = matrix.unknownCount;
    double* last = matrix.rows[n - 1];
    if (last[n - 1] == 0.0) return SolveStatus::ZeroLastPivot;
    const double p = last[n - 1];
    last[n] = last[n] / p;
    last[n - 1] = p / p;
    if (n == 1) return SolveStatus::Ok;

    Substitution substitution;
    if (!openSubstitution(substitution, matrix, kernelsFor(settings.kernels))) {
        // Without memory for the bits and the rows' states, every row is
        // worked whole, one after the other.
        for (std::int32_t j = n - 2; j >= 0; --j) {
            RowWork work;
            startWholeRow(j, work, n - 1);
            std::int32_t blockedOn = 0;
            while (advanceWholeRow(substitution, work, blockedOn) != RowStep::Finished) {
            }
        }
        return SolveStatus::Ok;
    }
    WorkerTeam team;
    startTeam(team, teamSizeFor(n, settings));
    runTeam(team, substituteRows, &substitution, n - 1);
    stopTeam(team);
    closeSubstitution(substitution);
    return SolveStatus::Ok;
}
