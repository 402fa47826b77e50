// How a member waits: a bounded spin on the word, then the platform's sleep
// on it until an announce wakes it.

#include "workers/wait.h"

#include "platform/platform.h"

#include <chrono>

namespace {

void pauseProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield" ::: "memory");
#endif
}

// The spin reads the clock only every so many pauses, since a reading
// costs about as much as a pause.
constexpr int roundsPerClockReading = 16;

}  // namespace

std::int32_t awaitChange(const std::atomic<std::int32_t>& word, std::int32_t from) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point start{};
    for (int round = 0;; ++round) {
        const std::int32_t now = word.load(std::memory_order_acquire);
        if (now != from) return now;
        if (round % roundsPerClockReading == roundsPerClockReading - 1) {
            const Clock::time_point time = Clock::now();
            if (round < roundsPerClockReading) {
                start = time;
            } else if (time - start >= std::chrono::microseconds(spinMicroseconds)) {
                break;
            }
        }
        pauseProcessor();
    }
    // Sequentially consistent, like the announcer's exchange: a sleeper that
    // reads the old value is seen by the announcer's wake, which comes after.
    std::int32_t now = from;
    while ((now = word.load(std::memory_order_seq_cst)) == from) systemPlatform.sleepWhile(word, from);
    return now;
}

void announce(std::atomic<std::int32_t>& word, std::int32_t value) {
    // An exchange, not a store: the wake's check for sleepers must not come
    // before it. Both orders promise that, but an emulator may carry a
    // store-release and a later load-acquire over without the fence between
    // them (qemu's user mode does, and then loses wakes), while it always
    // carries a read-modify-write over as a full barrier.
    word.exchange(value, std::memory_order_seq_cst);
    systemPlatform.wakeAll(word);
}
