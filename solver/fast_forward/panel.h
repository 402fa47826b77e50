#pragma once

// A panel of pivots, and the bits that name its rows.

#include "solver/block_sizes.h"

#include <cstdint>

// A panel: up to panelWidth pivots whose own columns are worked together,
// the columns right of it afterwards in one pass over the rows below.
struct Panel {
    std::int32_t first = 0;       // the panel's first pivot
    std::int32_t end = 0;         // one past the last pivot worked so far
    std::int32_t columnsEnd = 0;  // the panel's columns are [first, columnsEnd)
    double pivot[panelWidth] = {};  // each pivot before its row was divided
    bool divided[panelWidth] = {};  // whether its row was divided at all
};

// One bit for each pivot of a panel, the first pivot lowest.
using PanelBits = std::uint64_t;
static_assert(panelWidth <= 64, "a panel's pivots must fit the bits of one word");

// The panel whose first pivot is `first` in a system of n unknowns, with
// no pivot worked yet: pivots first..n-2 at most.
inline Panel startPanel(std::int32_t first, std::int32_t n) {
    Panel panel;
    panel.first = first;
    panel.end = first;
    panel.columnsEnd = first + panelWidth < n - 1 ? first + panelWidth : n - 1;
    return panel;
}
