#include "workers/processors.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

std::int32_t availableProcessors() {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return 1;
    const int count = __builtin_popcountll(static_cast<unsigned long long>(process));
    return count > 0 ? count : 1;
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
#endif
}
