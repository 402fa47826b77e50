// The Avx2 set: the loops of kernel_loops.h four doubles at a time,
// compiled for AVX2, where the processor has it; every division by the
// divider.

#include "solver/kernels/kernel_loops.h"
#include "solver/kernels/kernel_set.h"

namespace {

using Double4 = double __attribute__((vector_size(32)));
NALVEX_DEFINE_LOOP_KERNELS(avx2, __attribute__((target("avx2"))), Double4)

bool available() noexcept {
    __builtin_cpu_init();  // the check may come before the constructors that would do it
    // The compiler's check includes that the system saves the AVX registers.
    return __builtin_cpu_supports("avx2");
}

}  // namespace

NALVEX_DEFINE_KERNEL_SET(avx2KernelSet){
    .name = "Avx2", .preference = 30, .available = available, .needs = "AVX2", .fused = false, .kernels = avx2Kernels};
