#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

// A range handed out in blocks to whichever member asks next, so that a
// member slowed by other work on the machine takes fewer blocks instead of
// holding every other member up. The blocks shrink as the range runs out
// (each a share of what is left), so the members also finish together.
struct RowBlocks {
    std::atomic<std::int32_t> next{0};
    std::int32_t end = 0;
    std::int32_t parts = 1;         // a block is what is left over this many
    std::int32_t minimumBlock = 1;
};

// Blocks of [from, to) for `members` members, at least minimumBlock long
// (but for the last).
inline void startBlocks(RowBlocks& blocks, std::int32_t from, std::int32_t to, std::int32_t members,
                        std::int32_t minimumBlock) {
    blocks.next.store(from, std::memory_order_relaxed);
    blocks.end = to;
    // Each block a quarter of a member's even share of what is left: a
    // member slowed by other work on the machine holds up less than with
    // half a share.
    blocks.parts = 4 * members;
    blocks.minimumBlock = minimumBlock;
}

// Blocks of [from, to) all `size` long (but for the last), for a part of a
// range that others wait for, which is best shared as finely as it can be.
inline void startEvenBlocks(RowBlocks& blocks, std::int32_t from, std::int32_t to, std::int32_t size) {
    blocks.next.store(from, std::memory_order_relaxed);
    blocks.end = to;
    blocks.parts = std::numeric_limits<std::int32_t>::max();
    blocks.minimumBlock = size;
}

// The next block [first, last), or false when none is left. Every index of
// the range is in exactly one block, whichever members take them.
inline bool takeBlock(RowBlocks& blocks, std::int32_t& first, std::int32_t& last) {
    std::int32_t now = blocks.next.load(std::memory_order_relaxed);
    for (;;) {
        if (now >= blocks.end) return false;
        const std::int32_t share = (blocks.end - now) / blocks.parts;
        const std::int32_t size = share > blocks.minimumBlock ? share : blocks.minimumBlock;
        const std::int32_t after = blocks.end - now < size ? blocks.end : now + size;
        if (blocks.next.compare_exchange_weak(now, after, std::memory_order_relaxed)) {
            first = now;
            last = after;
            return true;
        }
    }
}
