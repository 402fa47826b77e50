#include "workers/processors.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "workers/processor_quota.h"

#include <sched.h>
#endif

std::int32_t availableProcessors() {
#ifdef _WIN32
    // The affinity mask only. A job object's hard CPU rate cap would be
    // Windows' CPU quota, but it is not read: Wine, under which the Windows
    // build is tested, has no CPU rate control to try it against.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return 1;
    const int count = __builtin_popcountll(static_cast<unsigned long long>(process));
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
