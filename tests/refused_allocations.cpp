#include "tests/refused_allocations.h"

#include <cstdlib>

namespace {

struct Refusal {
    bool active = false;
    long index = RefusedAllocations::every;
    std::size_t size = 0;
    long matched = 0;
    long refused = 0;
};

Refusal refusal;

bool refuse(std::size_t size) {
    if (!refusal.active || (refusal.size != 0 && size != refusal.size)) return false;
    const long index = refusal.matched++;
    if (refusal.index != RefusedAllocations::every && index != refusal.index) return false;
    ++refusal.refused;
    return true;
}

}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __wrap_malloc(std::size_t size) { return refuse(size) ? nullptr : __real_malloc(size); }
void* __wrap_realloc(void* block, std::size_t size) { return refuse(size) ? nullptr : __real_realloc(block, size); }
}

RefusedAllocations::RefusedAllocations(long index, std::size_t size) {
    refusal = Refusal{true, index, size, 0, 0};
}

RefusedAllocations::~RefusedAllocations() { refusal.active = false; }

long RefusedAllocations::matched() const { return refusal.matched; }
long RefusedAllocations::refused() const { return refusal.refused; }
