#pragma once

// The one table of operating-system methods: everything the program asks of
// the system goes through a Platform. platform/posix/ and platform/windows/
// each fill systemPlatform; what is the same on every system is written
// once, in the wrappers over the table (workers/processors.h for the
// processors a team can use), never in the tables.

#include <atomic>
#include <cstddef>
#include <cstdint>

// A thread as the platform started it; the caller keeps it in place from
// startThread until joinThread returns.
struct PlatformThread {
    void (*entry)(void* argument) = nullptr;
    void* argument = nullptr;
    std::uintptr_t handle = 0;  // the system's
};

struct Platform {
    // The processors the process may run on (its CPU affinity); 0 when
    // that cannot be told.
    std::int32_t (*affinityProcessors)() = nullptr;
    // The processors a CPU quota lets the process keep busy (a container's
    // CPU limit: Linux's control groups, a Windows job's CPU rate cap);
    // false when none is set or none can be read.
    bool (*quotaProcessors)(std::int32_t& processors) = nullptr;

    // Starts thread.entry(thread.argument) on a new thread whose stack
    // holds stackBytes; no signal is delivered to it. False when no thread
    // can be made (no memory for its stack, a limit on threads).
    bool (*startThread)(PlatformThread& thread, std::size_t stackBytes) = nullptr;
    // Waits until the thread's entry has returned, and frees what it held.
    void (*joinThread)(PlatformThread& thread) = nullptr;

    // Sleeps while word holds from, as one step against wakeAll: it returns
    // at once when word holds something else, when woken, or for no reason
    // (the caller reads the word again).
    void (*sleepWhile)(const std::atomic<std::int32_t>& word, std::int32_t from) = nullptr;
    // Wakes every thread asleep in sleepWhile on word, after word was
    // changed; cheap (no call into the system) when nobody sleeps on it.
    void (*wakeAll)(std::atomic<std::int32_t>& word) = nullptr;
};

// This process's system: constant, filled before any code runs.
extern const Platform systemPlatform;
