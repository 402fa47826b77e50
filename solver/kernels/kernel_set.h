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
    RowKernels kernels;
};

// Defines the set IDENTIFIER, as the build names it, with the linkage the
// registry needs and initialised before any code runs:
//     NALVEX_DEFINE_KERNEL_SET(avx2FmaKernelSet){"Avx2Fma", 40, available, {...}};
#define NALVEX_DEFINE_KERNEL_SET(IDENTIFIER) \
    extern const KernelSet IDENTIFIER;        \
    constinit const KernelSet IDENTIFIER
