#pragma once

#include "solver/kernels/row_kernels.h"

#include <cstdint>

// One kernel set as it is registered: every set gives the same bits, so the
// choice among those a processor runs is one of speed alone. Each set is
// defined in a file of its own (solver/kernels/, one folder for each
// processor family) and named to the build in its family's
// kernel_sets.cmake, which is all that registering it takes.
struct KernelSet {
    const char* name;          // "Avx2Fma": in test names and benchmark reports
    std::int32_t preference;   // of the sets this processor runs, the highest is chosen
    bool (*available)() noexcept;  // whether this build and this processor run it
    const char* needs;         // what the processor must have ("AVX2 and FMA"); "" when any will do
    // Whether it divides without the divider, by the fused operations: its
    // floor is then the fused-operation rate of its lanes, not the divider's.
    bool fused;
    RowKernels kernels;        // its loops and the sizes that follow from them
};

// Defines the set IDENTIFIER, as the build names it, with the linkage the
// registry needs and initialised before any code runs:
//     NALVEX_DEFINE_KERNEL_SET(avx2FmaKernelSet){.name = "Avx2Fma", .preference = 40, ...};
#define NALVEX_DEFINE_KERNEL_SET(IDENTIFIER) \
    extern const KernelSet IDENTIFIER;        \
    constinit const KernelSet IDENTIFIER
