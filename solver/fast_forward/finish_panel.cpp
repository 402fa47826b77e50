#include "solver/fast_forward/finish_panel.h"

#include "solver/block_sizes.h"
#include "solver/fast_forward/panel_signs.h"
#include "workers/row_blocks.h"
#include "workers/shares.h"

#include <atomic>

namespace {

// What the members of a team share while a panel is finished.
struct PanelWork {
    ForwardPhase* phase = nullptr;
    const Panel* panel = nullptr;
    std::int32_t dividedCount = 0;            // the panel's pivots whose rows were divided
    const std::uint64_t* allSteps = nullptr;  // the union of their pivot rows' bits
    // A bit for each final pivot row that is free of tiny values right of
    // the panel, checked once rather than by the kernels for every row below.
    std::atomic<PanelBits> clearRows{~PanelBits{0}};
    RowBlocks blocks;             // the rows below, for the members to take
    Lookahead* ahead = nullptr;   // the next panel, when it is tried at once meanwhile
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
    const std::int32_t n = work.phase->matrix->unknownCount;
    double** rows = work.phase->matrix->rows;
    const RowKernels& kernels = *work.phase->kernels;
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

// Rows [first, last) below the panel through its steps right of it. The
// columns go by tiles, so that the tile of every pivot row stays in the
// cache while the block's rows pass it.
void eliminateRightOfPanel(const PanelWork& work, std::int32_t first, std::int32_t last, PanelBits clearRows) {
    const Panel& panel = *work.panel;
    const std::int32_t n = work.phase->matrix->unknownCount;
    double** rows = work.phase->matrix->rows;
    const RowKernels& kernels = *work.phase->kernels;
    EliminationStep steps[panelWidth];
    for (std::int32_t tile = panel.columnsEnd; tile < n + 1; tile += tileColumns) {
        const std::int32_t tileEnd = tile + tileColumns < n + 1 ? tile + tileColumns : n + 1;
        for (std::int32_t j = first; j < last; ++j) {
            const std::int32_t count = gatherSteps(rows, j, panel.first, panel.end, steps, clearRows);
            if (count > 0) kernels.eliminate(rows[j], tile, tileEnd, steps, count);
        }
    }
}

// The signs of the zeros of rows [first, last) left of the panel's pivots.
void updateSignsBelow(const PanelWork& work, std::int32_t first, std::int32_t last) {
    const Panel& panel = *work.panel;
    double** rows = work.phase->matrix->rows;
    for (std::int32_t j = first; j < last; ++j) {
        std::int32_t count = 0;
        for (std::int32_t s = panel.first; s < panel.end; ++s) count += rows[j][s] != 0.0 ? 1 : 0;
        updateSigns(work.phase->signs, rows, panel, j, panel.end, count == work.dividedCount ? work.allSteps : nullptr);
    }
}

// Rows [panel.end, n): blocks of rows taken by whichever member is free,
// each block right of the panel, then its signs, then on into the next
// panel when there is a lookahead.
void finishRowsBelow(void* context, std::int32_t, std::int32_t) {
    PanelWork& work = *static_cast<PanelWork*>(context);
    const PanelBits clearRows = work.clearRows.load(std::memory_order_relaxed);
    RowsAhead rowsAhead;
    std::int32_t first = 0;
    std::int32_t last = 0;
    while (takeBlock(work.blocks, first, last)) {
        eliminateRightOfPanel(work, first, last, clearRows);
        updateSignsBelow(work, first, last);
        if (work.ahead != nullptr) passRowsAhead(*work.ahead, first, last, rowsAhead);
    }
    if (work.ahead != nullptr) finishRowsAhead(*work.ahead, rowsAhead);
}

}  // namespace

void finishPanel(ForwardPhase& phase, const Panel& panel, Lookahead* ahead) {
    const std::int32_t n = phase.matrix->unknownCount;
    double** rows = phase.matrix->rows;
    PanelWork work;
    work.phase = &phase;
    work.panel = &panel;
    work.ahead = ahead;

    // The pivot rows first, in order: each one is eliminated by the pivot
    // rows above it, which are then final.
    runTeam(phase.team, finishPivotRows, &work, (n + 1 - panel.columnsEnd) / columnsPerShare);
    for (std::int32_t t = panel.first; t < panel.end; ++t) updateSigns(phase.signs, rows, panel, t, t, nullptr);

    // The union of the pivot rows' bits, for the rows every step eliminates
    // (all of them, in a dense system).
    for (std::int32_t s = panel.first; s < panel.end; ++s) work.dividedCount += panel.divided[s - panel.first] ? 1 : 0;
    work.allSteps = unionOfPivotSigns(phase.signs, panel);
    startBlocks(work.blocks, panel.end, n, phase.team.members, rowsBelowBlock);
    runTeam(phase.team, finishRowsBelow, &work, n - panel.end);
}
