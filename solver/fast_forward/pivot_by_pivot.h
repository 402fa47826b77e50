#pragma once

#include "solver/fast_forward/forward_phase.h"
#include "solver/fast_forward/panel.h"

#include <cstdint>

// A panel's own columns pivot by pivot, where it could not be worked at
// once: each pivot's rotation (one rotation of the row table and of the
// bits' table bringing the first row with a non-zero entry in the pivot
// column to the top, the rows below keeping their cyclic order), its row
// divided by its pivot in the panel's columns, and the rows below
// eliminated in those columns on the team. The columns right of the panel
// are left to finishPanel.
struct PivotsEnd {
    enum Outcome {
        Done,         // every pivot of the panel is worked
        NoSolution,   // the pivot column is zero in every row that can supply it
        NonFinite,    // the pivot or a q below is infinite or NaN: rows go whole from here
    };
    Outcome outcome = Done;
    std::int32_t pivot = 0;  // the pivot it stopped at, unless Done
};

// Works the panel's pivots from panel.end on, recording each in the panel.
PivotsEnd eliminatePivotByPivot(ForwardPhase& phase, Panel& panel);
