// The table of the kernel sets that only the tests run, as the build names
// them (solver/kernels/kernel_sets.cmake), in the way of the registry's.

#include "tests/test_support.h"

#define NALVEX_KERNEL_SET(IDENTIFIER) extern const KernelSet IDENTIFIER;
#include "solver/kernels/test_kernel_set_list.h"
#undef NALVEX_KERNEL_SET

std::vector<const KernelSet*> testKernelSets() {
#define NALVEX_KERNEL_SET(IDENTIFIER) &IDENTIFIER,
    return std::vector<const KernelSet*>{
#include "solver/kernels/test_kernel_set_list.h"
    };
#undef NALVEX_KERNEL_SET
}
