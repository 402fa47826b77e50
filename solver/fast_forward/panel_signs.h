#pragma once

#include "solver/fast_forward/panel.h"
#include "solver/zero_signs.h"

#include <cstdint>

// The signs of the zeros left of a panel's pivots, which forward
// elimination keeps as bits instead of computing the zeros.

// Row j's bits after the panel's steps [panel.first, last): left of the
// panel every step that eliminates the row (q != 0) subtracts its pivot
// row's zeros, so a -0 stays only where that zero is +0 and the bits lose
// the pivot row's bits; allSteps, when given, is the union of the pivot
// rows' bits, for a row that every step eliminates. Each panel column c
// becomes +0 where the row is eliminated at c, keeps its own zero where not,
// and loses the bits of the later steps' pivot rows.
void updateSigns(ZeroSigns& signs, double* const* rows, const Panel& panel, std::int32_t j, std::int32_t last,
                 const std::uint64_t* allSteps);

// The union of the bits of the pivot rows of the panel that were divided,
// over the columns left of the panel, into signs.scratch; returns it.
const std::uint64_t* unionOfPivotSigns(ZeroSigns& signs, const Panel& panel);
