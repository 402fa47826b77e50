// A wait spins for a bounded time and then sleeps on the word itself: a
// futex on Linux, WaitOnAddress on Windows, a condition variable elsewhere
// (and wherever NALVEX_PORTABLE_WAIT is defined, so that the tests can run
// that form too).
//
// An announce must be cheap when nobody sleeps, since the phases announce a
// row or a panel far more often than anyone sleeps: so it asks the system to
// wake sleepers only when the sleeper count of the word's slot (a table of
// counts shared by words whose addresses fall in the same slot) is not zero.
// That reading could miss a sleeper that is just going to sleep, were it
// not for the order of the steps. A sleeper adds itself to the count and
// only then reads the word once more before it sleeps; the announcer stores
// the word and only then reads the count. All four are sequentially
// consistent, so either the sleeper's read sees the new value (and it does
// not sleep), or the announcer's read sees the sleeper (and wakes it). The
// remaining window, a sleeper counted but not yet asleep when the wake
// comes, is closed by the sleep itself: futex and WaitOnAddress compare the
// word with `from` and sleep only while they are equal, as one step against
// any wake; the condition variable does the same under its mutex.

#include "workers/wait.h"

#include <chrono>
#include <climits>
#include <cstddef>

#if defined(_WIN32) && !defined(NALVEX_PORTABLE_WAIT)
#define NALVEX_WAIT_ON_ADDRESS 1
#include <windows.h>
#elif defined(__linux__) && !defined(NALVEX_PORTABLE_WAIT)
#define NALVEX_FUTEX 1
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <pthread.h>
#endif

namespace {

static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t) && std::atomic<std::int32_t>::is_always_lock_free,
              "the system sleeps on the word's own four bytes");

constexpr int slotCount = 64;

// Each slot's count on a cache line of its own: the counts are read by
// every announce.
struct alignas(64) Slot {
    std::atomic<std::int32_t> sleepers{0};
};

Slot slots[slotCount];

// Words next to each other (the rows' states) fall in different slots.
std::size_t slotOf(const std::atomic<std::int32_t>& word) {
    return (reinterpret_cast<std::uintptr_t>(&word) / sizeof(std::int32_t)) % slotCount;
}

void pauseProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield" ::: "memory");
#endif
}

#if defined(NALVEX_FUTEX)

std::int32_t* address(const std::atomic<std::int32_t>& word) {
    return reinterpret_cast<std::int32_t*>(const_cast<std::atomic<std::int32_t>*>(&word));
}

// Returns when woken, at once when word no longer holds from, or for no
// reason (a signal): the caller reads the word again.
void sleepOn(const std::atomic<std::int32_t>& word, std::int32_t from) {
    syscall(SYS_futex, address(word), FUTEX_WAIT_PRIVATE, from, nullptr, nullptr, 0);
}

void wakeAll(std::atomic<std::int32_t>& word) {
    syscall(SYS_futex, address(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

#elif defined(NALVEX_WAIT_ON_ADDRESS)

void sleepOn(const std::atomic<std::int32_t>& word, std::int32_t from) {
    WaitOnAddress(const_cast<std::atomic<std::int32_t>*>(&word), &from, sizeof from, INFINITE);
}

void wakeAll(std::atomic<std::int32_t>& word) { WakeByAddressAll(&word); }

#else

// One mutex and condition variable a slot; a wake wakes every sleeper of the
// slot, and those whose word has not changed sleep again.
struct Bed {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
};

Bed beds[slotCount];

void sleepOn(const std::atomic<std::int32_t>& word, std::int32_t from) {
    Bed& bed = beds[slotOf(word)];
    pthread_mutex_lock(&bed.lock);
    if (word.load(std::memory_order_seq_cst) == from) pthread_cond_wait(&bed.changed, &bed.lock);
    pthread_mutex_unlock(&bed.lock);
}

// Taking the mutex after the store means a sleeper either read the word
// after the store or was waiting on the condition already.
void wakeAll(std::atomic<std::int32_t>& word) {
    Bed& bed = beds[slotOf(word)];
    pthread_mutex_lock(&bed.lock);
    pthread_mutex_unlock(&bed.lock);
    pthread_cond_broadcast(&bed.changed);
}

#endif

std::int32_t sleepUntilChange(const std::atomic<std::int32_t>& word, std::int32_t from) {
    std::atomic<std::int32_t>& sleepers = slots[slotOf(word)].sleepers;
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    std::int32_t now = from;
    while ((now = word.load(std::memory_order_seq_cst)) == from) sleepOn(word, from);
    sleepers.fetch_sub(1, std::memory_order_relaxed);
    return now;
}

// The spin bound (spinMicroseconds, 50) against what a sleep costs: on the
// 15-processor machine this was measured on, a wake takes the waker 6-8 us
// and the sleeper runs some 33 us after it. A wait shorter than that is
// cheaper spun; spinning somewhat longer before sleeping keeps any wait
// within about twice the cheaper of the two. The spin reads the clock only
// every so many pauses (a pause is some 30 ns, a clock reading about as
// long).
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
    return sleepUntilChange(word, from);
}

// The store is an exchange: a read-modify-write, which no processor or
// emulator lets the read of the count pass. A plain sequentially consistent
// store (a store-release on ARM64) followed by that read was seen passing
// under qemu's ARM64 emulation on an x86-64 host, which gave its x86
// store buffer its way: both sides then read the old values and the
// sleeper was never woken (the Wait and fast-solver tests hung, some runs
// in ten). On x86-64 such a store is already an exchange.
void announce(std::atomic<std::int32_t>& word, std::int32_t value) {
    word.exchange(value, std::memory_order_seq_cst);
    if (slots[slotOf(word)].sleepers.load(std::memory_order_seq_cst) != 0) wakeAll(word);
}
