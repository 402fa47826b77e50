#include "solver/fast_forward_elimination.h"

#include "solver/row_kernels.h"
#include "workers/row_blocks.h"
#include "workers/shares.h"
#include "workers/wait.h"
#include "workers/worker_team.h"
#include "solver/zero_signs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// What the literal form does, and what of it is kept:
// - At pivot i each row j below with q = row_j[i] != 0 becomes
//   row_j / q - row_i / p. Only the columns right of i are computed, each
//   entry x as x / q - y, the same two roundings in the same order.
// - The pivot row is divided by p once; every later division is by
//   p / p = 1 and changes nothing, so it is left out. That holds for every
//   finite non-zero p.
// - The entries left of the pivot column are zeros. There the literal form
//   divides by q / q = 1 and subtracts the pivot row's zeros, which changes
//   only their signs: those are kept as bits (zero_signs.h), a machine word
//   of 64 entries at a time, and written into the rows when the phase ends.
//   Column i itself becomes q / q - 1 = +0.
// - All rotations of one pivot bring the first row with a non-zero entry in
//   the pivot column to the top, the rows below keeping their cyclic order:
//   one rotation of the row table (and of the bits' table).
// - Only a pivot or a q that is infinite or NaN breaks these shortcuts: q / q
//   and p / p are then NaN, the divisions by them do change the rows, and the
//   entries left of the pivot column turn NaN. From such a pivot on the rows
//   are worked whole, as the literal form works them, after the zeros' signs
//   have been written in. So every entry ends as the literal form leaves it.
//
// Blocking: several pivots are taken together. Their own columns are worked
// at once for every row below (a narrow panel, which decides the rotations
// and keeps each row's divisor q in the row itself, in the pivot column),
// and the columns right of the panel afterwards, each row in one pass that
// applies the panel's pivots in order. Each entry sees the same operations
// in the same order as pivot by pivot; the rows just stream through memory
// once per panel instead of once per pivot.
// Usually a panel's own columns need no pivot-by-pivot pass either: when
// each pivot is the row already in its place, finite, and used by some row
// below, and no q is infinite or NaN, the rows below can each go through all
// the panel's steps on their own, with no wait between pivots. That is
// tried first, with each row's panel columns kept aside; when it turns out
// otherwise, the columns are put back and the panel goes pivot by pivot.

namespace {

constexpr std::int32_t panelWidth = 64;
// One bit for each pivot of a panel.
using PanelBits = std::uint64_t;
static_assert(panelWidth <= 64);

struct Panel {
    std::int32_t first = 0;       // the panel's first pivot
    std::int32_t end = 0;         // one past the last pivot worked so far
    std::int32_t columnsEnd = 0;  // the panel's columns are [first, columnsEnd)
    double pivot[panelWidth] = {};     // each pivot before its row was divided
    bool divided[panelWidth] = {};     // whether its row was divided at all
};

// The signs of row j's zeros left of the panel's pivots after the panel's
// steps [first, last). Left of the panel every step that eliminates the row
// (q != 0) subtracts its pivot row's zeros: a -0 stays only where that zero
// is +0, so the bits lose the pivot row's bits (allSteps, when given, is the
// union of the pivot rows' bits for a row that every step eliminates). Each
// panel column c becomes +0 where the row is eliminated at c, keeps its own
// zero where not, and loses the bits of the later steps' pivot rows.
void updateSigns(ZeroSigns& signs, double* const* rows, const Panel& panel, std::int32_t j, std::int32_t last,
                 const std::uint64_t* allSteps) {
    std::uint64_t* own = signs.rows[j];
    const double* row = rows[j];
    // Words of the columns left of the panel; the bits of the panel's columns
    // in the last of them are set afresh below, and those further right are
    // not read before their own pivots set them.
    const std::int32_t words = signWords(panel.first);
    if (allSteps != nullptr) {
        for (std::int32_t w = 0; w < words; ++w) own[w] &= ~allSteps[w];
    } else {
        for (std::int32_t s = panel.first; s < last; ++s) {
            if (row[s] == 0.0) continue;
            const std::uint64_t* pivotBits = signs.rows[s];
            for (std::int32_t w = 0; w < words; ++w) own[w] &= ~pivotBits[w];
        }
    }
    for (std::int32_t c = panel.first; c < last; ++c) {
        bool negative = row[c] == 0.0 && std::signbit(row[c]);
        for (std::int32_t s = c + 1; s < last && negative; ++s) {
            if (row[s] != 0.0) negative = !signBit(signs.rows[s], c);
        }
        setSignBit(own, c, negative);
    }
}

// The panel's columns of rows [from, to) back as `saved` holds them.
void restorePanelColumns(double* const* rows, const Panel& panel, const double* saved, std::int32_t from,
                         std::int32_t to) {
    const std::int32_t width = panel.columnsEnd - panel.first;
    for (std::int32_t j = from; j < to; ++j) {
        std::memcpy(rows[j] + panel.first, saved + static_cast<std::size_t>(j - panel.first) * panelWidth,
                    static_cast<std::size_t>(width) * sizeof(double));
    }
}

// Row j through the steps of pivot rows [panel.first, last) in the panel's
// columns, after keeping those columns in `saved`: each step whose q is not
// zero. Sets the bit of each such step in `used`; stops before a step whose
// q is infinite or NaN and returns its pivot, or returns last.
// The columns go in blocks of sixteen: a block first takes every step of the
// pivots left of it in one kernel call, then the steps of its own pivots
// among its own columns, so each entry still sees its steps in order, and a
// row costs a few calls rather than one for each pivot.
std::int32_t eliminateInPanelColumns(double* const* rows, const Panel& panel, std::int32_t j, std::int32_t last,
                                     double* saved, PanelBits& used) {
    constexpr std::int32_t blockColumns = 16;
    double* row = rows[j];
    const std::int32_t end = panel.columnsEnd;
    std::memcpy(saved + static_cast<std::size_t>(j - panel.first) * panelWidth, row + panel.first,
                static_cast<std::size_t>(end - panel.first) * sizeof(double));
    const RowKernels& kernels = rowKernels();
    EliminationStep steps[panelWidth];
    std::int32_t count = 0;
    for (std::int32_t block = panel.first; block < end; block += blockColumns) {
        const std::int32_t blockEnd = block + blockColumns < end ? block + blockColumns : end;
        if (count > 0) kernels.eliminate(row, block, blockEnd, steps, count);
        const std::int32_t pivotsEnd = blockEnd < last ? blockEnd : last;
        for (std::int32_t s = block; s < pivotsEnd; ++s) {
            const double q = row[s];
            if (q == 0.0) continue;
            if (!std::isfinite(q)) return s;
            used |= PanelBits{1} << (s - panel.first);
            const double* pivotRow = rows[s];
            for (std::int32_t k = s + 1; k < blockEnd; ++k) row[k] = row[k] / q - pivotRow[k];
            steps[count++] = EliminationStep{q, pivotRow};
        }
    }
    return last;
}

// The pivot rows of a panel tried at once, in its columns: each one in
// turn through the steps of those above it, then divided by its pivot, as
// pivot by pivot would, where its pivot is the row already in its place.
// Sets the steps used in `used`. False, with those rows' panel columns put
// back, where a pivot is zero (a rotation is needed), infinite or NaN, or a
// q is.
bool eliminatePivotRowsAtOnce(double* const* rows, Panel& panel, double* saved, PanelBits& used) {
    for (std::int32_t i = panel.first; i < panel.columnsEnd; ++i) {
        const bool usual = eliminateInPanelColumns(rows, panel, i, i, saved, used) == i;
        double* pivotRow = rows[i];
        const double p = pivotRow[i];
        if (!usual || p == 0.0 || !std::isfinite(p)) {
            restorePanelColumns(rows, panel, saved, panel.first, i + 1);
            return false;
        }
        panel.pivot[i - panel.first] = p;
        for (std::int32_t k = i + 1; k < panel.columnsEnd; ++k) pivotRow[k] = pivotRow[k] / p;
        pivotRow[i] = p / p;
    }
    return true;
}

// Whether a panel tried at once holds: every step was used by some row
// below its pivot, and no q was infinite or NaN. Then the panel is marked
// as worked; otherwise every row's panel columns are put back.
bool acceptPanelAtOnce(double* const* rows, std::int32_t n, Panel& panel, const double* saved, PanelBits used,
                       bool unusual) {
    const std::int32_t width = panel.columnsEnd - panel.first;
    const PanelBits all = width == panelWidth ? ~PanelBits{0} : (PanelBits{1} << width) - 1;
    if (unusual || used != all) {
        restorePanelColumns(rows, panel, saved, panel.first, n);
        return false;
    }
    for (std::int32_t slot = 0; slot < width; ++slot) panel.divided[slot] = true;
    panel.end = panel.columnsEnd;
    return true;
}

// The next panel, tried at once while the rows below this one are being
// finished: its pivot rows as soon as they are final for this panel, then
// each row below them as soon as it is, so that no member waits for a
// panel's own columns between two panels. The first panel is tried the same
// way before the first pass (tryFirstPanel).
struct Lookahead {
    enum State : std::int32_t { Pending, Ready, Failed };
    Panel panel;
    double* saved = nullptr;
    std::atomic<std::int32_t> pivotRowsLeft{0};  // its pivot rows not yet final for this panel
    std::atomic<std::int32_t> pivots{Pending};   // Ready: its pivot rows are done; Failed: put back
    PanelBits usedByPivots = 0;                  // the steps its pivot rows used, set before Ready
    std::atomic<PanelBits> used{0};              // the steps the rows below used
    std::atomic<bool> unusual{false};            // a q below was infinite or NaN
};

// Sets `ahead` up for the panel whose first pivot is `first`.
void startLookahead(Lookahead& ahead, std::int32_t first, std::int32_t n, double* saved) {
    ahead.panel = Panel{};
    ahead.panel.first = first;
    ahead.panel.end = first;
    ahead.panel.columnsEnd = std::min(first + panelWidth, n - 1);
    ahead.saved = saved;
    ahead.pivotRowsLeft.store(ahead.panel.columnsEnd - ahead.panel.first, std::memory_order_relaxed);
    ahead.pivots.store(Lookahead::Pending, std::memory_order_relaxed);
    ahead.usedByPivots = 0;
    ahead.used.store(0, std::memory_order_relaxed);
    ahead.unusual.store(false, std::memory_order_relaxed);
}

// `ahead`, set up for the panel after `panel`; nullptr when there is none
// or no room to keep the columns.
Lookahead* lookaheadAfter(Lookahead& ahead, const Panel& panel, std::int32_t n, double* saved) {
    if (saved == nullptr || panel.end != panel.columnsEnd || panel.columnsEnd > n - 2) return nullptr;
    startLookahead(ahead, panel.columnsEnd, n, saved);
    return &ahead;
}

// Rows [from, to) below the lookahead's pivot rows, through its steps in its
// columns; the steps used and whether a q was unusual are gathered in
// `used` and `unusual`.
void eliminateRowsAhead(double* const* rows, Lookahead& ahead, std::int32_t from, std::int32_t to, PanelBits& used,
                        bool& unusual) {
    const std::int32_t end = ahead.panel.columnsEnd;
    for (std::int32_t j = from; j < to; ++j) {
        unusual = eliminateInPanelColumns(rows, ahead.panel, j, end, ahead.saved, used) != end || unusual;
    }
}

// What one member gathered, for the panel's acceptance.
void publishRowsAhead(Lookahead& ahead, PanelBits used, bool unusual) {
    ahead.used.fetch_or(used, std::memory_order_relaxed);
    if (unusual) ahead.unusual.store(true, std::memory_order_relaxed);
}

// What the members of a team share while a panel is finished or a pivot is
// worked in the panel's columns.
struct PanelWork {
    AugmentedMatrix* matrix = nullptr;
    ZeroSigns* signs = nullptr;
    const Panel* panel = nullptr;
    std::int32_t dividedCount = 0;            // the panel's pivots whose rows were divided
    const std::uint64_t* allSteps = nullptr;  // the union of their pivot rows' bits
    std::int32_t pivot = 0;                   // the pivot being worked in the panel's columns
    // A bit for each final pivot row that is free of tiny values right of
    // the panel, checked once rather than by the kernels for every row below.
    std::atomic<PanelBits> clearRows{~PanelBits{0}};
    RowBlocks blocks;                  // the rows below, for the members to take
    Lookahead* ahead = nullptr;        // the next panel, when it is tried at once meanwhile
};

// Gathers row j's steps for the panel's pivots [first, last): one for each
// pivot whose column holds a non-zero q in the row. Bit s - first of
// clearRows says that pivot row s is free of tiny values right of the panel.
std::int32_t gatherSteps(double* const* rows, std::int32_t j, std::int32_t first, std::int32_t last,
                         EliminationStep* steps, PanelBits clearRows) {
    const double* row = rows[j];
    std::int32_t count = 0;
    for (std::int32_t s = first; s < last; ++s) {
        if (row[s] != 0.0) steps[count++] = EliminationStep{row[s], rows[s], ((clearRows >> (s - first)) & 1u) != 0};
    }
    return count;
}

// The pivot rows' columns right of the panel, in order of the pivots, each
// one eliminated by the pivot rows above it and then divided by its pivot;
// a share of the columns on each member (the columns do not depend on each
// other), which also checks its share of each row for tiny values.
void finishPivotRows(void* context, std::int32_t member, std::int32_t members) {
    PanelWork& work = *static_cast<PanelWork*>(context);
    const Panel& panel = *work.panel;
    const std::int32_t n = work.matrix->unknownCount;
    double** rows = work.matrix->rows;
    const RowKernels& kernels = rowKernels();
    std::int32_t first = 0;
    std::int32_t last = 0;
    shareOfRange(panel.columnsEnd, n + 1, member, members, first, last);
    EliminationStep steps[panelWidth];
    PanelBits clearRows = 0;
    for (std::int32_t t = panel.first; t < panel.end; ++t) {
        const std::int32_t count = gatherSteps(rows, t, panel.first, t, steps, 0);
        if (panel.divided[t - panel.first]) {
            kernels.eliminateThenDivide(rows[t], first, last, steps, count, panel.pivot[t - panel.first]);
        } else if (count > 0) {
            kernels.eliminate(rows[t], first, last, steps, count);
        }
        if (clearOfTinyValues(rows[t], first, last)) clearRows |= PanelBits{1} << (t - panel.first);
    }
    work.clearRows.fetch_and(clearRows, std::memory_order_relaxed);
}

// Rows [panel.end, n) for the panel's pivots: the columns right of the
// panel, then the signs of the zeros left of the pivots; blocks of rows
// taken by whichever member is free. Within a block the columns go by
// tiles, so that the tile of every pivot row stays in the cache while the
// block's rows pass it.
// With a lookahead, a block's rows then go on into the next panel: the
// member that makes the last of its pivot rows final works them, and the
// rows below go through its steps in its columns once that is done (a
// block that comes earlier waits in a short list).
void finishRowsBelow(void* context, std::int32_t, std::int32_t) {
    constexpr std::int32_t tileColumns = 512;
    constexpr std::int32_t waitingBlocks = 32;
    PanelWork& work = *static_cast<PanelWork*>(context);
    const Panel& panel = *work.panel;
    const std::int32_t n = work.matrix->unknownCount;
    double** rows = work.matrix->rows;
    const RowKernels& kernels = rowKernels();
    const PanelBits clearRows = work.clearRows.load(std::memory_order_relaxed);
    Lookahead* ahead = work.ahead;
    EliminationStep steps[panelWidth];
    std::int32_t waiting[waitingBlocks][2];
    std::int32_t waitingCount = 0;
    PanelBits used = 0;
    bool unusual = false;
    const auto pivotsOfAhead = [&](bool wait) {
        return wait ? awaitChange(ahead->pivots, Lookahead::Pending) : ahead->pivots.load(std::memory_order_acquire);
    };
    std::int32_t first = 0;
    std::int32_t last = 0;
    while (takeBlock(work.blocks, first, last)) {
        for (std::int32_t tile = panel.columnsEnd; tile < n + 1; tile += tileColumns) {
            const std::int32_t tileEnd = tile + tileColumns < n + 1 ? tile + tileColumns : n + 1;
            for (std::int32_t j = first; j < last; ++j) {
                const std::int32_t count = gatherSteps(rows, j, panel.first, panel.end, steps, clearRows);
                if (count > 0) kernels.eliminate(rows[j], tile, tileEnd, steps, count);
            }
        }
        for (std::int32_t j = first; j < last; ++j) {
            std::int32_t count = 0;
            for (std::int32_t s = panel.first; s < panel.end; ++s) count += rows[j][s] != 0.0 ? 1 : 0;
            updateSigns(*work.signs, rows, panel, j, panel.end, count == work.dividedCount ? work.allSteps : nullptr);
        }
        if (ahead == nullptr) continue;
        const std::int32_t pivotsFrom = std::max(first, ahead->panel.first);
        const std::int32_t pivotsTo = std::min(last, ahead->panel.columnsEnd);
        if (pivotsTo > pivotsFrom &&
            ahead->pivotRowsLeft.fetch_sub(pivotsTo - pivotsFrom, std::memory_order_acq_rel) == pivotsTo - pivotsFrom) {
            PanelBits pivotsUsed = 0;
            const bool done = eliminatePivotRowsAtOnce(rows, ahead->panel, ahead->saved, pivotsUsed);
            ahead->usedByPivots = pivotsUsed;
            announce(ahead->pivots, done ? Lookahead::Ready : Lookahead::Failed);
        }
        const std::int32_t below = std::max(first, ahead->panel.columnsEnd);
        if (below >= last) continue;
        const int state = pivotsOfAhead(waitingCount == waitingBlocks);
        if (state == Lookahead::Ready) {
            eliminateRowsAhead(rows, *ahead, below, last, used, unusual);
        } else if (state == Lookahead::Pending) {
            waiting[waitingCount][0] = below;
            waiting[waitingCount][1] = last;
            ++waitingCount;
        }
    }
    if (ahead == nullptr) return;
    if (waitingCount > 0 && pivotsOfAhead(true) == Lookahead::Ready) {
        for (std::int32_t b = 0; b < waitingCount; ++b) {
            eliminateRowsAhead(rows, *ahead, waiting[b][0], waiting[b][1], used, unusual);
        }
    }
    publishRowsAhead(*ahead, used, unusual);
}

// Brings the columns right of the panel up to date for the pivots worked in
// it, and the signs of the zeros left of those pivots.
void finishPanel(AugmentedMatrix& matrix, ZeroSigns& signs, const Panel& panel, WorkerTeam& team,
                 Lookahead* ahead = nullptr) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    PanelWork work;
    work.matrix = &matrix;
    work.signs = &signs;
    work.panel = &panel;
    work.allSteps = signs.scratch;
    work.ahead = ahead;

    // The pivot rows first, in order: each one is eliminated by the pivot
    // rows above it, which are then final.
    runTeam(team, finishPivotRows, &work, (n + 1 - panel.columnsEnd) / 16);
    for (std::int32_t t = panel.first; t < panel.end; ++t) updateSigns(signs, rows, panel, t, t, nullptr);

    // The union of the pivot rows' bits, for the rows every step eliminates
    // (all of them, in a dense system).
    for (std::int32_t s = panel.first; s < panel.end; ++s) work.dividedCount += panel.divided[s - panel.first] ? 1 : 0;
    const std::int32_t words = signWords(panel.first);
    for (std::int32_t w = 0; w < words; ++w) signs.scratch[w] = 0;
    for (std::int32_t s = panel.first; s < panel.end; ++s) {
        if (!panel.divided[s - panel.first]) continue;
        for (std::int32_t w = 0; w < words; ++w) signs.scratch[w] |= signs.rows[s][w];
    }
    startBlocks(work.blocks, panel.end, n, team.members, 4);
    runTeam(team, finishRowsBelow, &work, n - panel.end);
}

// The rows below pivot i in the panel's columns right of i; a share of them
// on each member.
void eliminateInPanel(void* context, std::int32_t member, std::int32_t members) {
    const PanelWork& work = *static_cast<const PanelWork*>(context);
    const std::int32_t n = work.matrix->unknownCount;
    double** rows = work.matrix->rows;
    const std::int32_t i = work.pivot;
    const std::int32_t end = work.panel->columnsEnd;
    const double* pivotRow = rows[i];
    std::int32_t first = 0;
    std::int32_t last = 0;
    shareOf(n - i - 1, member, members, first, last);
    const RowKernels& kernels = rowKernels();
    for (std::int32_t j = i + 1 + first; j < i + 1 + last; ++j) {
        double* row = rows[j];
        const double q = row[i];
        if (q == 0.0) continue;
        const EliminationStep step{q, pivotRow};
        kernels.eliminate(row, i + 1, end, &step, 1);
    }
}

// The rows below the first panel, which has no panel before it to be
// tried during: blocks taken by whichever member is free.
struct FirstPanelWork {
    double* const* rows = nullptr;
    Lookahead* ahead = nullptr;
    RowBlocks blocks;
};

void eliminateRowsBelowFirstPanel(void* context, std::int32_t, std::int32_t) {
    FirstPanelWork& work = *static_cast<FirstPanelWork*>(context);
    PanelBits used = 0;
    bool unusual = false;
    std::int32_t first = 0;
    std::int32_t last = 0;
    while (takeBlock(work.blocks, first, last)) eliminateRowsAhead(work.rows, *work.ahead, first, last, used, unusual);
    publishRowsAhead(*work.ahead, used, unusual);
}

// The first panel tried at once, into `ahead` as a lookahead would leave
// it: its pivot rows, then the rows below on the team.
void tryFirstPanel(AugmentedMatrix& matrix, Lookahead& ahead, WorkerTeam& team, double* saved) {
    const std::int32_t n = matrix.unknownCount;
    startLookahead(ahead, 0, n, saved);
    PanelBits used = 0;
    if (!eliminatePivotRowsAtOnce(matrix.rows, ahead.panel, saved, used)) {
        ahead.pivots.store(Lookahead::Failed, std::memory_order_relaxed);
        return;
    }
    ahead.usedByPivots = used;
    ahead.pivots.store(Lookahead::Ready, std::memory_order_relaxed);
    FirstPanelWork work;
    work.rows = matrix.rows;
    work.ahead = &ahead;
    startBlocks(work.blocks, ahead.panel.columnsEnd, n, team.members, 8);
    runTeam(team, eliminateRowsBelowFirstPanel, &work, n - ahead.panel.columnsEnd);
}

// Pivots from..n-2 as the literal form works them, each row whole: the
// pivot row is divided by its own entry before every row it eliminates
// (which changes it again only when that entry is not 1), and each row is
// divided by its own entry and has the pivot row subtracted, the entries
// left of the pivot column included. Only the rotations go through the row
// table, as in the fast form.
SolveStatus eliminateWholeRows(AugmentedMatrix& matrix, std::int32_t from) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    const RowKernels& kernels = rowKernels();
    for (std::int32_t i = from; i <= n - 2; ++i) {
        std::int32_t top = i;
        while (top < n && rows[top][i] == 0.0) ++top;
        if (top == n) return SolveStatus::NoSolution;
        std::rotate(rows + i, rows + top, rows + n);
        double* pivotRow = rows[i];
        for (std::int32_t j = n - 1; j >= i + 1; --j) {
            double* row = rows[j];
            const double q = row[i];
            if (q == 0.0) continue;
            const double d = pivotRow[i];
            if (d != 1.0) {
                kernels.divide(pivotRow, i + 1, n + 1, d);
                const double one = d / d;
                pivotRow[i] = one;
                if (one != 1.0) kernels.divide(pivotRow, 0, i, one);
            }
            const double own = q / q;
            const EliminationStep right{q, pivotRow};
            kernels.eliminate(row, i + 1, n + 1, &right, 1);
            row[i] = own - pivotRow[i];
            const EliminationStep left{own, pivotRow};
            kernels.eliminate(row, 0, i, &left, 1);
        }
    }
    return SolveStatus::Ok;
}

}  // namespace

SolveStatus fastForwardEliminate(AugmentedMatrix& matrix, const SolveSettings& settings) {
    const std::int32_t n = matrix.unknownCount;
    double** rows = matrix.rows;
    ZeroSigns signs;
    // Without memory for the bits, every row is worked whole from the start.
    if (!allocateSigns(signs, n)) return eliminateWholeRows(matrix, 0);
    WorkerTeam team;
    startTeam(team, teamSizeFor(n, settings));
    // Every way out writes the zeros' signs into the rows.
    // Room to keep the panel's columns of every row while a panel is tried
    // at once; without it every panel goes pivot by pivot.
    double* saved = static_cast<double*>(std::malloc(static_cast<std::size_t>(n) * panelWidth * sizeof(double)));
    auto finish = [&](std::int32_t pivotsDone, SolveStatus status) {
        std::free(saved);
        writeZeroSigns(matrix, signs, pivotsDone);
        releaseSigns(signs);
        stopTeam(team);
        return status;
    };

    // The panel at i, when it was tried at once while the one before it was
    // finished.
    Lookahead ahead;
    bool triedAhead = saved != nullptr && n >= 2;
    if (triedAhead) tryFirstPanel(matrix, ahead, team, saved);
    std::int32_t i = 0;
    while (i <= n - 2) {
        Panel panel;
        panel.first = i;
        panel.end = i;
        panel.columnsEnd = std::min(i + panelWidth, n - 1);
        bool atOnce = false;
        if (triedAhead) {
            atOnce = ahead.pivots.load(std::memory_order_relaxed) == Lookahead::Ready &&
                     acceptPanelAtOnce(rows, n, ahead.panel, saved,
                                       ahead.usedByPivots | ahead.used.load(std::memory_order_relaxed),
                                       ahead.unusual.load(std::memory_order_relaxed));
            if (atOnce) panel = ahead.panel;
        }
        if (atOnce) {
            i = panel.columnsEnd;
            Lookahead* next = lookaheadAfter(ahead, panel, n, saved);
            finishPanel(matrix, signs, panel, team, next);
            triedAhead = next != nullptr;
            continue;
        }
        for (; i < panel.columnsEnd; ++i) {
            std::int32_t top = i;
            while (top < n && rows[top][i] == 0.0) ++top;
            if (top == n) {
                finishPanel(matrix, signs, panel, team);
                return finish(i, SolveStatus::NoSolution);
            }
            std::rotate(rows + i, rows + top, rows + n);
            std::rotate(signs.rows + i, signs.rows + top, signs.rows + n);

            double* pivotRow = rows[i];
            const double p = pivotRow[i];
            bool anyBelow = false;
            bool unusual = !std::isfinite(p);
            for (std::int32_t j = i + 1; j < n; ++j) {
                const double q = rows[j][i];
                if (q == 0.0) continue;
                anyBelow = true;
                unusual = unusual || !std::isfinite(q);
            }
            if (anyBelow && unusual) {
                finishPanel(matrix, signs, panel, team);
                finish(i, SolveStatus::Ok);
                return eliminateWholeRows(matrix, i);
            }
            const std::int32_t slot = i - panel.first;
            panel.pivot[slot] = p;
            panel.divided[slot] = anyBelow;
            panel.end = i + 1;
            if (!anyBelow) continue;
            for (std::int32_t k = i + 1; k < panel.columnsEnd; ++k) pivotRow[k] = pivotRow[k] / p;
            pivotRow[i] = p / p;
            if (i + 1 < panel.columnsEnd) {
                PanelWork work;
                work.matrix = &matrix;
                work.signs = &signs;
                work.panel = &panel;
                work.pivot = i;
                runTeam(team, eliminateInPanel, &work, n - i - 1);
            }
        }
        Lookahead* next = lookaheadAfter(ahead, panel, n, saved);
        finishPanel(matrix, signs, panel, team, next);
        triedAhead = next != nullptr;
    }
    return finish(n, SolveStatus::Ok);
}
