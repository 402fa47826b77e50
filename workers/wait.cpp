#include "workers/wait.h"

#include <sched.h>

void relax(int round) {
    if (round % 64 == 63) {
        sched_yield();
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

std::int32_t awaitChange(const std::atomic<std::int32_t>& word, std::int32_t from) {
    for (int round = 0;; ++round) {
        const std::int32_t now = word.load(std::memory_order_acquire);
        if (now != from) return now;
        relax(round);
    }
}

void announce(std::atomic<std::int32_t>& word, std::int32_t value) { word.store(value, std::memory_order_release); }
