#pragma once

#include "solver/fast_forward/panel.h"
#include "solver/kernels/row_kernels.h"

#include <cstdint>

// A panel's own columns worked at once: each row through all the panel's
// steps on its own, with no wait between pivots (a set's lanes of rows at a
// time, each lane one row, where its kernels take them so). That holds where each
// pivot is the row already in its place, finite, and used by some row
// below, and no q is infinite or NaN; so it is tried with each row's panel
// columns kept aside in `saved` (panelWidth values for each row from the
// panel's first), and put back when it turns out otherwise.

// Row j through the steps of pivot rows [panel.first, last) in the panel's
// columns, after keeping those columns in `saved`: each step whose q is not
// zero. Sets the bit of each such step in `used`; stops before a step whose
// q is infinite or NaN and returns its pivot, or returns last.
std::int32_t eliminateInPanelColumns(double* const* rows, const Panel& panel, std::int32_t j, std::int32_t last,
                                     double* saved, const RowKernels& kernels, PanelBits& used);

// Rows [from, to) below the panel's pivot rows, each through the steps of
// all its pivots in its columns as eliminateInPanelColumns takes one:
// kernels.sizes.lanes rows at a time where the kernels take them so
// (pivotRowsFreeOfTiny as for eliminateRowsInColumns), one by one otherwise.
// False when some row met a q that is infinite or NaN.
bool eliminateRowsInPanelColumns(double* const* rows, const Panel& panel, std::int32_t from, std::int32_t to,
                                 double* saved, const RowKernels& kernels, bool pivotRowsFreeOfTiny, PanelBits& used);

// Whether no pivot row of the panel, worked in its columns, has a non-zero
// of magnitude below tinyMagnitude right of its own column there.
bool pivotRowsFreeOfTiny(double* const* rows, const Panel& panel);

// The pivot rows of the panel at once, in its columns: each one in turn
// through the steps of those above it, then divided by its pivot, as pivot
// by pivot would, where its pivot is the row already in its place. Records
// the pivots in the panel and sets the steps used in `used`. False, with
// those rows' panel columns put back, where a pivot is zero (a rotation is
// needed), infinite or NaN, or a q is.
bool eliminatePivotRowsAtOnce(double* const* rows, Panel& panel, double* saved, const RowKernels& kernels,
                              PanelBits& used);

// Whether the panel, its pivot rows and the n - columnsEnd rows below tried
// at once, holds: every step was used by some row below its pivot, and no q
// was infinite or NaN (`nonFinite`). Then the panel is marked as worked;
// otherwise every row's panel columns are put back.
bool acceptPanelAtOnce(double* const* rows, std::int32_t n, Panel& panel, const double* saved, PanelBits used,
                       bool nonFinite);
