// The Sse2 set: the loops of kernel_loops.h two doubles at a time, compiled
// for SSE2, which every x86-64 processor has.

#include "solver/kernels/kernel_loops.h"
#include "solver/kernels/kernel_set.h"

namespace {

using Double2 = double __attribute__((vector_size(16)));
NALVEX_DEFINE_LOOP_KERNELS(sse2, __attribute__((target("sse2"))), Double2)

bool available() noexcept {
    __builtin_cpu_init();  // the check may come before the constructors that would do it
    return __builtin_cpu_supports("sse2");
}

}  // namespace

NALVEX_DEFINE_KERNEL_SET(sse2KernelSet){"Sse2", 20, available, sse2Kernels};
