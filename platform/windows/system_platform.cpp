// The platform table of Windows.

#include "platform/platform.h"

#include "platform/windows/job_cpu_rate.h"
#include "platform/windows/windows_methods.h"

#include <windows.h>

namespace {

std::int32_t affinityProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return 0;
    return __builtin_popcountll(static_cast<unsigned long long>(process));
}

// The CPU rate cap of the job the process is in, if any (outside a job the
// call fails or reports no control). Only that job's own is seen: a cap on
// a job it is nested in is not.
bool quotaProcessors(std::int32_t& processors) {
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION info{};
    if (QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &info, sizeof info, nullptr) == 0) {
        return false;
    }
    const auto systemProcessors = static_cast<std::int32_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    return processorsUnderCpuRate(CpuRateControl{info.ControlFlags, info.CpuRate}, systemProcessors, processors);
}

DWORD WINAPI runThread(LPVOID argument) {
    const PlatformThread& thread = *static_cast<PlatformThread*>(argument);
    thread.entry(thread.argument);
    return 0;
}

// The stack size is what the thread reserves, as a POSIX thread's stack is
// what it maps.
bool startThread(PlatformThread& thread, std::size_t stackBytes) {
    HANDLE made = CreateThread(nullptr, stackBytes, runThread, &thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (made == nullptr) return false;
    thread.handle = reinterpret_cast<std::uintptr_t>(made);
    return true;
}

void joinThread(PlatformThread& thread) {
    HANDLE handle = reinterpret_cast<HANDLE>(thread.handle);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

// WaitOnAddress, not std::atomic::wait: MinGW-w64's C++ library (GCC 12)
// has no system wait there and falls back on a condition variable that it
// notifies without its mutex, so a wake that comes just before the waiter
// sleeps is lost and the waiter sleeps for ever.
void sleepWhile(const std::atomic<std::int32_t>& word, std::int32_t from) {
    WaitOnAddress(const_cast<std::atomic<std::int32_t>*>(&word), &from, sizeof from, INFINITE);
}

void wakeAll(std::atomic<std::int32_t>& word) { WakeByAddressAll(&word); }

static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t) &&
                  std::atomic<std::int32_t>::is_always_lock_free,
              "WaitOnAddress compares the word's own four bytes");

}  // namespace

const Platform systemPlatform{
    .state = nullptr,
    .openConsole = windowsOpenConsole,
    .readInput = windowsReadInput,
    .writeOutput = windowsWriteOutput,
    .clearScreen = windowsClearScreen,
    .waitForKey = windowsWaitForKey,
    .reportWriteError = windowsReportWriteError,
    .inputFile = windowsInputFile,
    .readInputAt = windowsReadInputAt,
    .seekInput = windowsSeekInput,
    .dropTypedAhead = windowsDropTypedAhead,
    .availableMemory = windowsAvailableMemory,
    .affinityProcessors = affinityProcessors,
    .quotaProcessors = quotaProcessors,
    .startThread = startThread,
    .joinThread = joinThread,
    .sleepWhile = sleepWhile,
    .wakeAll = wakeAll,
};
