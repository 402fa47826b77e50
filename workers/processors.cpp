// How many members a team can use: the affinity, held to the CPU quota.

#include "workers/processors.h"

#include "platform/platform.h"

std::int32_t availableProcessors() {
    std::int32_t count = systemPlatform.affinityProcessors();
    std::int32_t quota = 0;
    if (systemPlatform.quotaProcessors(quota) && quota < count) count = quota;
    return count > 0 ? count : 1;
}
