// The Vector set: the loops of kernel_loops.h two doubles at a time in the
// compiler's own vector types, for any processor (NEON on ARM64, SSE2 on
// x86-64), every division by the divider: the best set where a processor
// has no set of its own. GCC's and Clang's vector types divide and subtract
// lane by lane with the target's own instructions, each lane's result the
// scalar one bit for bit.

#include "solver/kernels/kernel_loops.h"
#include "solver/kernels/kernel_set.h"

namespace {

using DoublePair = double __attribute__((vector_size(16)));
NALVEX_DEFINE_LOOP_KERNELS(vector, , DoublePair)

bool everywhere() noexcept { return true; }

}  // namespace

NALVEX_DEFINE_KERNEL_SET(vectorKernelSet){
    .name = "Vector", .preference = 10, .available = everywhere, .needs = "", .fused = false, .kernels = vectorKernels};
