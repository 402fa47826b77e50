#include "workers/processors.h"

#ifdef _WIN32
#include "workers/job_cpu_rate.h"

#include <windows.h>
#else
#include "workers/processor_quota.h"

#include <sched.h>
#endif

std::int32_t availableProcessors() {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return 1;
    std::int32_t count = __builtin_popcountll(static_cast<unsigned long long>(process));
    // The CPU rate cap of the job the process is in, if any (outside a job
    // the call fails or reports no control). Only that job's own is seen: a
    // cap on a job it is nested in is not.
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION info{};
    if (QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &info, sizeof info, nullptr) != 0) {
        std::int32_t quota = 0;
        const auto systemProcessors = static_cast<std::int32_t>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
        if (processorsUnderCpuRate(CpuRateControl{info.ControlFlags, info.CpuRate}, systemProcessors, quota) &&
            quota < count) {
            count = quota;
        }
    }
    return count > 0 ? count : 1;
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    std::int32_t count = CPU_COUNT(&set);
    std::int32_t quota = 0;
    if (processorQuotaUnder("", quota) && quota < count) count = quota;
    return count > 0 ? count : 1;
#endif
}
