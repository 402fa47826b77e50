#pragma once

#include "solver/fast_back/substitution.h"

#include <cstdint>

// Row j from pass `from` down on whole rows, as the literal form works it:
// each pass divides by v and subtracts row d (one kernel step, the same two
// roundings) where v is not zero, waiting first until row d is final, then
// divides by w. Expects the signs of the row's zeros in the row itself;
// marks the row FinalWhole.
void substituteWholeRow(Substitution& s, std::int32_t j, std::int32_t from);
