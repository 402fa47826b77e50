// Finishing a panel: the columns right of it in every row below, in one
// team task.

#include "solver/fast_forward/finish_panel.h"

#include "solver/block_sizes.h"
#include "solver/fast_forward/panel_signs.h"
#include "workers/row_blocks.h"
#include "workers/wait.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// One team task for the whole panel, with no wait between its stages but
// where one needs another's results: the pivot rows' columns right of the
// panel, in pieces taken by whichever member is free; the pivot rows' signs,
// by the caller; then the rows below in blocks, each tile of a block as soon
// as the pivot rows are final in that tile, and each block's signs as soon
// as the pivot rows' signs are final.

namespace {

// What the members of a team share while a panel is finished.
struct PanelWork {
    ForwardPhase* phase = nullptr;
    const Panel* panel = nullptr;
    std::int32_t tiles = 0;                   // tiles right of the panel
    // Pieces of the pivot rows right of the panel, pieceColumns each: a
    // whole tile on a team of one, which has no one to share them with.
    std::int32_t pieceColumns = 0;
    std::int32_t pieces = 0;
    std::atomic<std::int32_t> nextPiece{0};
    std::int32_t dividedCount = 0;            // the panel's pivots whose rows were divided
    const std::uint64_t* allSteps = nullptr;  // the union of their pivot rows' bits
    std::atomic<std::int32_t> signsFinal{0};  // 1 once the pivot rows' signs are
    // The rows below, for the members to take: first the next panel's pivot
    // rows, which the rest of that panel waits for, in small blocks; then
    // the others.
    RowBlocks nextPivotRows;
    RowBlocks blocks;
    Lookahead* ahead = nullptr;               // the next panel, when it is tried at once meanwhile
};

std::int32_t tileColumnsOf(const PanelWork& work) { return work.phase->kernels->sizes.tileColumns; }

std::int32_t tileStart(const PanelWork& work, std::int32_t tile) {
    return work.panel->columnsEnd + tile * tileColumnsOf(work);
}

// Gathers row j's steps for the panel's pivots [first, last), reciprocals
// worked out: one for each pivot whose column holds a non-zero q in the
// row, its pivot (from first) into pivots when given.
std::int32_t gatherSteps(double* const* rows, std::int32_t j, std::int32_t first, std::int32_t last,
                         EliminationStep* steps, std::uint8_t* pivots) {
    const double* row = rows[j];
    std::int32_t count = 0;
    for (std::int32_t s = first; s < last; ++s) {
        const double q = row[s];
        if (q == 0.0) continue;
        if (pivots != nullptr) pivots[count] = static_cast<std::uint8_t>(s - first);
        steps[count++] = EliminationStep{q, rows[s], false, reciprocalOf(q)};
    }
    return count;
}

// One piece of the pivot rows' columns right of the panel, in order of the
// pivots: each one eliminated by the pivot rows above it and then divided
// by its pivot (the columns do not depend on each other); then checked for
// tiny values, which the steps of the pivot rows after it in the piece then
// carry, and its tile told.
void finishPivotPiece(PanelWork& work, std::int32_t piece) {
    const Panel& panel = *work.panel;
    const std::int32_t n = work.phase->matrix->unknownCount;
    double** rows = work.phase->matrix->rows;
    const RowKernels& kernels = *work.phase->kernels;
    const std::int32_t first = panel.columnsEnd + piece * work.pieceColumns;
    const std::int32_t last = first + work.pieceColumns < n + 1 ? first + work.pieceColumns : n + 1;
    PanelBits rowsFreeOfTiny = 0;
    EliminationStep steps[panelWidth];
    for (std::int32_t t = panel.first; t < panel.end; ++t) {
        const std::int32_t slot = t - panel.first;
        const std::int32_t count = work.phase->pivotStepCounts[slot];
        const EliminationStep* shared = &work.phase->pivotSteps[slot * panelWidth];
        const std::uint8_t* pivots = &work.phase->pivotStepPivots[slot * panelWidth];
        for (std::int32_t i = 0; i < count; ++i) {
            steps[i] = shared[i];
            steps[i].pivotRowFreeOfTiny = ((rowsFreeOfTiny >> pivots[i]) & 1u) != 0;
        }
        if (panel.divided[t - panel.first]) {
            kernels.eliminateThenDivide(rows[t], first, last, steps, count, panel.pivot[t - panel.first]);
        } else if (count > 0) {
            kernels.eliminate(rows[t], first, last, steps, count);
        }
        if (freeOfTinyValues(rows[t], first, last)) rowsFreeOfTiny |= PanelBits{1} << (t - panel.first);
    }
    PanelTile& tile = work.phase->tiles[(first - panel.columnsEnd) / tileColumnsOf(work)];
    tile.rowsFreeOfTiny.fetch_and(rowsFreeOfTiny, std::memory_order_relaxed);
    const std::int32_t left = tile.piecesLeft.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) announce(tile.piecesLeft, 0);
}

// The pivot rows' signs, and the union of the divided ones' bits for the
// rows every step eliminates (all of them, in a dense system).
void finishPivotSigns(PanelWork& work) {
    const Panel& panel = *work.panel;
    ZeroSigns& signs = work.phase->signs;
    double** rows = work.phase->matrix->rows;
    for (std::int32_t t = panel.first; t < panel.end; ++t) updateSigns(signs, rows, panel, t, t, nullptr);
    for (std::int32_t s = panel.first; s < panel.end; ++s) work.dividedCount += panel.divided[s - panel.first] ? 1 : 0;
    work.allSteps = unionOfPivotSigns(signs, panel);
    announce(work.signsFinal, 1);
}

// The tile's bits of the pivot rows free of tiny values, once those rows are
// final in it.
PanelBits awaitTile(PanelTile& tile) {
    std::int32_t left = tile.piecesLeft.load(std::memory_order_acquire);
    while (left != 0) left = awaitChange(tile.piecesLeft, left);
    return tile.rowsFreeOfTiny.load(std::memory_order_relaxed);
}

// Rows [first, last) below the panel, at most rowsWithSteps of them,
// through its steps right of it: each row's steps worked out once into the
// member's own, then the columns by tiles, so that the tile of every pivot
// row stays in the cache while the rows pass it.
void eliminateRightOfPanel(PanelWork& work, MemberSteps& mine, std::int32_t first, std::int32_t last) {
    const Panel& panel = *work.panel;
    const std::int32_t n = work.phase->matrix->unknownCount;
    double** rows = work.phase->matrix->rows;
    const RowKernels& kernels = *work.phase->kernels;
    const std::int32_t tileColumns = kernels.sizes.tileColumns;
    for (std::int32_t j = first; j < last; ++j) {
        const std::int32_t r = j - first;
        mine.counts[r] = gatherSteps(rows, j, panel.first, panel.end, mine.steps + r * panelWidth,
                                     mine.pivots + r * panelWidth);
    }
    // A row goes with the next one where both have steps with the same
    // pivots (in a dense system every row has all of them), so that the
    // kernels read each pivot row's entries once for the two.
    bool pairedWithNext[rowsWithSteps] = {};
    for (std::int32_t r = 0; r + 1 < last - first; ++r) {
        const std::int32_t count = mine.counts[r];
        pairedWithNext[r] = count > 0 && count == mine.counts[r + 1] &&
                            std::memcmp(mine.pivots + r * panelWidth, mine.pivots + (r + 1) * panelWidth, count) == 0;
    }
    for (std::int32_t t = 0; t < work.tiles; ++t) {
        const PanelBits rowsFreeOfTiny = awaitTile(work.phase->tiles[t]);
        const std::int32_t tile = tileStart(work, t);
        const std::int32_t tileEnd = tile + tileColumns < n + 1 ? tile + tileColumns : n + 1;
        for (std::int32_t j = first; j < last; ++j) {
            const std::int32_t r = j - first;
            const std::int32_t count = mine.counts[r];
            if (count == 0) continue;
            const bool paired = pairedWithNext[r];
            EliminationStep* steps = mine.steps + r * panelWidth;
            const std::uint8_t* pivots = mine.pivots + r * panelWidth;
            for (std::int32_t i = 0; i < count; ++i) {
                const bool freeOfTiny = ((rowsFreeOfTiny >> pivots[i]) & 1u) != 0;
                steps[i].pivotRowFreeOfTiny = freeOfTiny;
                if (paired) steps[panelWidth + i].pivotRowFreeOfTiny = freeOfTiny;
            }
            if (paired) {
                kernels.eliminatePair(rows[j], rows[j + 1], tile, tileEnd, steps, steps + panelWidth, count);
                ++j;
            } else {
                kernels.eliminate(rows[j], tile, tileEnd, steps, count);
            }
        }
    }
}

// The signs of the zeros of rows [first, last) left of the panel's pivots,
// once the pivot rows' are final.
void updateSignsBelow(PanelWork& work, std::int32_t first, std::int32_t last) {
    std::int32_t final = work.signsFinal.load(std::memory_order_acquire);
    while (final == 0) final = awaitChange(work.signsFinal, 0);
    const Panel& panel = *work.panel;
    double** rows = work.phase->matrix->rows;
    for (std::int32_t j = first; j < last; ++j) {
        std::int32_t count = 0;
        for (std::int32_t s = panel.first; s < panel.end; ++s) count += rows[j][s] != 0.0 ? 1 : 0;
        updateSigns(work.phase->signs, rows, panel, j, panel.end, count == work.dividedCount ? work.allSteps : nullptr);
    }
}

void finishPanelTask(void* context, std::int32_t member, std::int32_t) {
    PanelWork& work = *static_cast<PanelWork*>(context);
    MemberSteps& mine = work.phase->memberSteps[member];
    if (member == 0) finishPivotSigns(work);
    for (std::int32_t piece; (piece = work.nextPiece.fetch_add(1, std::memory_order_relaxed)) < work.pieces;) {
        finishPivotPiece(work, piece);
    }
    RowsAhead rowsAhead;
    std::int32_t first = 0;
    std::int32_t last = 0;
    while (takeBlock(work.nextPivotRows, first, last) || takeBlock(work.blocks, first, last)) {
        for (std::int32_t piece = first; piece < last; piece += rowsWithSteps) {
            eliminateRightOfPanel(work, mine, piece, piece + rowsWithSteps < last ? piece + rowsWithSteps : last);
        }
        updateSignsBelow(work, first, last);
        if (work.ahead != nullptr) passRowsAhead(*work.ahead, first, last, rowsAhead);
    }
    if (work.ahead != nullptr) finishRowsAhead(*work.ahead, rowsAhead);
}

}  // namespace

void finishPanel(ForwardPhase& phase, const Panel& panel, Lookahead* ahead) {
    const std::int32_t n = phase.matrix->unknownCount;
    PanelWork work;
    work.phase = &phase;
    work.panel = &panel;
    work.ahead = ahead;
    const std::int32_t columns = n + 1 - panel.columnsEnd;
    const std::int32_t tileColumns = tileColumnsOf(work);
    work.tiles = (columns + tileColumns - 1) / tileColumns;
    const bool alone = std::max(phase.team.members, phase.team.wanted) == 1;
    work.pieceColumns = alone ? tileColumns : pivotPieceColumns;
    work.pieces = (columns + work.pieceColumns - 1) / work.pieceColumns;
    for (std::int32_t t = 0; t < work.tiles; ++t) {
        const std::int32_t tileColumnsHere = t + 1 < work.tiles ? tileColumns : columns - t * tileColumns;
        phase.tiles[t].piecesLeft.store((tileColumnsHere + work.pieceColumns - 1) / work.pieceColumns,
                                        std::memory_order_relaxed);
        phase.tiles[t].rowsFreeOfTiny.store(~PanelBits{0}, std::memory_order_relaxed);
    }
    // The pivot rows' own steps, the same for every piece.
    double** rows = phase.matrix->rows;
    for (std::int32_t t = panel.first; t < panel.end; ++t) {
        const std::int32_t slot = t - panel.first;
        EliminationStep* steps = &phase.pivotSteps[slot * panelWidth];
        phase.pivotStepCounts[slot] = gatherSteps(rows, t, panel.first, t, steps, &phase.pivotStepPivots[slot * panelWidth]);
    }
    const std::int32_t nextPivotsEnd = ahead != nullptr ? ahead->panel.columnsEnd : panel.end;
    startEvenBlocks(work.nextPivotRows, panel.end, nextPivotsEnd, rowsBelowBlock);
    startBlocks(work.blocks, nextPivotsEnd, n, phase.team.members, rowsBelowBlock);
    runTeam(phase.team, finishPanelTask, &work, n - panel.end);
}
