#pragma once

// Ends the test program with a message when a test's members stop moving,
// so that a wait that is never woken, or a loop that never ends, fails
// within seconds with its cause instead of hanging until the suite's time
// limit. The members (the test's threads, or a team's members in the tasks
// a test gives them) note what they are doing as they go; when none has
// moved for `stall`, the message gives each member's last note and how
// long ago it was made, and on Linux whether it has run or slept since,
// names the member that stopped first, and the program aborts. A probe may
// add progress the members cannot note themselves (the rows of a phase
// becoming final), with words of its own for the message. A test that
// notes nothing is given `stall` to finish in all.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#ifdef __linux__
#include <pthread.h>
#include <time.h>
#endif

class Watchdog {
public:
    using Clock = std::chrono::steady_clock;
    // Progress the members do not note: a count that grows as they go,
    // and what it means now, in words.
    using Probe = std::function<std::int64_t(std::string& state)>;

    // Members 0 to capacity - 1 may note.
    static constexpr int capacity = 72;

    explicit Watchdog(const char* what, std::chrono::seconds stall = std::chrono::seconds(5), Probe probe = {})
        : what_(what), stall_(stall), probe_(std::move(probe)), thread_([this] { watch(); }) {}

    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Member `member` now does `doing` (text that outlives the watchdog),
    // at `step` (a task's or a turn's number); called on the member's own
    // thread.
    void note(int member, const char* doing, std::int64_t step = 0) {
        if (member < 0 || member >= capacity) return;
        Note& n = notes_[member];
#ifdef __linux__
        // The thread that notes for a member may change (a team made anew).
        clockid_t clock{};
        n.clockKnown.store(pthread_getcpuclockid(pthread_self(), &clock) == 0, std::memory_order_relaxed);
        n.clock.store(clock, std::memory_order_relaxed);
#endif
        n.doing.store(doing, std::memory_order_relaxed);
        n.step.store(step, std::memory_order_relaxed);
        n.at.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        n.moves.fetch_add(1, std::memory_order_release);
    }

private:
    struct Note {
        std::atomic<const char*> doing{nullptr};
        std::atomic<std::int64_t> step{0};
        std::atomic<std::uint64_t> moves{0};
        std::atomic<Clock::rep> at{0};  // when it was made
#ifdef __linux__
        std::atomic<clockid_t> clock{};
        std::atomic<bool> clockKnown{false};
#endif
    };

    // What the watchdog saw of a member: its moves, when it made its last
    // note, and its processor time when the watchdog saw that.
    struct Seen {
        std::uint64_t moves = 0;
        Clock::time_point at{};
        double processorSeconds = -1.0;
    };

    double processorSeconds(const Note& n) const {
#ifdef __linux__
        timespec used{};
        if (n.clockKnown.load(std::memory_order_acquire) && clock_gettime(n.clock.load(), &used) == 0) {
            return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
        }
#else
        static_cast<void>(n);
#endif
        return -1.0;
    }

    static double secondsSince(Clock::time_point then, Clock::time_point now) {
        return std::chrono::duration<double>(now - then).count();
    }

    void report(const Seen* seen, Clock::time_point now, const std::string& state) const {
        std::fprintf(stderr, "%s: no member has moved for %lld s: a wait that is never woken, or a loop that never ends\n",
                     what_, static_cast<long long>(stall_.count()));
        int first = -1;
        for (int m = 0; m < capacity; ++m) {
            if (seen[m].moves != 0 && (first < 0 || seen[m].at < seen[first].at)) first = m;
        }
        for (int m = 0; m < capacity; ++m) {
            if (seen[m].moves == 0) continue;
            const Note& n = notes_[m];
            const double used = processorSeconds(n);
            const bool told = used >= 0 && seen[m].processorSeconds >= 0;
            const double ran = used - seen[m].processorSeconds;
            std::fprintf(stderr, "  member %d%s: %s (%lld), %.1f s ago", m, m == first ? ", the first to stop" : "",
                         n.doing.load(std::memory_order_relaxed), static_cast<long long>(n.step.load()),
                         secondsSince(seen[m].at, now));
            if (told && ran > 0.5) {
                std::fprintf(stderr, ", running since (%.1f s of processor time)", ran);
            } else if (told) {
                std::fprintf(stderr, ", asleep since");
            }
            std::fprintf(stderr, "\n");
        }
        if (!state.empty()) std::fprintf(stderr, "  %s\n", state.c_str());
    }

    void watch() {
        Seen seen[capacity];
        const Clock::time_point start = Clock::now();
        Clock::time_point lastMove = start;
        std::int64_t progress = 0;
        std::string state;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (done_.wait_for(lock, std::chrono::milliseconds(50), [this] { return finished_; })) return;
            const Clock::time_point now = Clock::now();
            for (int m = 0; m < capacity; ++m) {
                const std::uint64_t moves = notes_[m].moves.load(std::memory_order_acquire);
                if (moves == seen[m].moves) continue;
                seen[m].moves = moves;
                seen[m].at = Clock::time_point(Clock::duration(notes_[m].at.load(std::memory_order_relaxed)));
                seen[m].processorSeconds = processorSeconds(notes_[m]);
                lastMove = now;
            }
            if (probe_) {
                state.clear();
                const std::int64_t latest = probe_(state);
                if (latest != progress) {
                    progress = latest;
                    lastMove = now;
                }
            }
            if (now - lastMove >= stall_) {
                report(seen, now, state);
                std::abort();
            }
        }
    }

    const char* what_;
    std::chrono::seconds stall_;
    Probe probe_;
    Note notes_[capacity];
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};
