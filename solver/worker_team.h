#pragma once

#include <atomic>
#include <cstdint>

// A few threads that one solver phase shares its row work among, for the
// length of that phase. The caller is member 0 and works too, so a team of
// one is the caller alone. Which member works a row may be fixed by its
// index or taken by whoever is free first (RowBlocks), but every row keeps
// its own sequence of operations, so the result is the same for any number
// of members and any timing.
struct WorkerTeamState;

struct WorkerTeam {
    std::int32_t wanted = 1;   // members asked for; threads start on first use
    std::int32_t members = 1;  // members it has
    WorkerTeamState* state = nullptr;
};

// The processors this process may run on (its affinity), at least 1.
std::int32_t availableProcessors();

// How many members a phase on n unknowns should have: 1 below a few
// hundred unknowns, where threads do not pay, and otherwise up to the
// available processors.
std::int32_t teamSizeFor(std::int32_t n);

// Makes teamSizeFor give this size whatever n is (the tests run every phase
// with teams of several sizes); 0 goes back to the size chosen from n.
void forceTeamSize(std::int32_t members);

// A team of up to `wanted` members: the caller and wanted - 1 threads, which
// are started when the first task large enough to share comes. When a thread
// cannot be created (no memory for its stack, a limit on threads) the team
// goes on with the members it has, down to the caller alone; that is never
// an error.
void startTeam(WorkerTeam& team, std::int32_t wanted);

// Ends the threads and leaves a team of one.
void stopTeam(WorkerTeam& team);

using TeamTask = void (*)(void* context, std::int32_t member, std::int32_t members);

// Runs task(context, member, members) once on every member at the same time
// and returns when all have returned. What one member writes before it
// returns is seen by every member after runTeam returns. shares is how many
// pieces the work has (rows, say): with fewer than two for each member the
// caller does it all, as the team of one it then is (members = 1), since
// waking the threads would cost more.
void runTeam(WorkerTeam& team, TeamTask task, void* context, std::int32_t shares);

// One round of waiting for another member: a pause, and every 64th round
// the processor given away, in case the member waited for has none.
void relax(int round);

// The contiguous part [first, last) of [from, to) that member takes.
inline void shareOfRange(std::int32_t from, std::int32_t to, std::int32_t member, std::int32_t members,
                         std::int32_t& first, std::int32_t& last);

// The contiguous part [first, last) of [0, count) that member takes.
inline void shareOf(std::int32_t count, std::int32_t member, std::int32_t members, std::int32_t& first,
                    std::int32_t& last) {
    const auto total = static_cast<std::int64_t>(count);
    first = static_cast<std::int32_t>(total * member / members);
    last = static_cast<std::int32_t>(total * (member + 1) / members);
}

inline void shareOfRange(std::int32_t from, std::int32_t to, std::int32_t member, std::int32_t members,
                         std::int32_t& first, std::int32_t& last) {
    shareOf(to - from, member, members, first, last);
    first += from;
    last += from;
}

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
    blocks.parts = 2 * members;
    blocks.minimumBlock = minimumBlock;
}

// The next block [first, last), or false when none is left.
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
