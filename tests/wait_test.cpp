// The members' wait: a change is seen with what was written before it,
// whether the waiter is still spinning, just going to sleep or asleep; one
// announce wakes every sleeper of its word and only of its word; nothing is
// lost when the two sides share one processor; and a long wait leaves the
// processor.

#include "workers/wait.h"

#include "tests/watchdog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Busy for a while without sleeping, so that the other side's wait ends at
// any point of its spin or after it.
void busyFor(microseconds length) {
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
    }
}

#ifdef __linux__
// Keeps the calling thread to the first processor the process may run on.
void toFirstProcessor() {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
}
#endif

// Two threads hand a turn back and forth, each writing a payload before it
// announces; the delays before each hand-over straddle the spin bound, so
// that the waits end while spinning, while going to sleep and while asleep:
// a lost wake-up hangs (and the watchdog fails the test, naming the side
// that waits and its turn), a missing ordering shows as a payload not yet
// seen. On one processor, as a quota of one leaves a team, a waiter is
// often taken off the processor in the middle of its wait.
void handTurns(const char* what, int turns, [[maybe_unused]] bool oneProcessor) {
    Watchdog watchdog(what);
    std::atomic<std::int32_t> ping{0};
    std::atomic<std::int32_t> pong{0};
    std::array<int, 64> payload{};
    std::atomic<int> wrongPayloads{0};
    const auto delays = [turns](std::uint32_t seed) {
        std::vector<int> d(static_cast<std::size_t>(turns));
        std::mt19937 random(seed);
        for (int& v : d) v = static_cast<int>(random() % (3 * spinMicroseconds));
        return d;
    };
    const std::vector<int> otherDelays = delays(2);
    std::thread other([&] {
#ifdef __linux__
        if (oneProcessor) toFirstProcessor();
#endif
        for (std::int32_t turn = 1; turn <= turns; ++turn) {
            watchdog.note(1, "the other thread waits for the ping of its turn", turn);
            if (awaitChange(ping, turn - 1) != turn) wrongPayloads.fetch_add(1);
            for (const int v : payload) {
                if (v != turn) wrongPayloads.fetch_add(1);
            }
            busyFor(microseconds(otherDelays[static_cast<std::size_t>(turn - 1)]));
            payload.fill(-turn);
            announce(pong, turn);
        }
    });
#ifdef __linux__
    if (oneProcessor) toFirstProcessor();
#endif
    const std::vector<int> ownDelays = delays(1);
    for (std::int32_t turn = 1; turn <= turns; ++turn) {
        busyFor(microseconds(ownDelays[static_cast<std::size_t>(turn - 1)]));
        payload.fill(turn);
        announce(ping, turn);
        watchdog.note(0, "the test's thread waits for the pong of its turn", turn);
        if (awaitChange(pong, turn - 1) != turn) wrongPayloads.fetch_add(1);
        for (const int v : payload) {
            if (v != -turn) wrongPayloads.fetch_add(1);
        }
    }
    other.join();
    EXPECT_EQ(wrongPayloads.load(), 0);
}

TEST(Wait, TurnsHandedBackAndForthAreSeenWithWhatCameBefore) {
    handTurns("turns handed back and forth", 4000, false);
}

#ifdef __linux__
TEST(Wait, TurnsHandedOnOneProcessorAreNotLost) {
    std::thread pinned([] { handTurns("turns handed back and forth on one processor", 1000, true); });
    pinned.join();
}
#endif

TEST(Wait, OneAnnounceWakesEverySleeperOfTheWord) {
    Watchdog watchdog("sleepers of one word");
    constexpr int sleeperCount = 8;
    std::atomic<std::int32_t> word{0};
    for (std::int32_t round = 1; round <= 10; ++round) {
        std::atomic<int> woken{0};
        std::vector<std::thread> sleepers;
        watchdog.note(0, "the test's thread starts the sleepers of the round", round);
        for (int s = 0; s < sleeperCount; ++s) {
            sleepers.emplace_back([&, s] {
                watchdog.note(s + 1, "a sleeper waits on the word in the round", round);
                if (awaitChange(word, round - 1) == round) woken.fetch_add(1);
                watchdog.note(s + 1, "a sleeper was woken in the round", round);
            });
        }
        std::this_thread::sleep_for(milliseconds(20));  // long past the spin: all asleep
        EXPECT_EQ(woken.load(), 0);
        announce(word, round);
        watchdog.note(0, "the test's thread has announced and waits for the sleepers of the round to end", round);
        for (std::thread& t : sleepers) t.join();
        EXPECT_EQ(woken.load(), sleeperCount) << "round " << round;
    }
}

// Words near each other or far apart (sharing the standard library's
// table of waiters): an announce on one must not end a wait on the other.
TEST(Wait, AnAnnounceOnAnotherWordDoesNotEndTheWait) {
    Watchdog watchdog("an announce on another word");
    std::vector<std::atomic<std::int32_t>> words(1024);
    for (const std::size_t apart : {std::size_t{1}, std::size_t{64}, std::size_t{1000}}) {
        std::atomic<std::int32_t>& awaited = words[0];
        std::atomic<std::int32_t>& other = words[apart];
        awaited.store(0);
        std::atomic<std::int32_t> returned{-1};
        watchdog.note(0, "the test's thread announces on the words this far apart", static_cast<std::int64_t>(apart));
        std::thread waiter([&] {
            watchdog.note(1, "the lone waiter waits on its word, this far from the other", static_cast<std::int64_t>(apart));
            returned.store(awaitChange(awaited, 0));
            watchdog.note(1, "the lone waiter was woken", static_cast<std::int64_t>(apart));
        });
        std::this_thread::sleep_for(milliseconds(20));
        announce(other, 7);
        std::this_thread::sleep_for(milliseconds(20));
        EXPECT_EQ(returned.load(), -1) << apart;
        announce(awaited, 3);
        watchdog.note(0, "the test's thread has announced on the awaited word and waits for the waiter to end",
                      static_cast<std::int64_t>(apart));
        waiter.join();
        EXPECT_EQ(returned.load(), 3) << apart;
    }
}

std::chrono::nanoseconds threadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A wait of 300 ms that spun would take as much processor time; one that
// sleeps takes its spin and little more.
TEST(Wait, ALongWaitLeavesTheProcessor) {
    Watchdog watchdog("a long wait");
    std::atomic<std::int32_t> word{0};
    std::chrono::nanoseconds used{};
    watchdog.note(0, "the test's thread waits 300 ms, then announces");
    std::thread waiter([&] {
        watchdog.note(1, "the lone waiter waits");
        const auto before = threadTime();
        awaitChange(word, 0);
        used = threadTime() - before;
        watchdog.note(1, "the lone waiter was woken");
    });
    std::this_thread::sleep_for(milliseconds(300));
    announce(word, 1);
    watchdog.note(0, "the test's thread has announced and waits for the waiter to end");
    waiter.join();
    EXPECT_LT(used, milliseconds(100));
}

}  // namespace
