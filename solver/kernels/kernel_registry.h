#pragma once

#include "solver/kernels/kernel_set.h"

#include <cstdint>
#include <span>

// The table of every kernel set this build has, in the order the build
// registers them; the choice among them. The table is there before any code
// runs (its entries are constants), so tests may be instantiated over it.

// Every set of this build, whether or not this processor runs it.
std::span<const KernelSet* const> kernelSets();

// The set of the highest preference that this processor runs: chosen on the
// first call, once, whichever threads call it first.
const KernelSet& bestKernelSet();

// The set `wanted` when given, otherwise the best one: what a phase runs.
inline const RowKernels& kernelsFor(const KernelSet* wanted) {
    return wanted != nullptr ? wanted->kernels : bestKernelSet().kernels;
}
