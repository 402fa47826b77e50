// The wrappers of malloc, calloc, realloc and free that refuse or count the
// allocations of the code under test.

#include "tests/refused_allocations.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

// Calls to malloc, calloc, realloc and free arrive in the __wrap_ functions, which pass them on to
// the __real_ ones. On the way malloc and realloc ask refuse() whether to return null, and
// counted() and uncounted() record what is obtained and freed. Each feature keeps its state in one
// global, which a RefusedAllocations or CountedAllocations object resets and switches on when
// built and switches off when destroyed. Scopes of the same kind therefore do not nest: the end of
// an inner one also switches off the outer.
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
    // Matches are numbered from zero, refused or not: with index 2 and size 64, only the third
    // request for 64 bytes fails.
    const long index = refusal.matched++;
    if (refusal.index != RefusedAllocations::every && index != refusal.index) return false;
    ++refusal.refused;
    return true;
}

// The blocks held while counting, by address: a table of fixed size (the
// count must not allocate), open addressing, a null address a free place.
// Removals leave a tombstone, so that probes go past them.
constexpr std::size_t tableSize = std::size_t{1} << 14;
void* const tombstone = reinterpret_cast<void*>(std::uintptr_t{1});

struct Count {
    std::atomic<bool> active{false};
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    void* blocks[tableSize] = {};
    std::size_t sizes[tableSize] = {};
    std::size_t used = 0;  // places taken, tombstones included
    std::size_t held = 0;
    std::size_t peak = 0;
    long obtained = 0;
    bool overflowed = false;
};

Count count;

std::size_t placeOf(const void* block) {
    // The odd multiplier permutes the places modulo a power of two, so blocks 16 bytes apart get
    // different ones until the addresses differ by 256 KiB.
    return (reinterpret_cast<std::uintptr_t>(block) >> 4) * 0x9e3779b97f4a7c15u % tableSize;
}

struct Locked {
    Locked() {
        while (count.lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Locked() { count.lock.clear(std::memory_order_release); }
};

void counted(void* block, std::size_t size) {
    if (block == nullptr || !count.active.load(std::memory_order_relaxed)) return;
    const Locked locked;
    ++count.obtained;
    count.held += size;
    if (count.held > count.peak) count.peak = count.held;
    // Tombstones count as used and are not filled again, so this limits the blocks recorded in a
    // scope. Staying under half full keeps null places, which end the probes here and in
    // uncounted().
    if (count.used + 1 >= tableSize / 2) {
        count.overflowed = true;
        return;
    }
    std::size_t p = placeOf(block);
    while (count.blocks[p] != nullptr) p = (p + 1) % tableSize;
    count.blocks[p] = block;
    count.sizes[p] = size;
    ++count.used;
}

void uncounted(void* block) {
    if (block == nullptr || !count.active.load(std::memory_order_relaxed)) return;
    const Locked locked;
    for (std::size_t p = placeOf(block); count.blocks[p] != nullptr; p = (p + 1) % tableSize) {
        if (count.blocks[p] == block) {
            count.held -= count.sizes[p];
            count.blocks[p] = tombstone;
            return;
        }
    }
}

}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);
void* __wrap_malloc(std::size_t size) {
    void* const block = refuse(size) ? nullptr : __real_malloc(size);
    counted(block, size);
    return block;
}
void* __wrap_calloc(std::size_t items, std::size_t size) {
    void* const block = __real_calloc(items, size);
    counted(block, items * size);
    return block;
}
void* __wrap_realloc(void* block, std::size_t size) {
    if (refuse(size)) return nullptr;
    void* const moved = __real_realloc(block, size);
    if (moved != nullptr) {
        // The old size goes before the new one comes, so growing 100 bytes to 150 adds 50 to held,
        // not 150. A failed realloc leaves the old block counted.
        uncounted(block);
        counted(moved, size);
    }
    return moved;
}
void __wrap_free(void* block) {
    // Forgotten before it is released, since another thread could be given the same address at
    // once.
    uncounted(block);
    __real_free(block);
}
}

RefusedAllocations::RefusedAllocations(long index, std::size_t size) {
    refusal = Refusal{true, index, size, 0, 0};
}

RefusedAllocations::~RefusedAllocations() { refusal.active = false; }

long RefusedAllocations::matched() const { return refusal.matched; }
long RefusedAllocations::refused() const { return refusal.refused; }

CountedAllocations::CountedAllocations() {
    const Locked locked;
    // The sizes can stay: one is read only where a block matches, and counted() writes both
    // together.
    for (std::size_t p = 0; p < tableSize; ++p) count.blocks[p] = nullptr;
    count.used = 0;
    count.held = 0;
    count.peak = 0;
    count.obtained = 0;
    count.overflowed = false;
    count.active.store(true);
}

CountedAllocations::~CountedAllocations() { count.active.store(false); }

std::size_t CountedAllocations::held() const { return count.held; }
std::size_t CountedAllocations::peak() const { return count.peak; }
long CountedAllocations::blocks() const { return count.obtained; }
bool CountedAllocations::overflowed() const { return count.overflowed; }
