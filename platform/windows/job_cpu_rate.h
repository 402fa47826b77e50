#pragma once

#include <cstdint>

// Windows' CPU quota: a job object's CPU rate control, as
// QueryInformationJobObject gives it for the job the process runs in (a
// Windows container's CPU limit is one). Kept apart from the system call so
// that the rules can be checked on every platform.

// The control flags, with the values Windows gives them.
constexpr std::uint32_t cpuRateControlEnable = 0x1;
constexpr std::uint32_t cpuRateControlWeightBased = 0x2;
constexpr std::uint32_t cpuRateControlHardCap = 0x4;
constexpr std::uint32_t cpuRateControlMinMaxRate = 0x10;

// The structure's two words: the flags, and the rate word, which holds the
// CpuRate, the Weight, or MinRate in its low half and MaxRate in its high
// half, each rate in hundredths of a percent of every processor of the
// system.
struct CpuRateControl {
    std::uint32_t flags = 0;
    std::uint32_t rate = 0;
};

// The processors a job's rate lets the process keep busy, of
// systemProcessors: its share of them rounded up (a quarter of 6 allows 2),
// at least 1. Only a cap counts: an enabled hard cap (CpuRate) or an enabled
// maximum rate (MaxRate). False for no control, a weight, a rate that is
// only a target, and a cap of zero, which Windows does not accept.
bool processorsUnderCpuRate(const CpuRateControl& control, std::int32_t systemProcessors, std::int32_t& processors);
