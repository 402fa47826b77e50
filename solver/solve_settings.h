#pragma once

// How the fast phases run: kernels and team size.

#include <cstdint>

struct KernelSet;

// How the fast phases run, for callers that choose (the tests and the
// benchmarks run them with every team size); the program passes none and
// gets the defaults. No setting changes a result, only how it is reached.
struct SolveSettings {
    std::int32_t teamSize = 0;            // members of a phase's team; 0: chosen from n and the processors
    const KernelSet* kernels = nullptr;   // one of kernelSets() that this processor runs; nullptr: the best
};

// How many members a phase on n unknowns has: settings.teamSize when set;
// otherwise 1 below a few hundred unknowns, where threads do not pay, and
// up to the available processors above.
std::int32_t teamSizeFor(std::int32_t n, const SolveSettings& settings);
