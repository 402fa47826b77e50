#pragma once

#include "solver/fast_forward/panel.h"
#include "solver/heap_block.h"
#include "solver/kernels/row_kernels.h"
#include "workers/worker_team.h"

#include <atomic>
#include <cstdint>

// The next panel, tried at once (panel_at_once.h) while the rows below this
// one are finished, so that no member waits for a panel's own columns
// between two panels: its pivot rows as soon as they are final for this
// panel, by the member whose rows make the last of them final, then each row
// below them as soon as it is. The first panel is tried the same way
// before the first pass (tryFirstPanel).
struct Lookahead {
    enum State : std::int32_t { Pending, Ready, Failed };
    double* const* rows = nullptr;
    const RowKernels* kernels = nullptr;
    HeapBlock<double> saved;  // room for every row's panel columns
    Panel panel;
    std::atomic<std::int32_t> pivotRowsLeft{0};  // its pivot rows not yet final for this panel
    std::atomic<std::int32_t> pivots{Pending};   // Ready: its pivot rows are done; Failed: put back
    PanelBits usedByPivots = 0;                  // the steps its pivot rows used, set before Ready
    bool pivotRowsFreeOfTiny = false;            // pivotRowsFreeOfTiny (panel_at_once.h), set before Ready
    std::atomic<PanelBits> used{0};              // the steps the rows below used
    std::atomic<bool> nonFinite{false};          // a q below was infinite or NaN
};

// What one member does with the next panel's rows while it finishes blocks
// of the rows below the current one: the blocks that came before the next
// panel's pivot rows were done wait here, and what the member's rows gave
// is gathered for the panel's acceptance.
struct RowsAhead {
    std::int32_t waiting[waitingBlocks][2];
    std::int32_t waitingCount = 0;
    PanelBits used = 0;
    bool nonFinite = false;
};

// Makes ahead the one for the panel after `panel` and returns it; nullptr
// when there is none, when `panel` was not worked to its end, or when there
// is no room to keep the columns (ahead.saved).
Lookahead* lookaheadAfter(Lookahead& ahead, const Panel& panel, std::int32_t n);

// Rows [first, last) are final for the panel before the lookahead's. Where
// they make the last of its pivot rows final, this member works those; the
// rows of the block below its pivot rows go through its steps in its
// columns now, or wait in `rows` while its pivot rows are not done.
void passRowsAhead(Lookahead& ahead, std::int32_t first, std::int32_t last, RowsAhead& rows);

// When a member has no more blocks: its waiting blocks, once the pivot rows
// are done, and what its rows gave, published for the acceptance.
void finishRowsAhead(Lookahead& ahead, RowsAhead& rows);

// The first panel of n unknowns tried at once into ahead, as a lookahead
// would leave it: its pivot rows, then the rows below on the team. False
// when it cannot be tried (no room for the columns, or n < 2).
bool tryFirstPanel(Lookahead& ahead, std::int32_t n, WorkerTeam& team);

// Whether the panel tried at once holds (acceptPanelAtOnce); then `panel`
// is that panel, worked.
bool acceptLookahead(Lookahead& ahead, std::int32_t n, Panel& panel);
