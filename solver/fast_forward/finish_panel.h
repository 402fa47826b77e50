#pragma once

#include "solver/fast_forward/forward_phase.h"
#include "solver/fast_forward/lookahead.h"
#include "solver/fast_forward/panel.h"

// Brings the columns right of the panel up to date for the pivots worked in
// it, [panel.first, panel.end), in every row from the panel's first pivot
// row down, and the signs of the zeros left of those pivots. The pivot rows
// go first, in order, each eliminated by the pivot rows above it; then the
// rows below, in blocks taken by whichever member is free, each through all
// the panel's steps in one pass. With `ahead`, each block's rows then go on
// into the next panel's columns (lookahead.h).
void finishPanel(ForwardPhase& phase, const Panel& panel, Lookahead* ahead);
