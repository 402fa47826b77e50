// A panel's own columns worked at once, and put back when that does not
// hold.

#include "solver/fast_forward/panel_at_once.h"

#include <cmath>
#include <cstring>

namespace {

// The panel's columns of rows [from, to) back as `saved` holds them.
void restorePanelColumns(double* const* rows, const Panel& panel, const double* saved, std::int32_t from,
                         std::int32_t to) {
    const std::int32_t width = panel.columnsEnd - panel.first;
    for (std::int32_t j = from; j < to; ++j) {
        std::memcpy(rows[j] + panel.first, saved + static_cast<std::size_t>(j - panel.first) * panelWidth,
                    static_cast<std::size_t>(width) * sizeof(double));
    }
}

}  // namespace

// The columns go in blocks: a block first takes every step of the pivots
// left of it in one kernel call, then the steps of its own pivots among its
// own columns, so each entry still sees its steps in order, and a row costs
// a few calls rather than one for each pivot.
std::int32_t eliminateInPanelColumns(double* const* rows, const Panel& panel, std::int32_t j, std::int32_t last,
                                     double* saved, const RowKernels& kernels, PanelBits& used) {
    double* row = rows[j];
    const std::int32_t end = panel.columnsEnd;
    std::memcpy(saved + static_cast<std::size_t>(j - panel.first) * panelWidth, row + panel.first,
                static_cast<std::size_t>(end - panel.first) * sizeof(double));
    EliminationStep steps[panelWidth];
    std::int32_t count = 0;
    for (std::int32_t block = panel.first; block < end; block += panelBlockColumns) {
        const std::int32_t blockEnd = block + panelBlockColumns < end ? block + panelBlockColumns : end;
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

// Each group of rows is gathered column by column, goes through the
// kernel, and is written back; the columns are kept in `saved` first, as
// one by one.
bool eliminateRowsInPanelColumns(double* const* rows, const Panel& panel, std::int32_t from, std::int32_t to,
                                 double* saved, const RowKernels& kernels, bool pivotRowsFreeOfTiny, PanelBits& used) {
    const std::int32_t lanes = kernels.sizes.lanes;
    const std::int32_t width = panel.columnsEnd - panel.first;
    const double* pivotRows[panelWidth];
    for (std::int32_t s = 0; s < width; ++s) pivotRows[s] = rows[panel.first + s] + panel.first;
    alignas(64) double block[panelWidth * mostLanes];
    bool finite = true;
    for (std::int32_t j = from; j < to; j += lanes) {
        const std::int32_t count = to - j < lanes ? to - j : lanes;
        // Lanes without a row hold zeros, which no step changes.
        for (std::int32_t c = 0; c < width; ++c) {
            for (std::int32_t r = 0; r < lanes; ++r) block[c * lanes + r] = r < count ? rows[j + r][panel.first + c] : 0.0;
        }
        if (kernels.eliminateRowsInColumns(block, width, pivotRows, pivotRowsFreeOfTiny, used)) {
            for (std::int32_t r = 0; r < count; ++r) {
                double* row = rows[j + r] + panel.first;
                std::memcpy(saved + static_cast<std::size_t>(j + r - panel.first) * panelWidth, row,
                            static_cast<std::size_t>(width) * sizeof(double));
                for (std::int32_t c = 0; c < width; ++c) row[c] = block[c * lanes + r];
            }
            continue;
        }
        for (std::int32_t r = 0; r < count; ++r) {
            const std::int32_t end = panel.columnsEnd;
            finite = eliminateInPanelColumns(rows, panel, j + r, end, saved, kernels, used) == end && finite;
        }
    }
    return finite;
}

bool pivotRowsFreeOfTiny(double* const* rows, const Panel& panel) {
    for (std::int32_t i = panel.first; i < panel.columnsEnd; ++i) {
        if (!freeOfTinyValues(rows[i], i + 1, panel.columnsEnd)) return false;
    }
    return true;
}

bool eliminatePivotRowsAtOnce(double* const* rows, Panel& panel, double* saved, const RowKernels& kernels,
                              PanelBits& used) {
    for (std::int32_t i = panel.first; i < panel.columnsEnd; ++i) {
        const bool usual = eliminateInPanelColumns(rows, panel, i, i, saved, kernels, used) == i;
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

bool acceptPanelAtOnce(double* const* rows, std::int32_t n, Panel& panel, const double* saved, PanelBits used,
                       bool nonFinite) {
    const std::int32_t width = panel.columnsEnd - panel.first;
    const PanelBits all = width == 64 ? ~PanelBits{0} : (PanelBits{1} << width) - 1;
    if (nonFinite || used != all) {
        restorePanelColumns(rows, panel, saved, panel.first, n);
        return false;
    }
    for (std::int32_t slot = 0; slot < width; ++slot) panel.divided[slot] = true;
    panel.end = panel.columnsEnd;
    return true;
}
