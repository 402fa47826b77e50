#include "solver/row_kernels.h"

#include "solver/row_kernel_loops.h"

#include <cmath>

#ifdef NALVEX_X86_KERNELS
#include "solver/row_kernels_x86.h"
#endif

// The table of kernel sets and the choice among them. The portable sets are
// the loops of row_kernel_loops.h on plain doubles and on the compiler's
// vector types, built for every target and chosen at build time where no
// processor-specific set exists; those live in their own files, compiled
// only for their processors and chosen at run time.

namespace {

NALVEX_DEFINE_KERNELS(portable, , double)

// GCC's and Clang's vector types divide and subtract lane by lane with the
// target's own instructions (NEON on ARM64, SSE2 on x86-64), each lane's
// result the scalar one bit for bit.
using DoublePair = double __attribute__((vector_size(16)));
NALVEX_DEFINE_KERNELS(vector, , DoublePair)

const RowKernels* kernelsOf(KernelSet set) {
#ifdef NALVEX_X86_KERNELS
    if (const RowKernels* kernels = x86Kernels(set)) return kernels;
#endif
    return set == KernelSet::Vector ? &vectorKernels : &portableKernels;
}

bool chosen = false;
KernelSet active = KernelSet::Portable;

}  // namespace

bool clearOfTinyValues(const double* row, std::int32_t first, std::int32_t last) {
    bool clear = true;
    for (std::int32_t k = first; k < last; ++k) {
        const double magnitude = std::fabs(row[k]);
        clear = clear && !(magnitude < tinyMagnitude && magnitude > 0.0);
    }
    return clear;
}

bool kernelSetAvailable(KernelSet set) {
    if (set == KernelSet::Portable || set == KernelSet::Vector) return true;
#ifdef NALVEX_X86_KERNELS
    return x86KernelSetAvailable(set);
#else
    return false;
#endif
}

KernelSet bestKernelSet() {
    if (kernelSetAvailable(KernelSet::Avx2Fma)) return KernelSet::Avx2Fma;
    if (kernelSetAvailable(KernelSet::Avx2)) return KernelSet::Avx2;
    if (kernelSetAvailable(KernelSet::Sse2)) return KernelSet::Sse2;
    return KernelSet::Vector;
}

bool useKernelSet(KernelSet set) {
    if (!kernelSetAvailable(set)) return false;
    active = set;
    chosen = true;
    return true;
}

KernelSet activeKernelSet() {
    if (!chosen) useKernelSet(bestKernelSet());
    return active;
}

const RowKernels& rowKernels() { return *kernelsOf(activeKernelSet()); }

const char* kernelSetName(KernelSet set) {
    switch (set) {
        case KernelSet::Portable:
            return "Portable";
        case KernelSet::Vector:
            return "Vector";
        case KernelSet::Sse2:
            return "Sse2";
        case KernelSet::Avx2:
            return "Avx2";
        case KernelSet::Avx2Fma:
            return "Avx2Fma";
    }
    return "?";
}
