// A worker team: its threads, started on first use, and how a task is
// handed to them and awaited.

#include "workers/worker_team.h"

#include "platform/platform.h"
#include "workers/wait.h"

#include <atomic>
#include <new>

namespace {

// Each thread runs row loops only; a small stack keeps a team cheap in
// address space.
constexpr std::size_t stackBytes = std::size_t{256} << 10;
// Beyond its stack, a thread has a guard below it (a page, or the size of
// several on systems of large pages), its descriptor and thread-local
// storage, and the kernel's own stack and records for it.
constexpr std::size_t threadOverheadBytes = std::size_t{64} << 10;

}  // namespace

struct WorkerTeamState;

namespace {

// What a new thread is told: its team and its place in it.
struct Start {
    WorkerTeamState* state;
    std::int32_t member;
};

}  // namespace

struct WorkerTeamState {
    PlatformThread threads[largestTeam];
    Start starts[largestTeam];
    std::int32_t threadCount = 0;
    std::int32_t members = 1;
    TeamTask task = nullptr;
    void* context = nullptr;
    // The number of the task handed out last, announced by the caller;
    // and the number of the task the threads have all finished, announced
    // by the last of them to finish it (pending counts them down).
    std::atomic<std::int32_t> generation{0};
    std::atomic<std::int32_t> finished{0};
    std::atomic<std::int32_t> pending{0};
    bool quit = false;
};

namespace {

void memberLoop(void* argument) {
    const Start start = *static_cast<Start*>(argument);
    WorkerTeamState& state = *start.state;
    std::int32_t seen = 0;
    for (;;) {
        seen = awaitChange(state.generation, seen);
        if (state.quit) return;
        state.task(state.context, start.member, state.members);
        if (state.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) announce(state.finished, seen);
    }
}

// Hands the next task to every thread. (After 2^32 tasks the number wraps
// round; it is only ever compared for a change.)
void handOutTask(WorkerTeamState& state) {
    state.pending.store(state.threadCount, std::memory_order_relaxed);
    const auto next = static_cast<std::uint32_t>(state.generation.load(std::memory_order_relaxed)) + 1;
    announce(state.generation, static_cast<std::int32_t>(next));
}

void awaitThreads(WorkerTeamState& state) {
    const std::int32_t handedOut = state.generation.load(std::memory_order_relaxed);
    for (std::int32_t now = state.finished.load(std::memory_order_acquire); now != handedOut;) {
        now = awaitChange(state.finished, now);
    }
}

// Starts the threads of a team that has none yet.
void startThreads(WorkerTeam& team) {
    const std::int32_t wanted = team.wanted > largestTeam ? largestTeam : team.wanted;
    team.wanted = 1;  // whatever happens, only once
    auto* state = new (std::nothrow) WorkerTeamState;
    if (state == nullptr) return;
    for (std::int32_t member = 1; member < wanted; ++member) {
        state->starts[member] = Start{state, member};
        PlatformThread& thread = state->threads[state->threadCount];
        thread.entry = memberLoop;
        thread.argument = &state->starts[member];
        if (!systemPlatform.startThread(thread, stackBytes)) break;
        ++state->threadCount;
    }
    if (state->threadCount == 0) {
        delete state;
        return;
    }
    state->members = state->threadCount + 1;
    team.members = state->members;
    team.state = state;
}

}  // namespace

std::size_t teamBytes(std::int32_t wanted) {
    const std::int32_t members = wanted > largestTeam ? largestTeam : wanted;
    if (members <= 1) return 0;
    return sizeof(WorkerTeamState) + static_cast<std::size_t>(members - 1) * (stackBytes + threadOverheadBytes);
}

void startTeam(WorkerTeam& team, std::int32_t wanted) {
    team = WorkerTeam{};
    team.wanted = wanted > 1 ? wanted : 1;
}

void stopTeam(WorkerTeam& team) {
    WorkerTeamState* state = team.state;
    if (state != nullptr) {
        state->quit = true;
        handOutTask(*state);
        for (std::int32_t t = 0; t < state->threadCount; ++t) systemPlatform.joinThread(state->threads[t]);
        delete state;
    }
    team = WorkerTeam{};
}

void runTeam(WorkerTeam& team, TeamTask task, void* context, std::int32_t shares) {
    if (team.state == nullptr && team.wanted > 1 && shares >= 2 * team.wanted) startThreads(team);
    WorkerTeamState* state = team.state;
    if (state == nullptr || shares < 2 * state->members) {
        task(context, 0, 1);
        return;
    }
    state->task = task;
    state->context = context;
    handOutTask(*state);
    task(context, 0, state->members);
    awaitThreads(*state);
}
