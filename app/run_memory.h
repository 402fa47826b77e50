#pragma once

#include "app/run_settings.h"
#include "input/input_reader.h"

#include <cstdint>

// The most memory a run on n unknowns comes to hold, once its count has been
// read from `in`, beyond what the process holds already: the matrix, the
// read-ahead of the equations with its team or the solver's workspace with
// its team (one after the other, so the larger of the two), the reader's
// and the writer's buffers, and a margin for what the system keeps for the
// process as it grows (its page tables, the blocks' rounding to whole
// pages). Each part is what the code that obtains it says it obtains, for
// the team sizes this run will have. 0 when the matrix alone cannot be had
// in memory arithmetic.
std::uint64_t runMemoryBytes(const InputReader& in, std::int32_t n, const RunSettings& settings);
