// The next panel tried at once while the rows below the current one are
// finished, and the first panel tried the same way.

#include "solver/fast_forward/lookahead.h"

#include "solver/fast_forward/panel_at_once.h"
#include "workers/row_blocks.h"
#include "workers/wait.h"

#include <algorithm>

namespace {

// Sets `ahead` up for the panel whose first pivot is `first`.
void startLookahead(Lookahead& ahead, std::int32_t first, std::int32_t n) {
    ahead.panel = startPanel(first, n);
    ahead.pivotRowsLeft.store(ahead.panel.columnsEnd - ahead.panel.first, std::memory_order_relaxed);
    ahead.pivots.store(Lookahead::Pending, std::memory_order_relaxed);
    ahead.usedByPivots = 0;
    ahead.used.store(0, std::memory_order_relaxed);
    ahead.nonFinite.store(false, std::memory_order_relaxed);
}

// Rows [from, to) below the lookahead's pivot rows, through its steps in its
// columns; the steps used and whether a q was not finite are gathered in
// `rows`.
void eliminateRowsAhead(Lookahead& ahead, std::int32_t from, std::int32_t to, RowsAhead& rows) {
    const bool finite = eliminateRowsInPanelColumns(ahead.rows, ahead.panel, from, to, ahead.saved.get(), *ahead.kernels,
                                                    ahead.pivotRowsFreeOfTiny, rows.used);
    rows.nonFinite = !finite || rows.nonFinite;
}

// What one member gathered, for the panel's acceptance.
void publishRowsAhead(Lookahead& ahead, const RowsAhead& rows) {
    ahead.used.fetch_or(rows.used, std::memory_order_relaxed);
    if (rows.nonFinite) ahead.nonFinite.store(true, std::memory_order_relaxed);
}

// The lookahead's pivot rows, by the member that made the last of them final.
void eliminatePivotRowsAhead(Lookahead& ahead) {
    PanelBits used = 0;
    const bool done = eliminatePivotRowsAtOnce(ahead.rows, ahead.panel, ahead.saved.get(), *ahead.kernels, used);
    ahead.usedByPivots = used;
    ahead.pivotRowsFreeOfTiny = done && pivotRowsFreeOfTiny(ahead.rows, ahead.panel);
    announce(ahead.pivots, done ? Lookahead::Ready : Lookahead::Failed);
}

// The rows below the first panel, which has no panel before it to be
// tried during: blocks taken by whichever member is free.
struct FirstPanelWork {
    Lookahead* ahead = nullptr;
    RowBlocks blocks;
};

void eliminateRowsBelowFirstPanel(void* context, std::int32_t, std::int32_t) {
    FirstPanelWork& work = *static_cast<FirstPanelWork*>(context);
    RowsAhead rows;
    std::int32_t first = 0;
    std::int32_t last = 0;
    while (takeBlock(work.blocks, first, last)) eliminateRowsAhead(*work.ahead, first, last, rows);
    publishRowsAhead(*work.ahead, rows);
}

}  // namespace

Lookahead* lookaheadAfter(Lookahead& ahead, const Panel& panel, std::int32_t n) {
    if (ahead.saved == nullptr || panel.end != panel.columnsEnd || panel.columnsEnd > n - 2) return nullptr;
    startLookahead(ahead, panel.columnsEnd, n);
    return &ahead;
}

void passRowsAhead(Lookahead& ahead, std::int32_t first, std::int32_t last, RowsAhead& rows) {
    const std::int32_t pivotsFrom = std::max(first, ahead.panel.first);
    const std::int32_t pivotsTo = std::min(last, ahead.panel.columnsEnd);
    if (pivotsTo > pivotsFrom &&
        ahead.pivotRowsLeft.fetch_sub(pivotsTo - pivotsFrom, std::memory_order_acq_rel) == pivotsTo - pivotsFrom) {
        eliminatePivotRowsAhead(ahead);
    }
    const std::int32_t below = std::max(first, ahead.panel.columnsEnd);
    if (below >= last) return;
    // A member whose list of waiting blocks is full waits itself.
    const std::int32_t state = rows.waitingCount == waitingBlocks
                                   ? awaitChange(ahead.pivots, Lookahead::Pending)
                                   : ahead.pivots.load(std::memory_order_acquire);
    if (state == Lookahead::Ready) {
        eliminateRowsAhead(ahead, below, last, rows);
    } else if (state == Lookahead::Pending) {
        rows.waiting[rows.waitingCount][0] = below;
        rows.waiting[rows.waitingCount][1] = last;
        ++rows.waitingCount;
    }
}

void finishRowsAhead(Lookahead& ahead, RowsAhead& rows) {
    if (rows.waitingCount > 0 && awaitChange(ahead.pivots, Lookahead::Pending) == Lookahead::Ready) {
        for (std::int32_t b = 0; b < rows.waitingCount; ++b) {
            eliminateRowsAhead(ahead, rows.waiting[b][0], rows.waiting[b][1], rows);
        }
    }
    publishRowsAhead(ahead, rows);
}

bool tryFirstPanel(Lookahead& ahead, std::int32_t n, WorkerTeam& team) {
    if (ahead.saved == nullptr || n < 2) return false;
    startLookahead(ahead, 0, n);
    PanelBits used = 0;
    if (!eliminatePivotRowsAtOnce(ahead.rows, ahead.panel, ahead.saved.get(), *ahead.kernels, used)) {
        ahead.pivots.store(Lookahead::Failed, std::memory_order_relaxed);
        return true;
    }
    ahead.usedByPivots = used;
    ahead.pivotRowsFreeOfTiny = pivotRowsFreeOfTiny(ahead.rows, ahead.panel);
    ahead.pivots.store(Lookahead::Ready, std::memory_order_relaxed);
    FirstPanelWork work;
    work.ahead = &ahead;
    // The team's threads start with this, its first task: the blocks are cut
    // for the members it is to have, not the one it has so far.
    const std::int32_t members = std::max(team.members, team.wanted);
    startBlocks(work.blocks, ahead.panel.columnsEnd, n, members, firstPanelRowsBlock);
    runTeam(team, eliminateRowsBelowFirstPanel, &work, n - ahead.panel.columnsEnd);
    return true;
}

bool acceptLookahead(Lookahead& ahead, std::int32_t n, Panel& panel) {
    if (ahead.pivots.load(std::memory_order_relaxed) != Lookahead::Ready) return false;
    const PanelBits used = ahead.usedByPivots | ahead.used.load(std::memory_order_relaxed);
    if (!acceptPanelAtOnce(ahead.rows, n, ahead.panel, ahead.saved.get(), used,
                           ahead.nonFinite.load(std::memory_order_relaxed))) {
        return false;
    }
    panel = ahead.panel;
    return true;
}
