// The platform table of Linux and other POSIX systems.

#include "platform/platform.h"

#include "platform/posix/cpu_quota.h"
#include "platform/posix/posix_methods.h"

#include <csignal>
#include <pthread.h>
#include <sched.h>

namespace {

std::int32_t affinityProcessors() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
#else
    return 0;
#endif
}

bool quotaProcessors(std::int32_t& processors) { return processorQuotaUnder("", processors); }

void* runThread(void* argument) {
    const PlatformThread& thread = *static_cast<PlatformThread*>(argument);
    thread.entry(thread.argument);
    return nullptr;
}

// pthread_create rather than std::thread: a std::thread that cannot be
// started reports it by throwing, and the program's own code neither
// throws nor catches. Signals stay with the thread that runs the dialogue:
// a new thread inherits the mask in force when it is made.
bool startThread(PlatformThread& thread, std::size_t stackBytes) {
    pthread_attr_t attributes;
    const bool attributed = pthread_attr_init(&attributes) == 0;
    if (attributed) pthread_attr_setstacksize(&attributes, stackBytes);
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t made{};
    const bool started = pthread_create(&made, attributed ? &attributes : nullptr, runThread, &thread) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (attributed) pthread_attr_destroy(&attributes);
    if (started) thread.handle = static_cast<std::uintptr_t>(made);
    return started;
}

void joinThread(PlatformThread& thread) { pthread_join(static_cast<pthread_t>(thread.handle), nullptr); }

// The standard library's wait: on Linux a futex on the word itself, and no
// call into the system for a wake when nobody waits on it.
void sleepWhile(const std::atomic<std::int32_t>& word, std::int32_t from) {
    word.wait(from, std::memory_order_seq_cst);
}

void wakeAll(std::atomic<std::int32_t>& word) { word.notify_all(); }

}  // namespace

const Platform systemPlatform{
    .state = nullptr,
    .openConsole = posixOpenConsole,
    .readInput = posixReadInput,
    .writeOutput = posixWriteOutput,
    .clearScreen = posixClearScreen,
    .waitForKey = posixWaitForKey,
    .reportWriteError = posixReportWriteError,
    .inputFile = posixInputFile,
    .readInputAt = posixReadInputAt,
    .seekInput = posixSeekInput,
    .dropTypedAhead = posixDropTypedAhead,
    .availableMemory = posixAvailableMemory,
    .affinityProcessors = affinityProcessors,
    .quotaProcessors = quotaProcessors,
    .startThread = startThread,
    .joinThread = joinThread,
    .sleepWhile = sleepWhile,
    .wakeAll = wakeAll,
};
