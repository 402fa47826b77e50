// The Portable set: the loops of kernel_loops.h on plain doubles. Any
// processor, any compiler; the reference the tests hold the others to.

#include "solver/kernels/kernel_loops.h"
#include "solver/kernels/kernel_set.h"

namespace {

NALVEX_DEFINE_LOOP_KERNELS(portable, , double)

bool everywhere() noexcept { return true; }

}  // namespace

NALVEX_DEFINE_KERNEL_SET(portableKernelSet){
    .name = "Portable", .preference = 0, .available = everywhere, .needs = "", .fused = false, .kernels = portableKernels};
