#pragma once

#include "input/read_ahead.h"
#include "solver/solve_settings.h"

// How one run reads ahead and solves, for callers that choose: the tests
// run the dialogue with many team sizes and chunk sizes. The program passes
// none; no setting changes a byte of the dialogue.
struct RunSettings {
    ReadAheadSettings readAhead;
    SolveSettings solve;
};
