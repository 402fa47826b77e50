#pragma once

#include "solver/fast_back/substitution.h"

#include <cstdint>

// Row j through all its passes, with the signs of its zeros as bits for as
// long as they stay zeros, in sweeps of up to passesPerSweep passes: the
// entries below a sweep's divisors get all its divisions in one walk at its
// end. From a pass that would turn the zeros into NaN (a v that is NaN, a w
// that is zero or NaN, a subtracted row that went whole) the row goes on
// whole, after every entry has had exactly the passes before that one.
// Waits before each pass until the row it subtracts is final; marks the row
// final when done.
void substituteRowWithSigns(Substitution& s, std::int32_t j);
