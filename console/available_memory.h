#pragma once

#include <cstdint>

// How many bytes of memory this process can still have now without driving
// the machine into its out-of-memory killer or onto swap: on Linux the memory
// the kernel counts as available, or what the process's control group still
// allows when that is less; on Windows the physical memory available or the
// commit charge still allowed, whichever is less. False when it cannot be
// told; the allocator alone then decides.
bool availableMemory(std::uint64_t& bytes);
