#include "workers/worker_team.h"

#include "workers/wait.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <pthread.h>

#ifndef _WIN32
#include <csignal>
#endif

// The threads are made with pthread_create rather than std::thread: a
// std::thread that cannot be started reports it by throwing, and the
// program's own code neither throws nor catches; pthread_create just says
// so. (MinGW-w64's POSIX threads make the same call work on Windows.)

namespace {

constexpr std::int32_t largestTeam = 64;
// Each thread runs row loops only; a small stack keeps a team cheap in
// address space.
constexpr std::size_t stackBytes = std::size_t{256} << 10;
// A member waits for the next task by spinning this many rounds first:
// a phase hands out a task per pivot, far more often than a thread can be
// put to sleep and woken. Every few rounds it gives its processor away, in
// case a member it waits for has none (a machine busy with other work).
constexpr int spinRounds = 20000;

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
    pthread_t threads[largestTeam];
    Start starts[largestTeam];
    std::int32_t threadCount = 0;
    std::int32_t members = 1;
    TeamTask task = nullptr;
    void* context = nullptr;
    std::atomic<std::uint32_t> generation{0};
    std::atomic<std::int32_t> pending{0};
    bool quit = false;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
    pthread_cond_t done = PTHREAD_COND_INITIALIZER;
};

namespace {

void* memberLoop(void* argument) {
    const Start start = *static_cast<Start*>(argument);
    WorkerTeamState& state = *start.state;
    std::uint32_t seen = 0;
    for (;;) {
        std::uint32_t now = seen;
        const auto changed = [&] { return (now = state.generation.load(std::memory_order_acquire)) != seen; };
        if (!spinUntil(changed, spinRounds)) {
            pthread_mutex_lock(&state.lock);
            while ((now = state.generation.load(std::memory_order_acquire)) == seen) pthread_cond_wait(&state.wake, &state.lock);
            pthread_mutex_unlock(&state.lock);
        }
        seen = now;
        if (state.quit) return nullptr;
        state.task(state.context, start.member, state.members);
        if (state.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            pthread_mutex_lock(&state.lock);
            pthread_cond_signal(&state.done);
            pthread_mutex_unlock(&state.lock);
        }
    }
}

// Hands the next task to every thread.
void release(WorkerTeamState& state) {
    state.pending.store(state.threadCount, std::memory_order_relaxed);
    pthread_mutex_lock(&state.lock);
    state.generation.fetch_add(1, std::memory_order_release);
    pthread_cond_broadcast(&state.wake);
    pthread_mutex_unlock(&state.lock);
}

void awaitThreads(WorkerTeamState& state) {
    const auto done = [&] { return state.pending.load(std::memory_order_acquire) == 0; };
    if (spinUntil(done, spinRounds)) return;
    pthread_mutex_lock(&state.lock);
    while (state.pending.load(std::memory_order_acquire) != 0) pthread_cond_wait(&state.done, &state.lock);
    pthread_mutex_unlock(&state.lock);
}

// Starts the threads of a team that has none yet.
void startThreads(WorkerTeam& team) {
    const std::int32_t wanted = team.wanted > largestTeam ? largestTeam : team.wanted;
    team.wanted = 1;  // whatever happens, only once
    auto* state = new (std::nothrow) WorkerTeamState;
    if (state == nullptr) return;
    pthread_attr_t attributes;
    const bool attributed = pthread_attr_init(&attributes) == 0;
    if (attributed) pthread_attr_setstacksize(&attributes, stackBytes);
#ifndef _WIN32
    // Signals stay with the thread that runs the dialogue.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
#endif
    for (std::int32_t member = 1; member < wanted; ++member) {
        state->starts[member] = Start{state, member};
        if (pthread_create(&state->threads[state->threadCount], attributed ? &attributes : nullptr, memberLoop,
                           &state->starts[member]) != 0) {
            break;
        }
        ++state->threadCount;
    }
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
    if (attributed) pthread_attr_destroy(&attributes);
    if (state->threadCount == 0) {
        delete state;
        return;
    }
    state->members = state->threadCount + 1;
    team.members = state->members;
    team.state = state;
}

}  // namespace

void startTeam(WorkerTeam& team, std::int32_t wanted) {
    team = WorkerTeam{};
    team.wanted = wanted > 1 ? wanted : 1;
}

void stopTeam(WorkerTeam& team) {
    WorkerTeamState* state = team.state;
    if (state != nullptr) {
        state->quit = true;
        release(*state);
        for (std::int32_t t = 0; t < state->threadCount; ++t) pthread_join(state->threads[t], nullptr);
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
    release(*state);
    task(context, 0, state->members);
    awaitThreads(*state);
}
