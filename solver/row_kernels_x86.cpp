#include "solver/row_kernels_x86.h"

#include "solver/row_kernel_loops.h"

// The x86 sets: the loops of row_kernel_loops.h compiled for SSE2 (two
// doubles at a time) and AVX2 (four), the Avx2Fma set of
// row_kernels_x86_fma.cpp, and the processor checks that choose among them.
// Every x86-specific builtin of the solver is in these two files.

namespace {

using Double2 = double __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));
NALVEX_DEFINE_KERNELS(sse2, __attribute__((target("sse2"))), Double2)
NALVEX_DEFINE_KERNELS(avx2, __attribute__((target("avx2"))), Double4)

}  // namespace

bool x86KernelSetAvailable(KernelSet set) {
    switch (set) {
        case KernelSet::Sse2:
            return __builtin_cpu_supports("sse2");
        case KernelSet::Avx2:
            // The compiler checks that the system saves the AVX registers too.
            return __builtin_cpu_supports("avx2");
        case KernelSet::Avx2Fma:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        default:
            return false;
    }
}

const RowKernels* x86Kernels(KernelSet set) {
    switch (set) {
        case KernelSet::Sse2:
            return &sse2Kernels;
        case KernelSet::Avx2:
            return &avx2Kernels;
        case KernelSet::Avx2Fma:
            return &avx2FmaKernels;
        default:
            return nullptr;
    }
}
