// The worker team: every piece worked once by the member its index or its
// block gives, small tasks kept by the caller, sleeping members woken for
// every task, the caller alone when no thread can be made, and the
// estimate of its memory.

#include "workers/worker_team.h"

#include "tests/watchdog.h"
#include "workers/row_blocks.h"
#include "workers/shares.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Where a member is in the tasks of these tests, for the watchdog: its
// share of task `task` begun or done, and the caller handing a task out.
void noteShare(Watchdog* watchdog, std::int32_t member, bool done, std::int64_t task) {
    if (watchdog == nullptr) return;
    if (!done) {
        watchdog->note(member, "works its share of the task", task);
    } else if (member == 0) {
        watchdog->note(member, "the caller did its share and waits in runTeam for the others'", task);
    } else {
        watchdog->note(member, "a thread did its share and waits for the next task", task);
    }
}

void noteHandedOut(Watchdog& watchdog, std::int64_t task) {
    watchdog.note(0, "the caller hands out the task in runTeam", task);
}

// Each member marks the rows of its share with its index.
struct Marks {
    std::vector<int> owner;
    std::atomic<int> calls{0};
    std::atomic<int> membersSeen{0};
    Watchdog* watchdog = nullptr;
    std::int64_t task = 0;
};

void mark(void* context, std::int32_t member, std::int32_t members) {
    auto& marks = *static_cast<Marks*>(context);
    noteShare(marks.watchdog, member, false, marks.task);
    std::int32_t first = 0;
    std::int32_t last = 0;
    shareOf(static_cast<std::int32_t>(marks.owner.size()), member, members, first, last);
    for (std::int32_t r = first; r < last; ++r) marks.owner[static_cast<std::size_t>(r)] += member + 1;
    marks.calls.fetch_add(1);
    marks.membersSeen.store(members);
    noteShare(marks.watchdog, member, true, marks.task);
}

TEST(WorkerTeam, EveryRowIsWorkedOnceByTheMemberItsIndexGives) {
    Watchdog watchdog("tasks shared by index");
    std::int64_t task = 0;
    for (const std::int32_t wanted : {1, 2, 3, 8, 64, 100}) {
        WorkerTeam team;
        startTeam(team, wanted);
        for (int round = 0; round < 50; ++round) {
            Marks marks;
            marks.owner.assign(1000, 0);
            marks.watchdog = &watchdog;
            marks.task = ++task;
            noteHandedOut(watchdog, task);
            runTeam(team, mark, &marks, 1000);
            const int members = marks.membersSeen.load();
            EXPECT_EQ(marks.calls.load(), members) << wanted;
            EXPECT_EQ(members, team.members) << wanted;
            for (std::int32_t r = 0; r < 1000; ++r) {
                std::int32_t first = 0;
                std::int32_t last = 0;
                std::int32_t expected = -1;
                for (std::int32_t m = 0; m < members; ++m) {
                    shareOf(1000, m, members, first, last);
                    if (r >= first && r < last) expected = m + 1;
                }
                ASSERT_EQ(marks.owner[static_cast<std::size_t>(r)], expected) << "row " << r << ", team of " << wanted;
            }
        }
        EXPECT_LE(team.members, wanted < 64 ? wanted : 64);
        stopTeam(team);
        EXPECT_EQ(team.members, 1);
    }
}

// Members taking blocks of a range: every row is taken once, whoever takes
// it, and no block but the last is shorter than asked.
struct Blocks {
    RowBlocks blocks;
    std::vector<std::atomic<int>> taken;
    std::atomic<int> shortBlocks{0};
    std::int32_t minimum = 1;
    Watchdog* watchdog = nullptr;
    std::int64_t task = 0;
    explicit Blocks(std::size_t rows) : taken(rows) {}
};

void takeBlocks(void* context, std::int32_t member, std::int32_t) {
    auto& b = *static_cast<Blocks*>(context);
    noteShare(b.watchdog, member, false, b.task);
    std::int32_t first = 0;
    std::int32_t last = 0;
    while (takeBlock(b.blocks, first, last)) {
        if (last - first < b.minimum && last != b.blocks.end) b.shortBlocks.fetch_add(1);
        for (std::int32_t r = first; r < last; ++r) b.taken[static_cast<std::size_t>(r)].fetch_add(1);
    }
    noteShare(b.watchdog, member, true, b.task);
}

TEST(WorkerTeam, BlocksCoverTheRangeOnceWhoeverTakesThem) {
    const struct {
        std::int32_t wanted, from, to, minimum;
    } cases[] = {{1, 0, 1000, 4}, {3, 5, 1000, 4}, {8, 100, 3000, 16}, {8, 0, 7, 4}, {64, 1, 2, 1}, {8, 3, 3, 4}};
    Watchdog watchdog("blocks taken by whoever is free");
    std::int64_t task = 0;
    for (const auto& c : cases) {
        WorkerTeam team;
        startTeam(team, c.wanted);
        for (int round = 0; round < 20; ++round) {
            Blocks b(static_cast<std::size_t>(c.to));
            b.minimum = c.minimum;
            b.watchdog = &watchdog;
            b.task = ++task;
            startBlocks(b.blocks, c.from, c.to, team.members, c.minimum);
            noteHandedOut(watchdog, task);
            runTeam(team, takeBlocks, &b, c.to - c.from);
            for (std::int32_t r = 0; r < c.to; ++r) {
                ASSERT_EQ(b.taken[static_cast<std::size_t>(r)].load(), r >= c.from ? 1 : 0)
                    << "row " << r << " of [" << c.from << ", " << c.to << "), team of " << c.wanted;
            }
            EXPECT_EQ(b.shortBlocks.load(), 0);
        }
        stopTeam(team);
    }
}

TEST(WorkerTeam, SmallTasksStayWithTheCaller) {
    WorkerTeam team;
    startTeam(team, 8);
    Marks marks;
    marks.owner.assign(15, 0);
    runTeam(team, mark, &marks, 15);  // fewer than two shares for each of 8
    EXPECT_EQ(marks.calls.load(), 1);
    EXPECT_EQ(marks.membersSeen.load(), 1);
    EXPECT_EQ(team.state, nullptr) << "no thread is started for a task the caller does alone";
    stopTeam(team);
}

// Each member counts its calls; the last member takes far longer than the
// others.
struct Calls {
    std::atomic<int> perMember[8] = {};
    std::atomic<int> membersSeen{0};
    Watchdog* watchdog = nullptr;
    std::int64_t task = 0;
};

void countWithOneSlowMember(void* context, std::int32_t member, std::int32_t members) {
    auto& calls = *static_cast<Calls*>(context);
    noteShare(calls.watchdog, member, false, calls.task);
    if (member == members - 1) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    calls.perMember[member].fetch_add(1);
    calls.membersSeen.store(members);
    noteShare(calls.watchdog, member, true, calls.task);
}

// Tasks far apart in time, and a member far slower than the rest: the
// threads are asleep when each task comes, and the caller is asleep when the
// slow member finishes. Each is woken, no member misses a task, and runTeam
// returns only once all have finished. A wake that is lost (the caller is
// the only one asleep on its word) stops the team, and the watchdog names
// the member and the task.
TEST(WorkerTeam, MembersAsleepAreWokenForEveryTask) {
    Watchdog watchdog("members asleep between tasks");
    WorkerTeam team;
    startTeam(team, 4);
    Calls calls;
    calls.watchdog = &watchdog;
    for (int task = 1; task <= 30; ++task) {
        watchdog.note(0, "the caller waits before handing out the task", task);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        calls.task = task;
        noteHandedOut(watchdog, task);
        runTeam(team, countWithOneSlowMember, &calls, 1000);
        for (std::int32_t m = 0; m < team.members; ++m) ASSERT_EQ(calls.perMember[m].load(), task) << "member " << m;
    }
    EXPECT_EQ(calls.membersSeen.load(), team.members);
    stopTeam(team);
}

// (Not under AddressSanitizer, whose own reservations an address-space limit
// breaks, nor under an emulator.)
#if !defined(_WIN32) && !defined(NALVEX_TESTS_UNDER_EMULATOR) && !defined(__SANITIZE_ADDRESS__)
// Run alone in a process of its own (see the test below): under an
// address-space limit just above what the process uses, no thread stack can
// be had, so the team must shrink to the caller, and the work must still be
// done, all of it.
TEST(WorkerTeamAlone, DISABLED_CallerDoesTheWorkWhenNoThreadCanBeMade) {
    // The test's own memory first: under the limit only the team asks for more.
    Marks marks;
    marks.owner.assign(4000, 0);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    ASSERT_GT(pages, 0);
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &now), 0);
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit tight{used + (rlim_t{64} << 10), now.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    WorkerTeam team;
    startTeam(team, 8);
    runTeam(team, mark, &marks, 4000);
    EXPECT_EQ(team.members, 1);
    EXPECT_EQ(marks.membersSeen.load(), 1);
    for (const int owner : marks.owner) ASSERT_EQ(owner, 1);
    stopTeam(team);
}

TEST(WorkerTeam, WithoutRoomForThreadsTheCallerDoesTheWorkAlone) {
    // A fresh process: one that has ended threads before keeps their stacks
    // for the next ones, which a limit on new memory does not stop.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl("/proc/self/exe", "worker-team-alone", "--gtest_also_run_disabled_tests",
              "--gtest_filter=WorkerTeamAlone.DISABLED_CallerDoesTheWorkWhenNoThreadCanBeMade",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

#if defined(__GLIBC__)
// Each member's stack as the system made it, its guard included.
struct Stacks {
    std::atomic<std::size_t> bytes{0};
    std::atomic<int> threads{0};
};

void measureStack(void* context, std::int32_t member, std::int32_t) {
    if (member == 0) return;  // the caller's own stack is not the team's
    auto& stacks = *static_cast<Stacks*>(context);
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    std::size_t size = 0;
    std::size_t guard = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_getguardsize(&attributes, &guard);
    pthread_attr_destroy(&attributes);
    stacks.bytes.fetch_add(size + guard);
    stacks.threads.fetch_add(1);
}

// The memory check counts a team's threads by teamBytes; it must cover the
// stacks the threads really have.
TEST(WorkerTeam, ItsEstimateCoversTheStacksOfItsThreads) {
    Watchdog watchdog("the team's stacks");
    for (const std::int32_t wanted : {2, 5, 64}) {
        WorkerTeam team;
        startTeam(team, wanted);
        Stacks stacks;
        noteHandedOut(watchdog, wanted);
        runTeam(team, measureStack, &stacks, 1000);
        watchdog.note(0, "the caller has the stacks measured", wanted);
        const std::int32_t members = team.members;
        stopTeam(team);
        EXPECT_EQ(stacks.threads.load(), members - 1) << wanted;
        EXPECT_GT(stacks.bytes.load(), 0u);
        EXPECT_LE(stacks.bytes.load(), teamBytes(wanted)) << wanted << " members";
    }
    EXPECT_EQ(teamBytes(1), 0u);
    EXPECT_EQ(teamBytes(1000), teamBytes(largestTeam));
}
#endif

}  // namespace
