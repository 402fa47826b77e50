#include "solver/kernels/kernel_registry.h"

// The sets come from the build: each family's kernel_sets.cmake names its
// sets, and the build writes the list below, so that a new set is a file
// of its own and one line of the build, and nothing here names any set.
#define NALVEX_KERNEL_SET(IDENTIFIER) extern const KernelSet IDENTIFIER;
#include "solver/kernels/kernel_set_list.h"
#undef NALVEX_KERNEL_SET

namespace {

#define NALVEX_KERNEL_SET(IDENTIFIER) &IDENTIFIER,
constexpr const KernelSet* registered[] = {
#include "solver/kernels/kernel_set_list.h"
};
#undef NALVEX_KERNEL_SET

const KernelSet* choose() noexcept {
    const KernelSet* best = nullptr;
    for (const KernelSet* set : registered) {
        if (set->available() && (best == nullptr || set->preference > best->preference)) best = set;
    }
    return best;
}

}  // namespace

std::span<const KernelSet* const> kernelSets() { return registered; }

const KernelSet& bestKernelSet() {
    // A function's static is initialised once, by the first caller, while
    // any other waits (as the language promises for every static local).
    static const KernelSet* const best = choose();
    return *best;
}
