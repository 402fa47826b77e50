// The processors a Windows job's CPU rate control lets the process keep busy.

#include "platform/windows/job_cpu_rate.h"

bool processorsUnderCpuRate(const CpuRateControl& control, std::int32_t systemProcessors, std::int32_t& processors) {
    if ((control.flags & cpuRateControlEnable) == 0 || (control.flags & cpuRateControlWeightBased) != 0) return false;
    std::uint64_t rate = 0;
    if ((control.flags & cpuRateControlMinMaxRate) != 0) {
        rate = control.rate >> 16;
    } else if ((control.flags & cpuRateControlHardCap) != 0) {
        rate = control.rate;
    } else {
        return false;
    }
    constexpr std::uint64_t whole = 10000;  // all of every processor
    if (rate == 0) return false;
    if (rate > whole) rate = whole;
    const std::uint64_t system = systemProcessors > 0 ? static_cast<std::uint64_t>(systemProcessors) : 1;
    // At least 1, since rate and system are.
    processors = static_cast<std::int32_t>((rate * system + whole - 1) / whole);
    return true;
}
